// Opens the CLOCK page in Chromium as PLAN says, freezing it as browsers
// freeze a hidden tab: while DOS boots, or once it runs and a line has been
// typed; then has SNAP.COM take the screen as soon as the page is running
// again. Judges nothing: it writes the screen to OUT_DIR/F.BIN and the
// times and what the page said to OUT_DIR/woke.json for test_freeze.py.
//
//   node drive_freeze.js URL SNAP.COM OUT_DIR EXECUTABLE PLAN
//
// PLAN is JSON, each member optional: viewport and scale (the window),
// throttle (the processor that many times slower), bootFreezesMs (freezes,
// each that long, begun while DOS boots, once the emulated PC has started),
// typed (a word ECHOed at the prompt), time (DOS's TIME set to it, and
// DATE /T written before the freeze and after) and freezeS (a freeze once
// DOS runs).
//
// Chromium only: its DevTools freeze a page as the browser itself does; the
// other engines' drivers have no such call.

"use strict";

const fs = require("fs");
const path = require("path");
const { putFile, readWhenWritten, typeLine } = require("./dos_files.js");
const { exitOnError, launch } = require("./engines/index.js");
const { waitForPrompt } = require("./page_ready.js");

const [url, snapCom, outDir, executable, planText] = process.argv.slice(2);
const plan = JSON.parse(planText);

const BOOT_TIMEOUT_MS = 90000;
// The freezes during the boot begin once a beat of the emulator's worker has
// told the page the emulated PC's BIOS tick count, as the page's boot watch
// hears it: the PC has started and the watch follows its ticks. The worker
// is held there, through its debugger, from before the first freeze until
// after the last, so the boot is still at that point when each begins (a
// PC catching up on the first freeze would boot in a few milliseconds);
// between freezes the page itself runs briefly.
const BOOT_THAW_MS = 100;
// Time enough for the page to have noticed that it slept: to have caught up,
// or to have begun to boot again.
const NOTICE_MS = 5000;
const WATCH_MS = 100;
// The ticks SNAP.COM waits before it takes the screen: a clock started with
// DOS is drawn a second after it.
const SNAP_TICKS = 18;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Runs in the page before its own scripts: each beat that an emulator's
// worker sends (emulator-worker.js) is kept as the page gets it, with the
// page's state then, so that the driver follows the boot by what the page
// itself hears of it.
function keepBeats() {
    const beats = [];
    window.driverBeats = beats;
    const PageWorker = window.Worker;
    window.Worker = class extends PageWorker {
        constructor(...args) {
            super(...args);
            this.addEventListener("message", (event) => {
                if (event.data?.beat !== undefined) {
                    beats.push({ pcTicks: event.data.pcTicks, ms: Math.round(performance.now()),
                                 state: window.clockPage?.state ?? null,
                                 boots: window.clockPage?.boots ?? 1 });
                }
            });
        }
    };
}

// Runs in the page: waits until it has more than count beats, or for the
// boot to be over (reached the prompt, gave up, or started again), or for
// limitMs since the navigation. Gives the last beat and the count, or null.
function beatAfter([count, limitMs]) {
    return new Promise((resolve) => {
        const look = () => {
            const beats = window.driverBeats;
            const page = window.clockPage;
            if (beats.length > count) {
                resolve({ ...beats[beats.length - 1], count: beats.length });
            } else if ((page && (page.state !== "starting" || page.boots > 1)) || performance.now() > limitMs) {
                resolve(null);
            } else {
                setTimeout(look, 1);
            }
        };
        look();
    });
}

function pageNow() {
    return { ms: Math.round(performance.now()), state: window.clockPage?.state ?? null,
             boots: window.clockPage?.boots ?? 1,
             status: document.getElementById("status")?.textContent ?? null };
}

