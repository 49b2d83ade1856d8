// The emulated PC's time, kept whole across a stall: loaded into the
// emulator's worker before DOSBox-X. DOSBox-X runs at most 20 ms of the
// PC's time for each turn of its loop, however long the last turn took, so
// time in which this thread stood still (a frozen tab, a machine asleep, a
// paused emulator) never reaches the PC; CLOCK, which counts the timer's
// ticks, would stay that far behind. So, after a stall, the clock DOSBox-X
// reads (performance.now) runs fast until the PC's own tick count, in its
// BIOS data area, shows that the lost ticks have reached it. The same
// brings the PC up to the time of day as it boots: its BIOS takes the time
// in whole seconds, and the boot loses a little more, so that CLOCK began
// 0.4 to 1.1 s behind. DOSBox-X's own fast forward (the mapper event
// hand_speedlock2, which the page can send) ran the PC about as fast (17
// times the time, against 21 for this, in Chromium), but it flips on and
// off only by message, and stopped 3.6 s past the time when the page
// looked every 250 ms.
//
// self.emulatorClock.report() tells the page: pcTicks (the BIOS tick count,
// null until the PC is found), owedMs (the PC's time still to catch up),
// sleptMs (the stalls that it comes from) and lostMs (all the time that was
// not caught up on). self.emulatorClock.catchingUp() is true while the PC
// runs fast: the emulator still sleeps then, about 40 times a second, and a
// sleep that waited would slow the catching up.
//
// An idle wait is longer than DOSBox-X keeps: in a turn it ran about 10 ms
// of the PC's time however long the wait (with no more, 39 turns a second
// gave the PC 39 % of the time; 15 ms given at once per turn, 80 %). So
// after a wait startTurn() holds back what the clock gained beyond
// WOKEN_GAIN_MS, and lets it go a millisecond a reading: DOSBox-X reads the
// clock about once for each of its 1 ms steps, so it runs on in the same
// turn until the PC has its time. behindMs() is what is still held back.
// msToTick() is how long until the PC's next timer tick, by its time.
"use strict";

