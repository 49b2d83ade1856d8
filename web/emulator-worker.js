// The emulator's worker: DOSBox-X's own worker script, named after "?" in
// this script's address, plus a beat. The beats carry this thread's clock
// and what emulator-clock.js tells of the emulated PC's time, by which the
// page follows its boot and its catching up after a stall.
"use strict";

const BEAT_MS = 500;
const BUILD = self.location.search.slice(1);

// DOSBox-X's usual build (Asyncify) sleeps by unwinding its stack and
// winding it up again, and stops with "unreachable" when the stack holds a
// function that cannot be wound up: its console output, device_CON::Write
// (function 7818 of emulators 8.4.2's wdosbox-x.wasm, by its .symbols file),
// as the boot writes to the screen. A sleep asked for there is left out;
// the emulator sleeps at its next chance.
const UNSAFE_FRAME = "wasm-function[7818]";
// MORE's wait is not guarded this way: MORE waits for its key in
// device_CON::Read (7820) under DOS_Shell::CMD_MORE (10086), where a sleep
// taken traps too as the stack is wound up; but keys reach the emulator only
// as messages to this worker, which it reads only while the emulator
// sleeps. With every sleep under CMD_MORE left out, MORE did not wait at
// all: it ran on to the end of its text.

// The emulator itself skips a sleep this soon after it woke; below it, less
// a margin, no stack need be looked at.
const SLEEP_SKIPPED_MS = 24;
const SKIPPED_MARGIN_MS = 2;

// The same import is called again to wind the stack up after a sleep: that
// call must go through.
function guardedSleep(sleep) {
    let windingUp = false;
    return (ms, nonSkippable) => {
        if (windingUp) {
            windingUp = false;
            return sleep(ms, nonSkippable);
        }
        const module = self.Module;
        if (nonSkippable || Date.now() - module.last_wakeup >= SLEEP_SKIPPED_MS - SKIPPED_MARGIN_MS) {
            if (new Error().stack.includes(UNSAFE_FRAME)) {
                return undefined;
            }
        }
        const slept = module.sleep_count;
        const result = sleep(ms, nonSkippable);
        windingUp = module.sleep_count !== slept;
        return result;
    };
}

if (BUILD === "wdosbox-x.js") {
    // Deep enough to reach the console's frame under those it called.
    Error.stackTraceLimit = 1000;
    const instantiate = WebAssembly.instantiate.bind(WebAssembly);
    WebAssembly.instantiate = (module, imports) => {
        const own = imports?.a ?? {};
        for (const [name, value] of Object.entries(own)) {
            if (typeof value === "function" && value.name === "syncSleep") {
                own[name] = guardedSleep(value);
            }
        }
        return instantiate(module, imports);
    };
}

importScripts("emulator-clock.js", "emulators/" + BUILD);
const beat = () => postMessage({ beat: Date.now(), ...self.emulatorClock.report() });
setInterval(beat, BEAT_MS);
beat();
