// Opens the CLOCK page in a browser engine while the test's server spoils
// the emulator's first downloads, and follows the page: every state and
// status line it shows until DOS runs or the page gives up. At the prompt it
// has SNAP.COM take the screen. Judges
// nothing: it writes what it saw to OUT_DIR/seen.json and the screen to
// OUT_DIR/S1.BIN for test_recovery.py.
//
//   node drive_recovery.js ENGINE URL SNAP.COM OUT_DIR EXECUTABLE [PROXY]

"use strict";

const fs = require("fs");
const path = require("path");
const { putFile, readWhenWritten, typeLine } = require("./dos_files.js");
const { exitOnError, launch } = require("./engines/index.js");
const { DRAWN_TICKS } = require("./page_ready.js");

const [engine, url, snapCom, outDir, executable, proxy] = process.argv.slice(2);

const WATCH_MS = 100;
// Boots that fail, one only when the page stops waiting for its emulated PC
// to start, and one more.
const OUTCOME_TIMEOUT_MS = 60000;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function pageNow() {
    const page = window.clockPage ?? {};
    const restart = document.getElementById("restart");
    return {
        state: page.state ?? null,
        boots: page.boots ?? 1,
        status: document.getElementById("status")?.textContent ?? null,
        restartShown: restart !== null && !restart.hidden,
    };
}

// Each change of the page's state or status line, until it runs or fails.
async function follow(session, seen) {
    const deadline = Date.now() + OUTCOME_TIMEOUT_MS;
    let last = null;
    while (Date.now() < deadline) {
        const now = await session.evaluate(pageNow);
        if (last === null || now.state !== last.state || now.status !== last.status
            || now.restartShown !== last.restartShown) {
            seen.push({ ...now, ms: Date.now() - seen.started });
        }
        last = now;
        if (now.state === "running" || now.state === "failed") {
            return now;
        }
        await sleep(WATCH_MS);
    }
    return last;
}

async function drive(session, seen) {
    seen.started = Date.now();
    await session.open(url);
    const outcome = await follow(session, seen);
    if (outcome?.state !== "running") {
        return;
    }
    await putFile(session, "SNAP.COM", fs.readFileSync(snapCom));
    await typeLine(session, "RESCAN");
    await typeLine(session, "SNAP " + DRAWN_TICKS + " S1.BIN");
    fs.writeFileSync(path.join(outDir, "S1.BIN"), await readWhenWritten(session, "S1.BIN"));
}

async function main() {
    fs.mkdirSync(outDir, { recursive: true });
    const seen = [];
    const session = await launch(engine, { executable, proxy });
    try {
        await drive(session, seen);
    } finally {
        fs.writeFileSync(path.join(outDir, "seen.json"),
                         JSON.stringify({ seen, problems: await session.problems() }, null, 1));
        await session.close();
    }
}

main().catch((error) => exitOnError("drive_recovery.js", error));
