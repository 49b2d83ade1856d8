#!/usr/bin/env node
// web/emulator-worker.js's sleep, as DOSBox-X's worker calls it, in a
// stand-in for the worker: a sleep at an idle prompt waits on a timer, by
// the thread's own time of day (the clock DOSBox-X reads runs fast after a
// stall), and one taken while the PC catches up on a stall does not wait.
//
//   node test_worker_sleep.js

"use strict";

const assert = require("assert");
const fs = require("fs");
const path = require("path");
const vm = require("vm");

const WEB = path.join(__dirname, "..", "..", "web");
const SOURCE = path.join(WEB, "emulator-worker.js");
const WAIT_MS = 10;

function worker() {
    const timers = [];
    const turns = [];
    const state = { catchingUp: false, nowMs: 1_000_000 };
    const context = {
        location: { search: "?wdosbox-x-jspi.js" },
        // The catch-up's clock, far from the time of day.
        performance: { now: () => 5 * state.nowMs },
        Date: { now: () => state.nowMs },
        postMessage: () => {},
        addEventListener: () => {},
        setInterval: () => {},
        setTimeout: (run, ms) => timers.push({ run, ms }),
        MessageChannel: class {
            constructor() {
                this.port1 = {};
                this.port2 = { postMessage: () => turns.push(() => this.port1.onmessage()) };
            }
        },
        WebAssembly: { instantiate: (module, imports) => imports },
        // The shared key ring as it is; a stand-in for the rest.
        importScripts: (...names) => {
            for (const name of names) {
                if (name === "key-ring.js") {
                    vm.runInContext(fs.readFileSync(path.join(WEB, name), "utf8"), context);
                }
            }
            context.emulatorClock = { report: () => ({}), catchingUp: () => state.catchingUp };
        },
        Object,
        Math,
    };
    context.self = context;
    vm.runInNewContext(fs.readFileSync(SOURCE, "utf8"), context);
    // DOSBox-X's own set-up of its sleep, which the worker wraps.
    const module = { alive: true };
    context.Module = module;
    const imports = context.WebAssembly.instantiate(null, {
        a: { x: function initTimeoutSyncSleep() { module.sync_sleep = () => assert.fail("DOSBox-X's own sleep"); } },
    });
    imports.a.x();
    return { module, timers, turns, state };
}

const cases = [
    {
        name: "idle: a 1 ms sleep waits at least the worker's wait, by the time of day",
        catchingUp: false,
        sleepMs: 1,
        check: ({ timers, turns }) => {
            assert.strictEqual(turns.length, 0, "woken on the next turn, without waiting");
            assert.deepStrictEqual(timers.map((t) => t.ms), [WAIT_MS]);
        },
    },
    {
        name: "idle: a longer sleep waits as long as asked",
        catchingUp: false,
        sleepMs: 15,
        check: ({ timers }) => assert.deepStrictEqual(timers.map((t) => t.ms), [15]),
    },
    {
        name: "catching up: the sleep wakes on the next turn, no timer",
        catchingUp: true,
        sleepMs: 15,
        check: ({ timers, turns }) => {
            assert.strictEqual(timers.length, 0, "a timer set while the PC catches up");
            assert.strictEqual(turns.length, 1);
        },
    },
];

let failed = 0;
for (const { name, catchingUp, sleepMs, check } of cases) {
    try {
        const w = worker();
        w.state.catchingUp = catchingUp;
        let woken = 0;
        w.module.wakeUpAt = w.state.nowMs + sleepMs;
        w.module.sync_sleep(() => woken++);
        check(w);
        for (const run of [...w.turns.splice(0), ...w.timers.splice(0).map((t) => t.run)]) {
            run();
        }
        assert.strictEqual(woken, 1, "woken " + woken + " times");
        assert.strictEqual(w.module.wakeUpAt, undefined, "the wake-up time left for the next sleep");
        console.log("ok   " + name);
    } catch (error) {
        failed++;
        console.log("FAIL " + name + ": " + error.message);
    }
}
process.exit(failed === 0 ? 0 : 1);
