// Keeps one release of the site for later visits and for visits without the
// network. The build writes RELEASE: every file's SHA-256 and a name made of
// them. A file is kept only when its bytes are this release's, so a cache
// never holds a mix of two releases. A new release fills a cache of its own
// while the old one serves, and takes over on the next navigation to the
// site: that page is the new release's from its first file on, served by the
// old worker from the new cache, and once it has booted the new worker
// becomes the active one and the old cache is deleted. A page of the old
// release still open is then controlled by the new worker; it boots DOS
// again only by loading itself afresh (site-cache.js), so it never mixes
// files either.
//
// Registered as service-worker.js?build=NAME by site-cache.js, NAME being
// the emulator build the page runs: the other build is not kept.
"use strict";

// The build writes the site's copy in here, in place of this line.
importScripts("release-messages.js");
const { BOOTED, OF_NEW_RELEASE, TAKE_OVER, NOW } = self.releaseMessages;

const RELEASE = {};
const CACHE = "clock-release-" + RELEASE.name;
// Earlier releases', and what a page fetched itself before any worker
// controlled it (site-cache.js).
const OWN_CACHES = /^clock-/;
const BUILD = new URL(self.location.href).searchParams.get("build");
const EMULATOR_BUILD_FILE = /^emulators\/(wdosbox-x(?:-jspi)?)\.(?:js|wasm)$/;

function wanted(path) {
    const build = EMULATOR_BUILD_FILE.exec(path);
    return build === null || build[1] === BUILD;
}

// The release's path of a URL, or null for anything that is not a file of
// the site (a query names the same file).
function sitePath(href) {
    const url = new URL(href);
    const scope = new URL(self.registration.scope);
    if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) {
        return null;
    }
    const path = url.pathname.slice(scope.pathname.length) || "index.html";
    return Object.hasOwn(RELEASE.files, path) ? path : null;
}

function keyOf(path) {
    return new URL(path, self.registration.scope).href;
}

// Headers a kept copy carries besides its type: a page or worker answered
// from the cache is cross-origin isolated only if its copy says so
// (emulator.js shares memory with the emulator's worker then).
const KEPT_HEADERS = ["Content-Type", "Cross-Origin-Opener-Policy", "Cross-Origin-Embedder-Policy",
                      "Cross-Origin-Resource-Policy"];

// A copy of the response to keep, or null unless it holds this release's
// bytes. The copy has only the headers above: its body is decoded already.
async function verified(response, path) {
    if (!response?.ok) {
        return null;
    }
    const bytes = await response.arrayBuffer();
    const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
    const hex = Array.from(digest, (byte) => byte.toString(16).padStart(2, "0")).join("");
    if (hex !== RELEASE.files[path]) {
        return null;
    }
    const headers = {};
    for (const name of KEPT_HEADERS) {
        const value = response.headers.get(name);
        if (value !== null) {
            headers[name] = value;
        }
    }
    return new Response(bytes, { headers });
}

async function fetchedCopy(path, cacheMode) {
    try {
        return await verified(await fetch(keyOf(path), { cache: cacheMode }), path);
    } catch {
        return null;
    }
}

// A file this release shares with another kept, from that one's cache:
// WebKit's new worker can find nothing in the HTTP cache, and would
// download the whole site again for a release that changed one file; and a
// page of this release still loading as a newer one takes over, and
// deletes this one's cache, finds its files there.
async function copyElsewhere(path) {
    const names = (await caches.keys()).filter((name) => OWN_CACHES.test(name) && name !== CACHE);
    for (const name of names) {
        const copy = await verified(await (await caches.open(name)).match(keyOf(path)), path);
        if (copy !== null) {
            return copy;
        }
    }
    return null;
}

// From what the page handed over or an earlier release kept, the browser's
// HTTP cache, and only then the network: a first visit downloads a file
// again only where the browser's cache has no copy for a worker (WebKit's,
// for the page's scripts, about 130 KB).
async function keepRelease() {
    const cache = await caches.open(CACHE);
    await Promise.all(Object.keys(RELEASE.files).filter(wanted).map(async (path) => {
        if (await cache.match(keyOf(path))) {
            return;
        }
        const copy = await copyElsewhere(path)
            ?? await fetchedCopy(path, "force-cache") ?? await fetchedCopy(path, "no-cache");
        if (copy === null) {
            throw new Error(path + ": no copy of release " + RELEASE.name);
        }
        await cache.put(keyOf(path), copy);
    }));
}

