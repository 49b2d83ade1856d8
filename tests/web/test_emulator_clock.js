#!/usr/bin/env node
// web/emulator-clock.js against a stand-in for DOSBox-X's loop: a heap with
// a PC's BIOS in it, and a loop that reads the clock once for each
// millisecond of the PC's time it runs and runs at most 20 ms of it a turn,
// as DOSBox-X does. Each case stalls the thread once, at a time of day, and
// then runs on: the PC must end up at the time of day, or report lost what
// the page boots DOS again for. Then DOS idle for 60 s, the worker waiting
// until the PC's next tick each time, and DOSBox-X keeping only 10 ms of
// each wait, as it does: the PC must keep the time of day.
//
//   node test_emulator_clock.js

"use strict";

const assert = require("assert");
const fs = require("fs");
const path = require("path");
const vm = require("vm");

const SOURCE = path.join(__dirname, "..", "..", "web", "emulator-clock.js");
const MS_PER_TICK = 65536 / 1193182 * 1000;
const TICKS_PER_DAY = 0x1800b0;
const PC_BASE = 0x10000;
const TICKS_AT = PC_BASE + 0x46c;
// The host runs the PC 20 times as fast as the time.
const HOST_MS_PER_PC_MS = 0.05;
const TURN_MS = 20;

function dayMs(hh, mm, ss) {
    return ((hh * 60 + mm) * 60 + ss) * 1000;
}

// A host at the time of day startMs, and its PC lagMs behind it.
function machine(startMs, lagMs) {
    const heap = new Uint8Array(PC_BASE + 0x100000);
    heap.set([0xea, 0x5b, 0xe0, 0x00, 0xf0, ..."01/01/92"].map((b) => (typeof b === "string" ? b.charCodeAt(0) : b)),
             PC_BASE + 0xffff0);
    heap[PC_BASE + 0x413] = 640 & 0xff;
    heap[PC_BASE + 0x414] = 640 >> 8;
    const midnight = new Date(2026, 0, 1).getTime();
    const host = { now: 0, pcMs: startMs - lagMs, heap };
    const setTicks = () => {
        const ticks = Math.floor(host.pcMs / MS_PER_TICK) % TICKS_PER_DAY;
        new DataView(heap.buffer).setUint32(TICKS_AT, ticks, true);
    };
    class HostDate extends Date {
        constructor(...args) {
            super(...(args.length > 0 ? args : [midnight + startMs + host.now]));
        }
    }
    const self = { Module: { HEAPU8: heap } };
    const context = { self, performance: { now: () => host.now }, Date: HostDate, Uint32Array, Math };
    vm.runInNewContext(fs.readFileSync(SOURCE, "utf8"), context);
    const clock = self.emulatorClock;
    setTicks();
    clock.report();
    host.shown = Math.floor(context.performance.now());
    // DOSBox-X's turn: the PC's milliseconds since the last, at most 20 of
    // them, each read of the clock as it runs them.
    host.clock = clock;
    host.read = () => context.performance.now();
    host.runMs = (run) => {
        for (let ms = 0; ms < run; ms++) {
            host.pcMs += 1;
            host.now += HOST_MS_PER_PC_MS;
            setTicks();
            context.performance.now();
        }
    };
    host.turn = () => {
        const now = Math.floor(context.performance.now());
        const run = Math.min(TURN_MS, now - host.shown);
        host.shown = now;
        if (run <= 0) {
            host.now += 1;
            return;
        }
        host.runMs(run);
    };
    host.runFor = (ms) => {
        const until = host.now + ms;
        let beat = host.now;
        while (host.now < until) {
            host.turn();
            if (host.now - beat >= 500) {
                beat = host.now;
                host.report = clock.report();
            }
        }
        host.report = clock.report();
    };
    // How far the PC's time is behind the time of day.
    host.behindMs = () => {
        const day = (startMs + host.now) % dayMs(24, 0, 0);
        const pc = new DataView(heap.buffer).getUint32(TICKS_AT, true) * MS_PER_TICK;
        return (day - pc + 1.5 * dayMs(24, 0, 0)) % dayMs(24, 0, 0) - dayMs(24, 0, 0) / 2;
    };
    return host;
}

