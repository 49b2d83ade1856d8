// Boots the CLOCK page once and measures the processor time every process
// of the browser takes while DOS waits at its prompt and nothing is typed:
// first with the page shown, then hidden (the engine's cover()), each over
// the same span; prints them as cores (1 = one processor kept busy). Over
// 60 s of that idle prompt the PC's BIOS tick count must keep this
// machine's time within two ticks, read from the beats of the emulator's
// worker (window.clockPage.beat), each of which carries the count and the
// worker's time of day together; a longer wait that loses time would lose far more. Then it
// types 20 keys at the prompt and prints the longest time from a keydown to
// the character on the screen (DOS's video memory, and the frame that shows
// it, drawn), which must be within 100 ms.
//
//   node idle_page.js ENGINE URL EXECUTABLE [PROXY]
//
// ENGINE as for boot_page.js. The browser is every process under this one;
// one that ends within a span is not counted.

"use strict";

const fs = require("fs");
const os = require("os");
const { EngineError, exitOnError, launch } = require("./engines/index.js");
const { openAtPrompt } = require("./page_ready.js");
const { VARIANTS } = require("./boot_page.js");

const [variant, url, executable, proxy] = process.argv.slice(2);
const BOOT_LIMIT_MS = 60000;
// The start commands done and CLOCK drawing before the first span; the
// browser settled after hiding the page before the second.
const SETTLE_MS = 5000;
const SPAN_MS = 20000;
const TICKS_PER_S = 100;
const CLOCK_SPAN_MS = 60000;
const MS_PER_PC_TICK = 65536 / 1193182 * 1000;
const PC_TICKS_PER_DAY = 0x1800b0;
const CLOCK_SLACK_MS = 2 * MS_PER_PC_TICK;
const KEYS = 20;
const KEY_LIMIT_MS = 2000;
// A key must answer at once: the longest of the 20, to the screen drawn.
const KEY_TARGET_MS = 100;


const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Processor time (user and system, in ticks) of every process under root.
function treeTicks(root) {
    const parents = new Map();
    const ticks = new Map();
    for (const name of fs.readdirSync("/proc")) {
        if (!/^\d+$/.test(name)) {
            continue;
        }
        let stat;
        try {
            stat = fs.readFileSync("/proc/" + name + "/stat", "utf8");
        } catch {
            continue; // ended meanwhile
        }
        // The fields after the command name, which may hold spaces.
        const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
        parents.set(Number(name), Number(fields[1]));
        ticks.set(Number(name), Number(fields[11]) + Number(fields[12]));
    }
    const under = new Map();
    const isUnder = (pid) => {
        if (!under.has(pid)) {
            const parent = parents.get(pid);
            under.set(pid, parent === root || (parent !== undefined && parent > 1 && isUnder(parent)));
        }
        return under.get(pid);
    };
    return new Map([...ticks].filter(([pid]) => isUnder(pid)));
}

async function cores(ms) {
    const before = treeTicks(process.pid);
    const started = Date.now();
    await sleep(ms);
    const after = treeTicks(process.pid);
    let used = 0;
    for (const [pid, ticks] of after) {
        used += ticks - (before.get(pid) ?? 0);
    }
    return used / TICKS_PER_S / ((Date.now() - started) / 1000);
}

// Run in the page: from each keydown to the first drawing of the screen
// after it that changes a character's upper scanlines left of CLOCK (the
// cursor's blink changes only its lowest ones), in ms, into
// window.keyLatencies.
function watchKeys() {
    const screen = document.getElementById("screen");
    const context = screen.getContext("2d");
    const CELL = 16;
    const UPPER = 12;
    const WIDTH = 64 * 9;
    let pending = null;
    window.keyLatencies = [];
    document.addEventListener("keydown", () => {
        pending = { at: performance.now(), before: context.getImageData(0, 0, WIDTH, screen.height).data };
    }, true);
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function (...args) {
        put.apply(this, args);
        if (pending === null || this !== context) {
            return;
        }
        const now = context.getImageData(0, 0, WIDTH, screen.height).data;
        for (let y = 0; y < screen.height; y++) {
            if (y % CELL >= UPPER) {
                continue;
            }
            for (let at = y * WIDTH * 4, end = at + WIDTH * 4; at < end; at++) {
                if (now[at] !== pending.before[at]) {
                    window.keyLatencies.push(performance.now() - pending.at);
                    pending = null;
                    return;
                }
            }
        }
    };
}