// Each status line the page shows while watched, until stop().
function follow(session, said) {
    let watching = true;
    let paused = false;
    const done = (async () => {
        while (watching) {
            if (!paused) {
                const now = await session.evaluate(pageNow);
                const last = said[said.length - 1];
                if (last === undefined || now.status !== last.status || now.boots !== last.boots) {
                    said.push(now);
                }
            }
            await sleep(WATCH_MS);
        }
    })();
    return {
        // No look into a frozen page: it would answer only once it thaws.
        pause: (on) => {
            paused = on;
        },
        stop: async () => {
            watching = false;
            await done;
        },
    };
}

async function boot(session, record) {
    record.bootSaid = [];
    record.bootFreezes = [];
    const watch = follow(session, record.bootSaid);
    const freezes = plan.bootFreezesMs ?? [];
    if (freezes.length > 0) {
        // The worker's first beat comes once its script has run; the worker
        // is then stopped at the end of each beat until one that tells the
        // PC's tick count, which the page has heard by then.
        let beat = await session.evaluate(beatAfter, [0, BOOT_TIMEOUT_MS]);
        const release = await session.holdAfter("emulator-worker.js", "beat", async () => {
            if (beat === null || beat.pcTicks !== null) {
                return true;
            }
            beat = await session.evaluate(beatAfter, [beat.count, BOOT_TIMEOUT_MS]);
            return beat === null || beat.pcTicks !== null;
        });
        record.pcStarted = beat?.pcTicks !== null ? beat : null;
        for (const [index, ms] of freezes.entries()) {
            if (index > 0) {
                await sleep(BOOT_THAW_MS);
            }
            const begun = await session.evaluate(pageNow);
            watch.pause(true);
            await session.freeze(ms);
            watch.pause(false);
            const ended = await session.evaluate(pageNow);
            record.bootFreezes.push({ ms, state: begun.state, boots: begun.boots, beganAtMs: begun.ms,
                                      stateAfter: ended.state });
        }
        await release();
    }
    const outcome = await session.evaluate(waitForPrompt, BOOT_TIMEOUT_MS);
    await watch.stop();
    record.boot = outcome;
    if (!outcome.reached) {
        throw new Error("DOS did not reach its prompt: " + outcome.error);
    }
}

async function drive(session, record) {
    if (plan.throttle) {
        await session.throttle(plan.throttle);
    }
    await session.open(url);
    await boot(session, record);
    if (plan.typed) {
        await typeLine(session, "ECHO " + plan.typed);
    }
    if (plan.time) {
        // DOS's date before the freeze, with its time set to plan.time.
        await typeLine(session, "TIME " + plan.time);
        await typeLine(session, "DATE /T > D0.TXT");
        record.dateBefore = (await readWhenWritten(session, "D0.TXT")).toString("latin1");
    }
    await sleep(2000);
    record.before = await session.evaluate(pageNow);
    if (plan.freezeS) {
        await session.freeze(plan.freezeS * 1000);
        record.wokeAt = Date.now();
        // Caught up, or running again after a boot of its own, or, for a
        // page that did not notice, still running when it should have.
        let now = await session.evaluate(pageNow);
        record.said = [now];
        while (!(now.state === "running" && (now.boots > record.before.boots || /caught up/.test(now.status)))
               && Date.now() < record.wokeAt + NOTICE_MS) {
            await sleep(WATCH_MS);
            now = await session.evaluate(pageNow);
            if (now.status !== record.said[record.said.length - 1].status) {
                record.said.push(now);
            }
        }
    }
    if (plan.time) {
        await typeLine(session, "DATE /T > D1.TXT");
        record.dateAfter = (await readWhenWritten(session, "D1.TXT")).toString("latin1");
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
    const record = { plan };
    const session = await launch("chromium", { executable, freezable: true, viewport: plan.viewport,
                                               scale: plan.scale,
                                               initScript: plan.bootFreezesMs ? "(" + keepBeats + ")();" : undefined });
    try {
        await drive(session, record);
    } finally {
        record.problems = await session.problems();
        fs.writeFileSync(path.join(outDir, "woke.json"), JSON.stringify(record, null, 1));
        await session.close();
    }
}

main().catch((error) => exitOnError("drive_freeze.js", error));
