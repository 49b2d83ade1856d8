#!/usr/bin/env node
// web/emulator-worker.js's sleep, as DOSBox-X's worker calls it, in a
// stand-in for the worker: a sleep at an idle prompt waits on a timer until
// just past the PC's next timer tick, by the thread's own time of day (the
// clock DOSBox-X reads runs fast after a stall), and a key ends it at once;
// one taken while the PC catches up on a stall, or before DOSBox-X has been
// given the time of the last wait, does not wait.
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

// build: DOSBox-X's build the worker is named for; waitAsync: whether the
// engine can wait on shared memory without blocking.
function worker({ build = "wdosbox-x-jspi.js", waitAsync = true } = {}) {
    const timers = [];
    const turns = [];
    const listeners = [];
    const waits = [];
    const state = { catchingUp: false, behindMs: 0, toTickMs: null, nowMs: 1_000_000 };
    const atomics = {
        load: (array, at) => array[at],
        store: (array, at, value) => { array[at] = value; },
    };
    if (waitAsync) {
        atomics.waitAsync = (array, at, value, ms) => {
            const wait = { ms };
            waits.push(wait);
            return { async: true, value: new Promise((resolve) => { wait.resolve = resolve; }) };
        };
    }
    const context = {
        location: { search: "?" + build },
        // The catch-up's clock, far from the time of day.
        performance: { now: () => 5 * state.nowMs },
        Date: { now: () => state.nowMs },
        postMessage: () => {},
        addEventListener: (name, listener) => listeners.push(listener),
        setInterval: () => {},
        setTimeout: (run, ms) => {
            const timer = { run, ms, cleared: false };
            timers.push(timer);
            return timer;
        },
        clearTimeout: (timer) => {
            if (timer) {
                timer.cleared = true;
            }
        },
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
            if (names.includes("emulator-clock.js")) {
                context.emulatorClock = {
                    report: () => ({}),
                    catchingUp: () => state.catchingUp,
                    startTurn: () => { state.turnsStarted = (state.turnsStarted ?? 0) + 1; },
                    behindMs: () => state.behindMs,
                    msToTick: () => state.toTickMs,
                };
            }
            context.WINDABLE_FRAMES = new Set();
        },
        Atomics: atomics,
        Error,
        Object,
        Math,
    };
    context.self = context;
    vm.runInNewContext(fs.readFileSync(SOURCE, "utf8"), context);
    // DOSBox-X's own set-up of its sleep, which the worker wraps.
    const module = { alive: true, _addKey: () => {} };
    context.Module = module;
    const imports = context.WebAssembly.instantiate(null, {
        a: { x: function initTimeoutSyncSleep() { module.sync_sleep = () => assert.fail("DOSBox-X's own sleep"); } },
    });
    imports.a.x();
    const message = (data) => {
        const event = { data, stopImmediatePropagation: () => {} };
        for (const listener of listeners) {
            listener(event);
        }
    };
    return { module, timers, turns, waits, state, message };
}

const pending = (timers) => timers.filter((t) => !t.cleared).map((t) => t.ms);

const cases = [
    {
        name: "idle: a 1 ms sleep waits until just past the PC's next tick",
        sleepMs: 1,
        set: (w) => { w.state.toTickMs = 37; },
        check: ({ timers, turns }) => {
            assert.strictEqual(turns.length, 0, "woken on the next turn, without waiting");
            assert.deepStrictEqual(pending(timers), [38]);
        },
    },
    {
        name: "idle, the tick's time not known: the worker's own wait",
        sleepMs: 1,
        check: ({ timers }) => assert.deepStrictEqual(pending(timers), [WAIT_MS]),
    },
    {
        name: "idle just after a key: the worker's own wait, for the PC to draw the key's echo",
        sleepMs: 1,
        set: (w) => {
            w.message({ name: "wc-add-key", props: { key: 65, pressed: true } });
            w.state.nowMs += 60;
            w.state.toTickMs = 37;
        },
        check: ({ timers }) => assert.deepStrictEqual(pending(timers), [WAIT_MS]),
    },
    {
        name: "usual build without shared memory, idle just after a key: to the tick, as before the echo's wait",
        build: "wdosbox-x.js",
        sleepMs: 1,
        set: (w) => {
            w.message({ name: "wc-add-key", props: { key: 65, pressed: true } });
            w.state.nowMs += 60;
            w.state.toTickMs = 37;
        },
        check: ({ timers }) => assert.deepStrictEqual(pending(timers), [38]),
    },
    {
        name: "idle: a sleep longer than to the tick waits as long as asked",
        sleepMs: 45,
        set: (w) => { w.state.toTickMs = 20; },
        check: ({ timers }) => assert.deepStrictEqual(pending(timers), [45]),
    },
    {
        name: "idle: a key ends the wait on the next turn, and the timer wakes no more",
        sleepMs: 1,
        set: (w) => { w.state.toTickMs = 50; },
        check: (w) => {
            w.message({ name: "wc-add-key", props: { key: 65, pressed: true } });
            assert.strictEqual(w.turns.length, 1, "no turn after the key");
        },
    },
    {
        name: "idle: a message that ends the wait and has DOSBox-X sleep again: each sleep woken once",
        sleepMs: 1,
        set: (w) => { w.state.toTickMs = 50; },
        check: (w) => {
            w.message({ name: "wc-fs-write-file", props: {} });
            let again = 0;
            delete w.module.wakeUpAt;
            w.module.sync_sleep(() => again++);
            for (const run of w.turns.splice(0)) {
                run();
            }
            assert.strictEqual(again, 1, "the second sleep woken " + again + " times");
            w.state.turnsStarted--;
        },
    },
    {
        name: "usual build, keys in shared memory: a key written ends the wait",
        build: "wdosbox-x.js",
        sleepMs: 1,
        set: (w) => {
            w.state.toTickMs = 50;
            w.message({ clockPage: "keys", buffer: new SharedArrayBuffer(4 * (3 + 3 * 4)) });
        },
        check: async (w) => {
            assert.deepStrictEqual(pending(w.timers), [51]);
            assert.strictEqual(w.waits.length, 1, "no wait on the keys");
            w.waits[0].resolve("ok");
            await null;
            assert.strictEqual(w.turns.length, 1, "no turn after the key");
        },
    },
    {
        name: "usual build, keys in shared memory, no waitAsync: the worker's own wait",
        build: "wdosbox-x.js",
        waitAsync: false,
        sleepMs: 1,
        set: (w) => {
            w.state.toTickMs = 50;
            w.message({ clockPage: "keys", buffer: new SharedArrayBuffer(4 * (3 + 3 * 4)) });
        },
        check: ({ timers }) => assert.deepStrictEqual(pending(timers), [WAIT_MS]),
    },
    {
        name: "the PC's time still held back: the sleep wakes on the next turn, no timer",
        sleepMs: 1,
        set: (w) => { w.state.toTickMs = 30; w.state.behindMs = 12; },
        check: ({ timers, turns }) => {
            assert.strictEqual(timers.length, 0, "a timer set while DOSBox-X is owed time");
            assert.strictEqual(turns.length, 1);
        },
    },
    {
        name: "catching up: the sleep wakes on the next turn, no timer",
        sleepMs: 15,
        set: (w) => { w.state.catchingUp = true; w.state.toTickMs = 30; },
        check: ({ timers, turns }) => {
            assert.strictEqual(timers.length, 0, "a timer set while the PC catches up");
            assert.strictEqual(turns.length, 1);
        },
    },
];

