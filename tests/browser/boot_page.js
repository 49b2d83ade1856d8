// Boots the CLOCK page COUNT times, in a fresh browser each time, and says
// how many boots reached DOS's prompt at once, how many after the page's
// own recovery, and how many failed, with the median and the largest time
// from the navigation to the prompt.
//
//   node boot_page.js ENGINE URL EXECUTABLE COUNT [PROXY]
//
// ENGINE is chromium, chromium-nojspi, firefox or webkit; chromium-nojspi
// is Chromium with JavaScript Promise Integration taken away before the
// page's scripts run, so that the page takes DOSBox-X's usual build.

"use strict";

const { EngineError, exitOnError, launch } = require("./engines/index.js");
const { waitForPrompt } = require("./page_ready.js");

const [variant, url, executable, countText, proxy] = process.argv.slice(2);
const PROMPT_LIMIT_MS = 15000;
const VARIANTS = {
    chromium: { engine: "chromium" },
    "chromium-nojspi": {
        engine: "chromium",
        initScript: "delete WebAssembly.Suspending; delete WebAssembly.promising;",
    },
    firefox: { engine: "firefox" },
    webkit: { engine: "webkit" },
};

async function bootOnce(chosen) {
    const session = await launch(chosen.engine, { executable, proxy, initScript: chosen.initScript });
    try {
        await session.open(url);
        const boot = await session.evaluate(waitForPrompt, PROMPT_LIMIT_MS);
        if (!boot.reached) {
            // What the page said, if anything, tells a hang from a trap.
            const [first] = await session.problems();
            boot.error += first ? "; " + first : "";
        }
        return boot;
    } catch (error) {
        return { reached: false, error: String(error.message).split("\n")[0] };
    } finally {
        await session.close();
    }
}

function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    const middle = Math.floor(sorted.length / 2);
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

async function main() {
    const chosen = VARIANTS[variant];
    const count = Number(countText);
    if (chosen === undefined || !Number.isInteger(count) || count < 1) {
        throw new EngineError("usage: boot_page.js " + Object.keys(VARIANTS).join("|") + " URL EXECUTABLE COUNT [PROXY]");
    }
    let atOnce = 0;
    let recovered = 0;
    const times = [];
    for (let i = 1; i <= count; i++) {
        const boot = await bootOnce(chosen);
        let what;
        if (boot.reached && boot.boots > 1) {
            recovered++;
            what = "reached after a recovery (" + boot.boots + " boots) in " + boot.ms + " ms";
        } else if (boot.reached) {
            atOnce++;
            what = "reached at once in " + boot.ms + " ms";
        } else {
            what = "failed: " + boot.error + (boot.state ? " (state " + boot.state + ")" : "");
        }
        if (boot.reached) {
            times.push(boot.ms);
        }
        process.stdout.write("boot " + i + "/" + count + ": " + what + "\n");
    }
    const failed = count - atOnce - recovered;
    process.stdout.write(variant + ": " + count + " boots: " + atOnce + " reached the prompt at once, "
                         + recovered + " after a recovery, " + failed + " failed");
    if (times.length > 0) {
        process.stdout.write("; time to the prompt: median " + median(times) + " ms, largest "
                             + Math.max(...times) + " ms");
    }
    process.stdout.write("\n");
}

// idle_page.js takes the same engines.
module.exports = { VARIANTS };

if (require.main === module) {
    main().catch((error) => exitOnError("boot_page.js", error));
}