async function keyLatencies(session) {
    await session.evaluate(watchKeys);
    for (let i = 0; i < KEYS; i++) {
        await session.press("KeyA");
        const limit = Date.now() + KEY_LIMIT_MS;
        while ((await session.evaluate(() => window.keyLatencies.length)) <= i) {
            if (Date.now() > limit) {
                throw new Error("key " + (i + 1) + " did not reach the screen within " + KEY_LIMIT_MS + " ms");
            }
            await sleep(20);
        }
        // At another point of the PC's tick each time.
        await sleep(100 + Math.random() * MS_PER_PC_TICK);
    }
    for (let i = 0; i < KEYS; i++) {
        await session.press("Backspace");
    }
    return session.evaluate(() => window.keyLatencies);
}

// The last beat of the emulator's worker that carried the PC's tick count.
const lastBeat = async (session) => {
    const beat = await session.evaluate(() => window.clockPage.beat ?? null);
    return typeof beat?.pcTicks === "number" ? { at: beat.at, ticks: beat.pcTicks } : null;
};

async function main() {
    const chosen = VARIANTS[variant];
    if (chosen === undefined) {
        throw new EngineError("usage: idle_page.js " + Object.keys(VARIANTS).join("|") + " URL EXECUTABLE [PROXY]");
    }
    // Chromium hides a page only through puppeteer (freezable).
    const session = await launch(chosen.engine, { executable, proxy, initScript: chosen.initScript,
                                                  freezable: chosen.engine === "chromium" });
    try {
        await openAtPrompt(session, url, BOOT_LIMIT_MS);
        await sleep(SETTLE_MS);
        const load = os.loadavg()[0];
        const first = await lastBeat(session);
        if (first === null) {
            throw new Error("no beat of the emulator's worker carried the PC's tick count");
        }
        const shown = await cores(SPAN_MS);
        const uncover = await session.cover();
        if ((await session.evaluate(() => document.visibilityState)) !== "hidden") {
            throw new Error("the page is not hidden behind the cover");
        }
        await sleep(SETTLE_MS);
        const hidden = await cores(SPAN_MS);
        await uncover();
        process.stdout.write(variant + ": at DOS's idle prompt the browser took " + shown.toFixed(2)
                             + " core with the page shown, " + hidden.toFixed(2) + " core with it hidden ("
                             + SPAN_MS / 1000 + " s each; load average " + load.toFixed(1) + " at the start)\n");
        let last = await lastBeat(session);
        while (last.at - first.at < CLOCK_SPAN_MS) {
            await sleep(500);
            last = await lastBeat(session);
        }
        const ranMs = ((last.ticks - first.ticks + PC_TICKS_PER_DAY) % PC_TICKS_PER_DAY) * MS_PER_PC_TICK;
        const driftMs = ranMs - (last.at - first.at);
        const spanS = ((last.at - first.at) / 1000).toFixed(1);
        process.stdout.write(variant + ": over " + spanS + " s idle the PC's clock went "
                             + (driftMs >= 0 ? "ahead " : "behind ") + Math.abs(driftMs).toFixed(0) + " ms\n");
        if (Math.abs(driftMs) > CLOCK_SLACK_MS) {
            throw new Error("the PC's clock went " + driftMs.toFixed(0) + " ms off this machine's over " + spanS
                            + " s idle (at most " + CLOCK_SLACK_MS.toFixed(0) + ")");
        }
        const latencies = (await keyLatencies(session)).sort((a, b) => a - b);
        process.stdout.write(variant + ": a key typed at the idle prompt reached the screen in "
                             + latencies[Math.floor(latencies.length / 2)].toFixed(0) + " ms (median), "
                             + latencies.at(-1).toFixed(0) + " ms at most (" + KEYS + " keys)\n");
        if (latencies.at(-1) > KEY_TARGET_MS) {
            throw new Error("a key took " + latencies.at(-1).toFixed(0) + " ms to reach the screen (at most "
                            + KEY_TARGET_MS + ")");
        }
        const boots = await session.evaluate(() => window.clockPage.boots);
        if (boots !== 1) {
            throw new Error("DOS was booted " + boots + " times: the figures are not of an idle prompt");
        }
    } finally {
        await session.close();
    }
}

main().catch((error) => exitOnError("idle_page.js", error));
