// The site kept by a service worker (service-worker.js) for later visits and
// for visits without the network. It is registered once DOS has booted, so
// that the first boot waits for nothing, and it keeps the files this visit
// used, the emulator build of this browser among them.
import "./release-messages.js";

const { BOOTED, OF_NEW_RELEASE } = self.releaseMessages;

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

// Why the page loads itself again, kept for the page it loads into to say.
const RELOADED_FOR = "clock-reloaded-for";

// A new release that takes over while this page is open controls it from
// then on: the page's files are the old release's, the worker's the new
// one's. Unless the old worker served it the new release's (it says so).
const loadedUnder = navigator.serviceWorker?.controller ?? null;
let replaced = false;
let ofNewRelease = false;
navigator.serviceWorker?.addEventListener("message", (event) => {
    ofNewRelease ||= event.data === OF_NEW_RELEASE;
});
navigator.serviceWorker?.addEventListener("controllerchange", () => {
    replaced = loadedUnder !== null && !ofNewRelease;
});

// Before a boot fetches DOS's files: a page whose release was replaced
// loads itself afresh instead, all of the new release. A boot loses what
// DOS had anyway.
export async function reloadIfReplaced() {
    if (replaced) {
        try {
            sessionStorage.setItem(RELOADED_FOR, "The page loaded itself again: a new release of the site "
                                   + "took over while it was open.");
        } catch {
            // it loads itself again all the same
        }
        location.reload();
        await new Promise(() => {});
    }
}

// The registration, or null where the browser allows no worker here (a
// private window, say): every visit then loads from the network.
async function register(build) {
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
        return registration;
    } catch (error) {
        console.info("the site is not kept for later visits: " + error.message);
        return null;
    }
}

// Once DOS has booted. A page of a new release that its old worker still
// controls tells that worker so, which lets the new one take over
// (service-worker.js).
export async function keepSite(build) {
    if (!registered && "serviceWorker" in navigator) {
        await register(build);
    }
    navigator.serviceWorker?.controller?.postMessage(BOOTED);
}

// Whether the registration's worker became active (rather than failing
// to install).
function activated(registration) {
    return new Promise((resolve) => {
        const look = () => {
            const worker = registration.installing ?? registration.waiting ?? registration.active;
            if (worker === null || worker.state === "redundant") {
                resolve(false);
            } else if (worker.state === "activated") {
                resolve(true);
            } else {
                worker.addEventListener("statechange", look, { once: true });
            }
        };
        look();
    });
}

const ISOLATED_RELOAD = "The page loaded itself again under its service worker, which makes it "
    + "cross-origin isolated, as MORE needs in this browser to get its key.";

// Why this page was loaded again (here, or by isolate below), once: null
// on any other load.
export function reloadedFor() {
    try {
        const why = sessionStorage.getItem(RELOADED_FOR);
        sessionStorage.removeItem(RELOADED_FOR);
        return why;
    } catch {
        return null;
    }
}

// needsIt: whether the emulator build needs shared memory for a key that
// a program waits for. A host that sends no isolation headers gets them
// from the service worker for the pages it controls: a first visit
// registers it before DOS boots and loads itself again under it. Once a
// tab: a page the worker did not isolate either goes on as it is.
const ISOLATING = "clock-isolating";

export async function isolate(build, needsIt, say) {
    if (self.crossOriginIsolated || !needsIt || controlled() || registered || !("serviceWorker" in navigator)) {
        return;
    }
    try {
        if (sessionStorage.getItem(ISOLATING) !== null) {
            return;
        }
        sessionStorage.setItem(ISOLATING, "tried");
    } catch {
        // Without session storage a second load would not know it is one.
        return;
    }
    say("Setting up the page's service worker, which gives it the shared memory that MORE needs in this "
        + "browser to get its key; the page then loads itself again…");
    const registration = await register(build);
    if (registration === null || !(await activated(registration))) {
        return;
    }
    sessionStorage.setItem(RELOADED_FOR, ISOLATED_RELOAD);
    location.reload();
    await new Promise(() => {});
}
