// Opens the CLOCK page in a browser engine, types at its DOS prompt with
// real key events and fetches what SNAP.COM wrote there. Judges nothing:
// it leaves the files it read, the engine's request log, the page's errors,
// how its status line is marked up and a picture of the page in a folder
// for test_page.py.
//
//   node drive_page.js ENGINE URL SNAP.COM OUT_DIR EXECUTABLE [PROXY]

"use strict";

const fs = require("fs");
const path = require("path");
const { exitOnError, launch } = require("./engines/index.js");
const { putFile, readWhenWritten, typeLine } = require("./dos_files.js");
const { DRAWN_TICKS, openAtPrompt } = require("./page_ready.js");

const [engine, url, snapCom, outDir, executable, proxy] = process.argv.slice(2);

const BOOT_TIMEOUT_MS = 90000;
// DOS left at its prompt, nothing typed, before the clock is read against
// this machine's: time the emulator's sleeps lost would show by then.
const IDLE_MS = 10000;
const START_SNAP_TICKS = DRAWN_TICKS;
const SNAP_TICKS = 91;
// Enter, and the keypad's, which Firefox's driver presses for it.
const ENTER_KEYS = [257, 335];

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function note(line) {
    process.stdout.write(line + "\n");
}

// The host's time of each Enter as the page hands it on to DOS: a command
// starts then, however far the page's key queue is behind the typing.
async function timeEnters(session) {
    await session.evaluate(async (enters) => {
        const ci = await window.clockPage.ready;
        const send = ci.sendKeyEvent;
        window.driverEnters = [];
        ci.sendKeyEvent = (key, pressed) => {
            send.call(ci, key, pressed);
            if (enters.includes(key) && pressed) {
                window.driverEnters.push(Date.now());
            }
        };
    }, ENTER_KEYS);
    let typed = 0;
    return {
        typeLine: async (text) => {
            await typeLine(session, text);
            return typed++;
        },
        at: (index) => session.evaluate((i) => window.driverEnters[i] ?? null, index),
    };
}

async function drive(session) {
    const boot = await openAtPrompt(session, url, BOOT_TIMEOUT_MS);
    note("DOS is running after " + boot.ms + " ms (boots: " + boot.boots + ")");
    const status = await session.evaluate(() => {
        const line = document.getElementById("status");
        const region = line?.closest("[aria-live], [role]");
        return { text: line?.textContent ?? null, region: region?.id ?? null, role: region?.getAttribute("role") ?? null,
                 live: region?.getAttribute("aria-live") ?? null };
    });
    fs.writeFileSync(path.join(outDir, "status.json"), JSON.stringify(status) + "\n");

    // For the picture alone, which shows the clock once it has drawn.
    await sleep(2000);
    await session.screenshot(path.join(outDir, "page.png"));

    await putFile(session, "SNAP.COM", fs.readFileSync(snapCom));

    // No click first: the keys go wherever the page put the focus.
    const enters = await timeEnters(session);
    await enters.typeLine("RESCAN");
    const startSnap = await enters.typeLine("SNAP " + START_SNAP_TICKS + " S1.BIN");
    fs.writeFileSync(path.join(outDir, "S1.BIN"), await readWhenWritten(session, "S1.BIN"));
    note("start screen read");

    // "$" the way a visitor types it, Shift held over 4; the file is found
    // under this name only if "$" and "-" reached DOS as themselves.
    await sleep(IDLE_MS);
    await enters.typeLine("CLS");
    await session.type("SNAP " + SNAP_TICKS + " ");
    await session.press("Shift+Digit4");
    const laterSnap = await enters.typeLine("-2.BIN");
    fs.writeFileSync(path.join(outDir, "S2.BIN"), await readWhenWritten(session, "$-2.BIN"));
    fs.writeFileSync(path.join(outDir, "typed.json"), JSON.stringify({
        "S1.BIN": { typedAt: await enters.at(startSnap), snapTicks: START_SNAP_TICKS },
        "S2.BIN": { typedAt: await enters.at(laterSnap), snapTicks: SNAP_TICKS },
    }) + "\n");
    note("clock read again after " + IDLE_MS / 1000 + " s at the prompt");

    await typeLine(session, "CLOCK 80 1 1");
    await typeLine(session, "SNAP 1 S3.BIN");
    fs.writeFileSync(path.join(outDir, "S3.BIN"), await readWhenWritten(session, "S3.BIN"));
    note("rejection read");
}

async function main() {
    fs.mkdirSync(outDir, { recursive: true });
    const session = await launch(engine, { executable, proxy });
    try {
        await drive(session);
    } catch (error) {
        // Where it stopped, for whoever reads the failure.
        const status = await session.evaluate(() => document.getElementById("status")?.textContent ?? "(none)")
            .catch((e) => "(unread: " + e.message + ")");
        note("page status: " + status);
        const picture = path.join(outDir, "page.png");
        if (!fs.existsSync(picture)) {
            await session.screenshot(picture).catch(() => {});
        }
        throw error;
    } finally {
        const requests = session.requests();
        if (requests !== null) {
            fs.writeFileSync(path.join(outDir, "requests.txt"), requests.join("\n") + "\n");
        }
        const problems = await session.problems();
        fs.writeFileSync(path.join(outDir, "problems.txt"), problems.join("\n") + "\n");
        await session.close();
    }
}

main().catch((error) => exitOnError("drive_page.js", error));
