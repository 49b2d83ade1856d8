// Loads the CLOCK page in one browser profile once for each line on its
// input, as visit after visit, and writes OUT_DIR/visits.json: per visit
// the bytes the engine says came over the wire (only Chromium's DevTools
// say; null elsewhere), the times of the first frame on the screen and of
// DOS's prompt after the navigation, the state of the site's service worker
// once it has settled, whether the page is cross-origin isolated and, if
// asked, the SHA-256 of files as the page gets them. A line is JSON: { "digests": [paths] or null, "newRelease": bool },
// newRelease when the server has a release the page has not seen. Before
// the visit that finds one, Chromium's HTTP cache is emptied through its
// DevTools, as a browser may have evicted it since the last visit: only
// what the service worker kept is then at hand (the other engines offer
// no way to). After
// each visit it says "visit N done" and reads the next line, so that the
// test can read its server's count and change what the server does in
// between. Judges nothing.
//
//   node drive_transfer.js ENGINE URL OUT_DIR EXECUTABLE [PROXY]

"use strict";

const fs = require("fs");
const path = require("path");
const readline = require("readline");
const { exitOnError, launch } = require("./engines/index.js");
const { settled, waitForPrompt } = require("./page_ready.js");

const [engine, url, outDir, executable, proxy] = process.argv.slice(2);

const BOOT_TIMEOUT_MS = 90000;
// What the page fetches after the prompt has this long.
const SETTLE_MS = 1000;
// Only a page that does not reload itself takes this long to show its new
// document.
const RELOAD_TIMEOUT_MS = 15000;
const WORKER_TIMEOUT_MS = 60000;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Runs in the page: when the screen's canvas first holds a lit pixel, in
// ms since the navigation; the page blanks the canvas to black while DOS
// boots, so a black one is not yet DOS's frame. Polled on every animation frame, so it is late
// by at most one; if the frame came before the poll began, the poll's
// start is the figure and `before` says so.
function firstFrame(limitMs) {
    return new Promise((resolve) => {
        const started = Math.round(performance.now());
        let polls = 0;
        const look = () => {
            const canvas = document.getElementById("screen");
            let drawn = false;
            try {
                const pixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
                for (let i = 0; i < pixels.length && !drawn; i += 4) {
                    drawn = pixels[i + 3] !== 0 && (pixels[i] | pixels[i + 1] | pixels[i + 2]) !== 0;
                }
            } catch {
                // a canvas not yet sized
            }
            if (drawn) {
                resolve({ ms: Math.round(performance.now()), before: polls === 0, started });
            } else if (performance.now() > limitMs) {
                resolve({ ms: null, before: false, started });
            } else {
                polls += 1;
                requestAnimationFrame(look);
            }
        };
        look();
    });
}

// Runs in the page: waits for the site's service worker to be active and,
// when a new release is served, for it to have installed and wait (the
// promise of update() may come before its install begins), else for none
// to wait (a new release becomes the active one once its page has booted),
// and tells whether a worker controls this page and whether a new release
// waits.
async function workerSettled({ limitMs, newRelease }) {
    const deadline = performance.now() + limitMs;
    const within = (promise) => Promise.race([promise, new Promise((resolve) => {
        setTimeout(() => resolve("late"), Math.max(0, deadline - performance.now()));
    })]);
    if (!("serviceWorker" in navigator)) {
        return { error: "no navigator.serviceWorker" };
    }
    const registration = await within(navigator.serviceWorker.ready);
    if (registration === "late") {
        return { error: "no active service worker within " + limitMs / 1000 + " s" };
    }
    // A page that a worker controls looks for a new release, as the
    // browser does on a navigation; a first visit has just installed one.
    if (navigator.serviceWorker.controller !== null) {
        try {
            await within(registration.update());
        } catch {
            // offline: the release in hand stays
        }
    }
    const settled = () => (newRelease ? registration.waiting !== null
                                      : registration.installing === null && registration.waiting === null);
    while (!settled() && performance.now() < deadline) {
        await new Promise((resolve) => setTimeout(resolve, 100));
    }
    return { error: settled() ? null : newRelease ? "no new release installed"
                                                  : "a release still installing or waiting to take over",
             controlled: navigator.serviceWorker.controller !== null, waiting: registration.waiting !== null };
}