// DOSBox-X's frameskip as the worker sets it at each wake-up, one step a
// time: every frame drawn while keys come, one in 4 while DOS waits idle
// (a burst a tick, of which only the last frame is seen), one in 2 while
// the PC runs on, one in 11 while the page is hidden.
const frameskipSteps = [
    { name: "an idle wait", sleep: "idle", frameskip: 3 },
    { name: "a key ends the next idle wait", sleep: "idle", key: true, frameskip: 0 },
    { name: "the PC runs on, long after the key and the last idle wait", laterMs: 2000, sleep: "busy", frameskip: 1 },
    { name: "an idle wait again", sleep: "idle", frameskip: 3 },
    { name: "the page hidden", hidden: true, frameskip: 10 },
    { name: "shown again, DOS still idle", hidden: false, frameskip: 3 },
];

function frameskipCase() {
    const w = worker();
    let frameskip = 0;
    w.module.withString = (text, run) => run(text);
    w.module._TriggerEventByName = (name) => {
        frameskip += { hand_incfskip: 1, hand_decfskip: -1 }[name] ?? assert.fail("event " + name);
    };
    for (const step of frameskipSteps) {
        w.state.nowMs += step.laterMs ?? 0;
        if (step.hidden !== undefined) {
            w.message({ clockPage: "hidden", hidden: step.hidden });
        }
        if (step.sleep !== undefined) {
            w.state.toTickMs = 40;
            w.state.catchingUp = step.sleep === "busy";
            w.module.wakeUpAt = w.state.nowMs + 1;
            w.module.sync_sleep(() => {});
            if (step.key) {
                w.message({ name: "wc-add-key", props: { key: 65, pressed: true } });
            } else {
                w.state.nowMs += w.state.catchingUp ? 0 : 41;
            }
            for (const run of [...w.turns.splice(0), ...w.timers.splice(0).filter((t) => !t.cleared).map((t) => t.run)]) {
                run();
            }
        }
        assert.strictEqual(frameskip, step.frameskip, step.name + ": frameskip " + frameskip);
    }
}

async function main() {
    let failed = 0;
    try {
        frameskipCase();
        console.log("ok   the frameskip at each wake-up");
    } catch (error) {
        failed++;
        console.log("FAIL the frameskip at each wake-up: " + error.message);
    }
    for (const { name, build, waitAsync, sleepMs, set, check } of cases) {
        try {
            const w = worker({ build, waitAsync });
            set?.(w);
            let woken = 0;
            w.module.wakeUpAt = w.state.nowMs + sleepMs;
            w.module.sync_sleep(() => woken++);
            await check(w);
            for (const run of [...w.turns.splice(0), ...w.timers.splice(0).map((t) => t.run)]) {
                run();
            }
            assert.strictEqual(woken, 1, "woken " + woken + " times");
            assert.strictEqual(w.state.turnsStarted, 1, "DOSBox-X's clock not told of the turn");
            assert.strictEqual(w.module.wakeUpAt, undefined, "the wake-up time left for the next sleep");
            console.log("ok   " + name);
        } catch (error) {
            failed++;
            console.log("FAIL " + name + ": " + error.message);
        }
    }
    process.exit(failed === 0 ? 0 : 1);
}
main();