self.addEventListener("install", (event) => event.waitUntil(keepRelease()));

self.addEventListener("activate", (event) => {
    event.waitUntil(caches.keys().then((names) => Promise.all(
        names.filter((name) => OWN_CACHES.test(name) && name !== CACHE).map((name) => caches.delete(name)))));
});

// The worker of a new release, once installed, answers TAKE_OVER with its
// cache's name, and becomes the active one on NOW. Not at once: a page
// that the old worker controls loses it the moment this one activates, and
// Chromium then sends that page's requests to the network until it has the
// new one (the whole emulator again, had it not booted yet).
//
// The old one, told by a page of the new release that it has booted, says
// NOW: that page, loaded under the old worker as the new release took
// over, fetches nothing more for its boot. It tells the page first that it
// is of the new release, which has no cause to load itself again then.
self.addEventListener("message", (event) => {
    if (event.data === TAKE_OVER) {
        event.ports[0]?.postMessage(CACHE);
    } else if (event.data === NOW) {
        self.skipWaiting();
    } else if (event.data === BOOTED && takeOver !== null && !takeOver.before.has(event.source?.id)) {
        event.source.postMessage(OF_NEW_RELEASE);
        self.registration.waiting?.postMessage(NOW);
    }
});

// How long a navigation waits for the new release's answer before the old
// one serves it.
const TAKE_OVER_MS = 3000;
// Once a new release takes over: its cache, and the clients that were there
// before (every other one is the new release's page, or a worker of it).
let takeOver = null;

async function newReleaseTakingOver() {
    const waiting = self.registration.waiting;
    if (takeOver === null && waiting !== null) {
        const channel = new MessageChannel();
        const cache = new Promise((resolve) => {
            channel.port1.onmessage = (event) => resolve(event.data);
            setTimeout(() => resolve(null), TAKE_OVER_MS);
        });
        waiting.postMessage(TAKE_OVER, [channel.port2]);
        const before = (await self.clients.matchAll({ includeUncontrolled: true, type: "all" })).map((c) => c.id);
        const name = await cache;
        if (name !== null && takeOver === null) {
            takeOver = { cache: name, before: new Set(before) };
        }
    }
    return takeOver;
}

// Every answer carries cross-origin isolation, whatever the host sent: a
// page this worker controls is isolated on a static host that sends no
// headers of ours too (site-cache.js loads a first visit again under it),
// which DOSBox-X's usual build needs to take keys while MORE, PAUSE or
// CHOICE waits. Everything the site loads is its own, so nothing breaks.
const ISOLATION_HEADERS = [["Cross-Origin-Opener-Policy", "same-origin"],
                           ["Cross-Origin-Embedder-Policy", "require-corp"]];

function isolated(response) {
    if (response.type === "opaque" || response.type === "opaqueredirect" || response.status === 0
        || ISOLATION_HEADERS.every(([name, value]) => response.headers.get(name) === value)) {
        return response;
    }
    const headers = new Headers(response.headers);
    for (const [name, value] of ISOLATION_HEADERS) {
        headers.set(name, value);
    }
    return new Response(response.body, { status: response.status, statusText: response.statusText, headers });
}

// A file the cache lacks (the other emulator build, or one the browser
// evicted) comes from another of ours with the same bytes, or else from the
// network and is kept if it is this release's.
async function answer(event, path) {
    const newer = event.request.mode === "navigate" ? await newReleaseTakingOver() : takeOver;
    if (newer !== null && (event.request.mode === "navigate" || !newer.before.has(event.clientId))) {
        const kept = await (await caches.open(newer.cache)).match(keyOf(path));
        return kept ?? fetch(event.request);
    }
    const cache = await caches.open(CACHE);
    const kept = await cache.match(keyOf(path)) ?? await copyElsewhere(path);
    if (kept !== null) {
        return kept;
    }
    const response = await fetch(event.request);
    event.waitUntil(verified(response.clone(), path).then((copy) => copy && cache.put(keyOf(path), copy)));
    return response;
}

self.addEventListener("fetch", (event) => {
    const path = event.request.method === "GET" ? sitePath(event.request.url) : null;
    if (path !== null) {
        event.respondWith(answer(event, path).then(isolated));
    }
});
