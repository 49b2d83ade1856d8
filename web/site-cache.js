// The site kept by a service worker (service-worker.js) for later visits and
// for visits without the network. It is registered once DOS has booted, so
// that the first boot waits for nothing, and it keeps the files this visit
// used, the emulator build of this browser among them.

// WebKit keeps no copy of what a page fetches itself (the emulator's
// WebAssembly, DOS's files) for the worker to find in its HTTP cache: on a
// visit that no worker controls yet, the page hands the worker a copy, or
// the emulator would be downloaded twice. The worker checks every copy
// against its release.
const HANDED_OVER = "clock-first-visit";
const handing = [];

function controlled() {
    return navigator.serviceWorker?.controller != null;
}

let registered = false;

// The response, with a copy of it set aside for the worker until it is
// registered (it takes them as it installs).
export function handOver(url, response) {
    if (registered || typeof caches === "undefined" || !("serviceWorker" in navigator) || controlled()
        || !response.ok) {
        return response;
    }
    const copy = response.clone();
    handing.push(caches.open(HANDED_OVER).then((cache) => cache.put(url, copy)).catch(() => {}));
    return response;
}

// A new release that takes over while this page is open controls it from
// then on: the page's files are the old release's, the worker's the new
// one's.
const loadedUnder = navigator.serviceWorker?.controller ?? null;
let replaced = false;
navigator.serviceWorker?.addEventListener("controllerchange", () => {
    replaced = loadedUnder !== null;
});

// Before a boot fetches DOS's files: a page whose release was replaced
// loads itself afresh instead, all of the new release. A boot loses what
// DOS had anyway.
export async function reloadIfReplaced() {
    if (replaced) {
        location.reload();
        await new Promise(() => {});
    }
}

export async function keepSite(build) {
    if (registered || !("serviceWorker" in navigator)) {
        return;
    }
    registered = true;
    await Promise.all(handing.splice(0));
    try {
        const registration = await navigator.serviceWorker.register("service-worker.js?build="
                                                                    + encodeURIComponent(build));
        // WebKit asks for a new worker on a navigation only as its HTTP
        // cache allows, and on a host that sends an old Last-Modified and
        // no Cache-Control that can be months; it asks for this at once.
        if (loadedUnder !== null) {
            registration.update().catch(() => {});
        }
    } catch (error) {
        // A browser that allows no worker here (a private window, say)
        // loads every visit from the network, as without one.
        console.info("the site is not kept for later visits: " + error.message);
    }
}
