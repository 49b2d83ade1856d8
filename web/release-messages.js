// What the page (site-cache.js) and the site's service worker
// (service-worker.js) say to one another, and the worker to a new release's
// worker, as one release takes over from another. A classic script that sets
// self.releaseMessages and nothing else: the page imports it for its effect,
// and make_service_worker.py writes it into the worker, which then needs no
// file of its own from the network to read its messages.
"use strict";

self.releaseMessages = Object.freeze({
    // The page's, once DOS has booted.
    BOOTED: "booted",
    // The old worker's answer to a page that loaded as the new release took
    // over: it has no cause to load itself again.
    OF_NEW_RELEASE: "of the new release",
    // The old worker's to the new one: whether it is installed (it answers
    // on the port with its cache's name), and then to become the active one.
    TAKE_OVER: "take over",
    NOW: "now",
});