self.emulatorClock = (() => {
    const TICKS_PER_DAY = 0x1800b0;
    const MS_PER_TICK = 65536 / 1193182 * 1000;
    const DAY_MS = 24 * 3600 * 1000;
    // DOSBox-X keeps this much of a longer turn itself.
    const KEPT_MS = 20;
    // A turn this long was a stall: a slow device's turns stay far below,
    // and catching up on those would never end where the device cannot
    // keep up.
    const STALL_MS = 200;
    // The most that is caught up on (within 10 s, on a phone a few times
    // slower than a desktop), and the longest a catch-up may take; beyond
    // either the page boots DOS afresh instead.
    const CATCH_UP_LIMIT_MS = 60000;
    const CATCH_UP_WITHIN_MS = 15000;
    // While catching up, each reading of the clock gains up to this much:
    // one of DOSBox-X's turns, which calls it a few times.
    const FAST_STEP_MS = 20;
    const FAST_RATE = 100;
    const CHECK_MS = 2;
    // After this, the PC's time is the visitor's (DOS's TIME may set it).
    const BOOT_MS = 5000;
    const BOOT_LAG_LIMIT_MS = 10000;
    // Given at once as a turn starts after a wait, and then with each reading.
    const WOKEN_GAIN_MS = 8;
    const GAIN_PER_READING_MS = 0.5;

    // The PC's memory lies in the emulator's heap; its BIOS begins with the
    // reset vector, a far jump to F000:E05B at F000:FFF0, and its date at
    // F000:FFF5.
    const RESET_VECTOR_AT = 0xffff0;
    const RESET_JUMP = 0x00e05bea; // EA 5B E0 00, little-endian
    const BIOS_TICKS_AT = 0x46c; // 40:6C
    const BASE_MEMORY_KB_AT = 0x413; // 40:13

    let pc = null;

    function heap() {
        return self.Module?.HEAPU8 ?? null;
    }

    function looksLikePc(bytes, base) {
        const at = base + RESET_VECTOR_AT;
        const kb = bytes[base + BASE_MEMORY_KB_AT] | (bytes[base + BASE_MEMORY_KB_AT + 1] << 8);
        return base >= 0 && bytes[at + 4] === 0xf0 && bytes[at + 7] === 0x2f && bytes[at + 10] === 0x2f
            && kb > 0 && kb <= 640;
    }

    // Looked for until found: the emulator allocates the PC's memory once,
    // at an 8-aligned address, and writes its BIOS as it starts.
    function findPc() {
        const bytes = heap();
        if (bytes === null) {
            return;
        }
        const words = new Uint32Array(bytes.buffer, 0, bytes.length >> 2);
        for (let at = words.indexOf(RESET_JUMP); at >= 0; at = words.indexOf(RESET_JUMP, at + 1)) {
            if (looksLikePc(bytes, at * 4 - RESET_VECTOR_AT)) {
                pc = at * 4 - RESET_VECTOR_AT;
                return;
            }
        }
    }

    function pcTicks() {
        const bytes = heap();
        if (pc === null || bytes === null) {
            return null;
        }
        const at = pc + BIOS_TICKS_AT;
        return (bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (bytes[at + 3] << 24)) >>> 0;
    }

    const realNow = performance.now.bind(performance);
    let lastReal = realNow();
    let shown = lastReal;
    let lastCheck = lastReal;
    // The current catch-up: the PC's ticks and the time when it began, what
    // the PC must gain on that time and what it has gained.
    let catchUp = null;
    let sleptMs = 0;
    let lostMs = 0;
    let foundAt = null;

    const owed = () => (catchUp === null ? 0 : Math.max(0, catchUp.owedMs - catchUp.gainedMs));

    // Caught up, or given up on what is still owed.
    function end(caughtUp) {
        if (!caughtUp) {
            lostMs += owed();
        }
        catchUp = null;
    }

    // The PC is to gain owedMs on the time from now; a stall while it does
    // needs no more: the PC loses on that time as it stands still.
    function begin(owedMs, now) {
        catchUp = { ticks: pcTicks(), at: now, owedMs, gainedMs: 0 };
        sleptMs = 0;
    }

    // Before the PC is found there is no clock to bring up to date: its
    // BIOS takes the time of day when it starts.
    function stalled(gapMs, now) {
        if (pcTicks() === null) {
            return;
        }
        if (catchUp === null) {
            begin(gapMs - KEPT_MS, now);
        }
        sleptMs += gapMs;
        check(now);
    }

    // How far the booting PC's time is behind the time of day, if by more
    // than a tick: more than a few seconds is a tick count not yet set.
    function bootLagMs() {
        const day = new Date();
        const dayMs = day - new Date(day).setHours(0, 0, 0, 0);
        const behindMs = (dayMs - pcTicks() * MS_PER_TICK + 1.5 * DAY_MS) % DAY_MS - DAY_MS / 2;
        return behindMs > MS_PER_TICK && behindMs < BOOT_LAG_LIMIT_MS ? behindMs : 0;
    }

    // What the PC has gained on the time since the catch-up began, by its
    // own tick count (less, after a stall since). A count set back or
    // forward (DOS's TIME) reads as gained, and ends the catch-up.
    function check(now) {
        const elapsedMs = now - catchUp.at;
        const ranMs = ((pcTicks() - catchUp.ticks + TICKS_PER_DAY) % TICKS_PER_DAY) * MS_PER_TICK;
        catchUp.gainedMs = ranMs - elapsedMs;
        if (owed() === 0) {
            end(true);
        } else if (owed() > CATCH_UP_LIMIT_MS || elapsedMs > CATCH_UP_WITHIN_MS) {
            end(false);
        }
    }

    function advance() {
        const now = realNow();
        const gapMs = now - lastReal;
        lastReal = now;
        if (gapMs > STALL_MS) {
            stalled(gapMs, now);
        }
        let step = gapMs;
        if (catchUp !== null) {
            step = Math.max(gapMs, Math.min(gapMs * FAST_RATE, FAST_STEP_MS));
            if (now - lastCheck >= CHECK_MS) {
                lastCheck = now;
                check(now);
            }
        }
        shown += step;
        return shown;
    }

    // The clock DOSBox-X reads is shown less heldMs. The PC's time when its
    // tick count last changed: the reading before the one that found it.
    let heldMs = 0;
    let read = shown;
    let lastTicks = null;
    let tickAt = null;

    performance.now = () => {
        const full = advance();
        // Catching up has its own steps.
        heldMs = catchUp !== null ? 0 : Math.max(0, heldMs - GAIN_PER_READING_MS);
        const ticks = pcTicks();
        if (ticks !== lastTicks) {
            tickAt = ticks === null || lastTicks === null ? null : read;
            lastTicks = ticks;
        }
        read = full - heldMs;
        return read;
    };

    function startTurn() {
        heldMs = catchUp !== null ? 0 : Math.max(0, advance() - read - WOKEN_GAIN_MS);
    }

    function msToTick() {
        if (tickAt === null) {
            return null;
        }
        const sinceMs = performance.now() - tickAt;
        return MS_PER_TICK - (sinceMs % MS_PER_TICK + MS_PER_TICK) % MS_PER_TICK;
    }

    return {
        report() {
            const now = realNow();
            if (pc === null) {
                findPc();
                foundAt = pc === null ? null : now;
            }
            if (foundAt !== null && now - foundAt < BOOT_MS && catchUp === null) {
                const behindMs = bootLagMs();
                if (behindMs > 0) {
                    begin(behindMs, now);
                }
            }
            return { pcTicks: pcTicks(), owedMs: Math.round(owed()), sleptMs: Math.round(sleptMs),
                     lostMs: Math.round(lostMs) };
        },
        catchingUp: () => catchUp !== null,
        startTurn,
        behindMs: () => heldMs,
        msToTick,
    };
})();
