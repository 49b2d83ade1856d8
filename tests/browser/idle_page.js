// Boots the CLOCK page once and measures the processor time every process
// of the browser takes while DOS waits at its prompt and nothing is typed:
// first with the page shown, then hidden (the engine's cover()), each over
// the same span; prints them as cores (1 = one processor kept busy).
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
        const shown = await cores(SPAN_MS);
        const uncover = await session.cover();
        if ((await session.evaluate(() => document.visibilityState)) !== "hidden") {
            throw new Error("the page is not hidden behind the cover");
        }
        await sleep(SETTLE_MS);
        const hidden = await cores(SPAN_MS);
        await uncover();
        const boots = await session.evaluate(() => window.clockPage.boots);
        if (boots !== 1) {
            throw new Error("DOS was booted " + boots + " times: the figures are not of an idle prompt");
        }
        process.stdout.write(variant + ": at DOS's idle prompt the browser took " + shown.toFixed(2)
                             + " core with the page shown, " + hidden.toFixed(2) + " core with it hidden ("
                             + SPAN_MS / 1000 + " s each; load average " + load.toFixed(1) + " at the start)\n");
    } finally {
        await session.close();
    }
}

main().catch((error) => exitOnError("idle_page.js", error));