// name, the time of day at the start, the PC's lag behind it then,
// the stall, what is done during the catch-up, and whether the time is lost.
const CASES = [
    ["a 20 s sleep", dayMs(12, 0, 0), 0, 20000, null, false],
    ["a 20 s sleep across midnight", dayMs(23, 59, 50), 0, 20000, null, false],
    ["a booting PC 0.9 s behind", dayMs(9, 30, 0), 900, 0, null, false],
    ["a 75 s sleep", dayMs(12, 0, 0), 0, 75000, null, true],
    ["TIME set an hour back while it catches up", dayMs(12, 0, 0), 0, 20000, "back", false],
];

for (const [name, startMs, lagMs, stallMs, during, lost] of CASES) {
    const host = machine(startMs, lagMs);
    host.runFor(1000);
    host.now += stallMs;
    host.runFor(100);
    if (during === "back") {
        host.pcMs -= 3600 * 1000;
    }
    host.runFor(4000);
    const report = host.report;
    if (during === "back") {
        // The catch-up has ended, without running an hour on, and the time
        // the visitor set costs no new boot.
        assert.strictEqual(report.owedMs, 0, name + ": still catching up: " + JSON.stringify(report));
        assert.strictEqual(report.lostMs, 0, name + ": " + report.lostMs + " ms reported lost");
        assert.ok(Math.abs(host.behindMs() - 3600 * 1000) < 25000, name + ": the PC ran on to "
                  + (host.behindMs() / 1000).toFixed(1) + " s behind");
    } else if (lost) {
        assert.ok(Math.abs(report.lostMs - stallMs) < 1000, name + ": " + report.lostMs + " ms reported lost");
    } else {
        // Within a few ticks: after midnight the BIOS's day, 2 ticks short
        // of the time's, puts the PC 110 ms ahead.
        assert.ok(Math.abs(host.behindMs()) < 250, name + ": the PC ends "
                  + host.behindMs().toFixed(0) + " ms behind the time of day");
        assert.strictEqual(report.owedMs, 0, name + ": " + JSON.stringify(report));
        assert.strictEqual(report.lostMs, 0, name + ": " + JSON.stringify(report));
    }
    console.log("passed: " + name + " (" + host.behindMs().toFixed(0) + " ms behind)");
}

// DOS idle: DOSBox-X runs on in a turn while the clock shows it time, at
// most KEPT_IDLE_MS at a reading, and then sleeps; the worker wakes it just
// past the PC's next tick, or at once while it is still owed time.
const KEPT_IDLE_MS = 10;
const IDLE_MS = 60000;
{
    const name = "DOS idle for 60 s, a wait to each tick";
    const host = machine(dayMs(12, 0, 0), 0);
    host.runFor(1000);
    const context = host.clock;
    let waits = 0;
    const until = host.now + IDLE_MS;
    const startBehindMs = host.behindMs();
    while (host.now < until) {
        for (;;) {
            const now = Math.floor(host.read());
            const run = Math.min(KEPT_IDLE_MS, now - host.shown);
            host.shown = now;
            if (run <= 0) {
                break;
            }
            host.runMs(run);
        }
        if (context.behindMs() === 0) {
            host.now += (context.msToTick() ?? 10) + 1;
            waits++;
        }
        context.startTurn();
    }
    const driftMs = host.behindMs() - startBehindMs;
    assert.ok(Math.abs(driftMs) < MS_PER_TICK, name + ": the PC lost " + driftMs.toFixed(0) + " ms");
    // A wait for each tick, not one every few milliseconds.
    const perTick = waits / (IDLE_MS / MS_PER_TICK);
    assert.ok(perTick > 0.9 && perTick < 1.1, name + ": " + perTick.toFixed(2) + " waits a tick");
    console.log("passed: " + name + " (" + driftMs.toFixed(0) + " ms lost, " + perTick.toFixed(2) + " waits a tick)");
}
