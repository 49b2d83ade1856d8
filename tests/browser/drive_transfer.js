// Loads the CLOCK page twice in one browser profile, as a first and a
// second visit, and writes OUT_DIR/visits.json: per visit the bytes the
// engine says came over the wire (only Chromium's DevTools say; null
// elsewhere), and the times of the first frame on the screen and of DOS's
// prompt after the navigation. After each visit it says "visit N done" and
// waits for a line on its input, so that the test can read its server's
// count of bytes sent in between. Judges nothing.
//
//   node drive_transfer.js ENGINE URL OUT_DIR EXECUTABLE [PROXY]

"use strict";

const fs = require("fs");
const path = require("path");
const readline = require("readline");
const { exitOnError, launch } = require("./engines/index.js");
const { waitForPrompt } = require("./page_ready.js");

const [engine, url, outDir, executable, proxy] = process.argv.slice(2);

const BOOT_TIMEOUT_MS = 90000;
// What the page fetches after the prompt (nothing today) has this long.
const SETTLE_MS = 1000;
const VISITS = 2;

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

async function main() {
    fs.mkdirSync(outDir, { recursive: true });
    const lines = readline.createInterface({ input: process.stdin })[Symbol.asyncIterator]();
    const session = await launch(engine, { executable, proxy });
    const visits = [];
    try {
        for (let visit = 1; visit <= VISITS; visit++) {
            const counter = engine === "chromium" ? await wireCounter(session) : null;
            await session.open(url);
            const [frame, boot] = await Promise.race([session.crashed, Promise.all([
                session.evaluate(firstFrame, BOOT_TIMEOUT_MS), session.evaluate(waitForPrompt, BOOT_TIMEOUT_MS)])]);
            await sleep(SETTLE_MS);
            visits.push({ visit, wireBytes: counter?.bytes() ?? null, firstFrameMs: frame.ms,
                          frameBeforePoll: frame.before, prompt: boot });
            await counter?.stop();
            process.stdout.write("visit " + visit + " done\n");
            await lines.next();
        }
    } finally {
        fs.writeFileSync(path.join(outDir, "visits.json"), JSON.stringify(visits, null, 1) + "\n");
        const problems = await session.problems();
        fs.writeFileSync(path.join(outDir, "problems.txt"), problems.join("\n") + "\n");
        await session.close();
    }
}

main().then(() => process.exit(0), (error) => exitOnError("drive_transfer.js", error));