// Runs in the page: the SHA-256 of each file as a fetch from the page gets
// it, and whether the document is the one with the mark of a new release.
async function digests(paths) {
    const hex = (buffer) => Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, "0")).join("");
    const files = {};
    for (const file of paths) {
        try {
            const response = await fetch(file);
            files[file] = response.ok ? hex(await crypto.subtle.digest("SHA-256", await response.arrayBuffer()))
                                      : "status " + response.status;
        } catch (error) {
            files[file] = "failed: " + error.message;
        }
    }
    return { files, marked: document.querySelector('meta[name="release-mark"]') !== null };
}

// Chromium's DevTools: the encoded (on the wire) length of every request
// the page made over the network, headers included, while counting.
async function wireCounter(session) {
    const cdp = await session.devtools();
    await cdp.send("Network.enable");
    const urls = new Map();
    let bytes = 0;
    cdp.on("Network.requestWillBeSent", (event) => urls.set(event.requestId, event.request.url));
    cdp.on("Network.loadingFinished", (event) => {
        if (/^https?:/.test(urls.get(event.requestId) ?? "")) {
            bytes += event.encodedDataLength;
        }
    });
    return { bytes: () => bytes, stop: () => cdp.detach() };
}

// A page that loaded under the old release just as the new one took over
// loads itself afresh before it boots (web/site-cache.js): its boot is
// then judged on the page it reloaded into, which the visit records.
async function booted(session) {
    const boot = () => Promise.race([session.crashed, Promise.all([
        session.evaluate(firstFrame, BOOT_TIMEOUT_MS), session.evaluate(waitForPrompt, BOOT_TIMEOUT_MS)])]);
    try {
        return [...(await boot()), false];
    } catch (error) {
        if (!(await reloadedItself(session))) {
            throw error;
        }
        return [...(await boot()), true];
    }
}

// Whether the page has loaded itself afresh: the look at the old document
// may end before the new one is there to ask.
async function reloadedItself(session) {
    const deadline = Date.now() + RELOAD_TIMEOUT_MS;
    while (Date.now() < deadline) {
        const type = await session.evaluate(() => performance.getEntriesByType("navigation")[0]?.type ?? null)
            .catch(() => null);
        if (type === "reload") {
            return true;
        }
        await sleep(100);
    }
    return false;
}

async function main() {
    fs.mkdirSync(outDir, { recursive: true });
    const lines = readline.createInterface({ input: process.stdin })[Symbol.asyncIterator]();
    const session = await launch(engine, { executable, proxy });
    const visits = [];
    try {
        for (let visit = 1; ; visit++) {
            const line = await lines.next();
            if (line.done) {
                break;
            }
            const plan = JSON.parse(line.value);
            if (plan.newRelease && engine === "chromium") {
                const cdp = await session.devtools();
                await cdp.send("Network.clearBrowserCache");
                await cdp.detach();
            }
            const counter = engine === "chromium" ? await wireCounter(session) : null;
            await session.open(url);
            // A first visit on a host that sends no isolation headers may
            // load itself again first (web/site-cache.js): the visit is
            // judged on the page it loaded into.
            await settled(session, BOOT_TIMEOUT_MS);
            const [frame, boot, reloaded] = await booted(session);
            await sleep(SETTLE_MS);
            const worker = boot.reached ? await session.evaluate(workerSettled, { limitMs: WORKER_TIMEOUT_MS, newRelease: plan.newRelease }) : null;
            const wireBytes = counter?.bytes() ?? null;
            await counter?.stop();
            const files = plan.digests ? await session.evaluate(digests, plan.digests) : null;
            const isolated = await session.evaluate(() => self.crossOriginIsolated === true);
            visits.push({ visit, wireBytes, firstFrameMs: frame.ms, frameBeforePoll: frame.before,
                          prompt: boot, worker, files, isolated, reloaded });
            process.stdout.write("visit " + visit + " done\n");
        }
    } finally {
        fs.writeFileSync(path.join(outDir, "visits.json"), JSON.stringify(visits, null, 1) + "\n");
        const problems = await session.problems();
        fs.writeFileSync(path.join(outDir, "problems.txt"), problems.join("\n") + "\n");
        await session.close();
    }
}

main().then(() => process.exit(0), (error) => exitOnError("drive_transfer.js", error));
