// Opens the CLOCK page in Chromium, freezes it once DOS runs, as browsers
// freeze a hidden tab, shows it again and has SNAP.COM take the screen as
// soon as the page is running again. Judges nothing: it writes the screen to
// OUT_DIR/F.BIN and the times and what the page said to OUT_DIR/woke.json
// for test_freeze.py.
//
//   node drive_freeze.js URL SNAP.COM OUT_DIR EXECUTABLE FREEZE_S
//
// Chromium only: its DevTools freeze a page as the browser itself does; the
// other engines' drivers have no such call.

"use strict";

const fs = require("fs");
const path = require("path");
const { putFile, readWhenWritten, typeLine } = require("./dos_files.js");
const { exitOnError, launch } = require("./engines/index.js");
const { openAtPrompt } = require("./page_ready.js");

const [url, snapCom, outDir, executable, freezeText] = process.argv.slice(2);

const BOOT_TIMEOUT_MS = 90000;
// Time enough for the page to notice that it slept: it must have begun to
// boot again by then.
const NOTICE_MS = 3000;
const WATCH_MS = 100;
// The ticks SNAP.COM waits before it takes the screen: a clock started with
// DOS is drawn a second after it.
const SNAP_TICKS = 18;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function pageNow() {
    return { state: window.clockPage?.state ?? null, boots: window.clockPage?.boots ?? 1,
             status: document.getElementById("status")?.textContent ?? null };
}

async function drive(session, record) {
    await openAtPrompt(session, url, BOOT_TIMEOUT_MS);
    await sleep(2000);
    record.before = await session.evaluate(pageNow);
    await session.freeze(Number(freezeText) * 1000);
    record.wokeAt = Date.now();
    // Running again after a boot of its own, or, for a page that did not
    // notice, still running when it should have.
    let now = await session.evaluate(pageNow);
    record.said = [now];
    while (!(now.state === "running" && now.boots > record.before.boots) && Date.now() < record.wokeAt + NOTICE_MS) {
        await sleep(WATCH_MS);
        now = await session.evaluate(pageNow);
        if (now.status !== record.said[record.said.length - 1].status) {
            record.said.push(now);
        }
    }
    await putFile(session, "SNAP.COM", fs.readFileSync(snapCom));
    await typeLine(session, "RESCAN");
    await typeLine(session, "SNAP " + SNAP_TICKS + " F.BIN");
    record.typedAt = Date.now();
    record.snapTicks = SNAP_TICKS;
    fs.writeFileSync(path.join(outDir, "F.BIN"), await readWhenWritten(session, "F.BIN"));
    record.after = await session.evaluate(pageNow);
}

async function main() {
    fs.mkdirSync(outDir, { recursive: true });
    const record = {};
    const session = await launch("chromium", { executable, freezable: true });
    try {
        await drive(session, record);
    } finally {
        record.problems = await session.problems();
        fs.writeFileSync(path.join(outDir, "woke.json"), JSON.stringify(record, null, 1));
        await session.close();
    }
}

main().catch((error) => exitOnError("drive_freeze.js", error));
