// The emulator's worker: DOSBox-X's own worker script, named after "?" in
// this script's address, plus a beat, sleeps that wait here, and keys
// through shared memory where the page can share it. The beats carry this
// thread's clock and what emulator-clock.js tells of the emulated PC's time,
// by which the page follows its boot and its catching up after a stall.
"use strict";

const BEAT_MS = 500;
const BUILD = self.location.search.slice(1);
// DOSBox-X's usual build (Asyncify), not JSPI's.
const USUAL_BUILD = BUILD === "wdosbox-x.js";

// DOSBox-X sleeps a millisecond at a time when DOS is idle (its dos idle
// api); its own sleep asks the page to wake it, again and again until that
// time has passed, which kept a core busy passing messages. Here an idle
// sleep waits on a timer until just past the PC's next timer tick, or until
// a key or another message of the page's, whichever comes first: nothing
// else happens in an idle DOS. DOSBox-X keeps only about 10 ms of a longer
// wait, so the clock it reads gives it the rest as it runs on
// (emulator-clock.js), and a sleep taken before that is done does not wait:
// CLOCK would show the rest as lost time. Without the tick's time (before
// the PC is found), or without a way to hear a key, the wait is this long:
const WAIT_MS = 10;
// Past the tick, so that the turn after the wait takes it.
const PAST_TICK_MS = 1;
// While the page is hidden nothing is drawn: DOSBox-X skips drawing all but
// one frame in 11 (its own frameskip, 10 at most), and the lines it draws
// are held here (see holdLines). Shown, it draws one frame in 2
// of the PC's 70 a second: drawing each took most of a shown page's time
// at the idle prompt.
const HIDDEN_WAIT_MS = 14;
const HIDDEN_FRAMESKIP = 10;
const SHOWN_FRAMESKIP = 1;
// While DOS waits idle the PC runs in a burst after each wait, one a
// tick, and of a burst's four frames only the last is seen: one in 4 is
// drawn. The cursor's blink (8 of the PC's frames each way) keeps its
// pace.
const IDLE_FRAMESKIP = 3;
// An idle wait taken this recently: a tick and then some.
const IDLE_RECENT_MS = 100;
let idleAt = -Infinity;
// Not while keys come: the frame that shows a key would come up to a
// skipped frame later (in WebKit, the longest of 20 keys took 80 to 109 ms
// to the screen with it, 53 to 61 without).
const TYPING_MS = 1000;
let frameskip = 0;
let keyAt = -Infinity;

// DOSBox-X's frameskip is moved a step at a time, once it runs.
function setFrameskip() {
    const now = Date.now();
    let wanted = now - idleAt < IDLE_RECENT_MS ? IDLE_FRAMESKIP : SHOWN_FRAMESKIP;
    if (now - keyAt < TYPING_MS) {
        wanted = 0;
    }
    if (waitMs === HIDDEN_WAIT_MS) {
        wanted = HIDDEN_FRAMESKIP;
    }
    const module = self.Module;
    if (frameskip === wanted || typeof module?._TriggerEventByName !== "function") {
        return;
    }
    const step = wanted > frameskip ? 1 : -1;
    const event = step > 0 ? "hand_incfskip" : "hand_decfskip";
    for (; frameskip !== wanted; frameskip += step) {
        module.withString(event, (name) => module._TriggerEventByName(name));
    }
}
// DOSBox-X's own period for looking whether it is paused.
const PAUSED_WAIT_MS = 16;

let waitMs = WAIT_MS;
let lastBeat = 0;

function beat() {
    lastBeat = Date.now();
    postMessage({ beat: lastBeat, ...self.emulatorClock.report() });
}

// While the PC runs fast to catch up on a stall (emulator-clock.js) its
// sleeps are no idle time: waiting in them would slow the catching up.
function catchingUp() {
    return self.emulatorClock?.catchingUp() === true;
}

// Its turn after the messages already queued, without a timer's delay. A
// message that ends an idle wait may be one that DOSBox-X's worker answers
// by running the emulator, which sleeps again: each gets its turn.
const turns = new MessageChannel();
const onTurn = [];
turns.port1.onmessage = () => {
    onTurn.shift()();
};
function nextTurn(run) {
    onTurn.push(run);
    turns.port2.postMessage(null);
}

// Keys written by the page into shared memory (emulator.js, laid out by
// key-ring.js). Only the usual build takes them so (see guardedSleep).
importScripts("key-ring.js");
const ring = self.keyRing;
let keys = null;
// Questions answered, by DOSBox-X's worker or here; and those answered
// here, whose messages DOSBox-X's worker must not answer again.
let programAnswered = 0;
let programAnsweredHere = 0;

// The page asks which program runs before it types a command (a shell
// command that waits is ended first): a question that came while the
// emulator waits here is answered here, as DOSBox-X's worker would.
function answerProgram() {
    const asked = Atomics.load(keys, ring.PROGRAM_ASKED);
    if (asked === programAnswered) {
        return;
    }
    programAnsweredHere += asked - programAnswered;
    programAnswered = asked;
    const module = self.Module;
    const program = module._emGetRunningProgram();
    postMessage({ name: ring.PROGRAM_ANSWER,
                  props: { program: program !== 0 ? module.UTF8ToString(program) : "", sessionId: module.sessionId } });
}

function takeKeys() {
    if (keys === null) {
        return;
    }
    const written = Atomics.load(keys, ring.WRITTEN);
    let taken = Atomics.load(keys, ring.TAKEN);
    if (taken !== written) {
        keyAt = Date.now();
    }
    for (; taken !== written; taken++) {
        const at = ring.entryAt(taken);
        self.Module._addKey(keys[at], keys[at + 1] === 1, keys[at + 2]);
    }
    Atomics.store(keys, ring.TAKEN, taken);
}

// An idle wait in progress, which a key or a message of the page's ends.
let endWait = null;

function wakeSoon() {
    const end = endWait;
    if (end !== null) {
        endWait = null;
        nextTurn(end);
    }
}

// Keys in shared memory end the wait where the engine can wait on them
// without blocking; without, the wait is the short one, as keys are taken
// only on waking.
function waitOnKeys(until, wake) {
    if (keys === null) {
        return true;
    }
    if (typeof Atomics.waitAsync !== "function") {
        return false;
    }
    const written = Atomics.load(keys, ring.WRITTEN);
    if (written !== Atomics.load(keys, ring.TAKEN)) {
        return false;
    }
    const result = Atomics.waitAsync(keys, ring.WRITTEN, written, until);
    if (result.async) {
        result.value.then(() => {
            if (endWait === wake) {
                wakeSoon();
            }
        });
    }
    return result.async;
}

// How long an idle sleep waits, asked for askedMs: until the next tick.
// Not just after a key: DOS has echoed it to the screen's memory, but the
// PC draws it only at its next frame, and waiting for the tick first kept
// it off the screen up to a tick longer. Only where the keys come by
// shared memory or JSPI's build runs: in the usual build without shared
// memory the shorter waits after MORE's command kept MORE from the wait
// that the page must hear of (the no-shared-memory case), for a cause not
// found.
const KEY_ECHO_MS = 100;

function echoing() {
    return (keys !== null || !USUAL_BUILD) && Date.now() - keyAt < KEY_ECHO_MS;
}

function idleWaitMs(askedMs) {
    const toTickMs = self.emulatorClock?.msToTick() ?? null;
    if (toTickMs === null || echoing()) {
        return Math.max(askedMs, waitMs);
    }
    return Math.max(askedMs, toTickMs + PAST_TICK_MS);
}

// Module.sync_sleep(wakeUp) as DOSBox-X's worker calls it, the wake-up time
// (if the emulator asked for one) in Module.wakeUpAt.
function timedSleep(module) {
    return (wakeUp) => {
        let timer = null;
        let woken = false;
        const wake = () => {
            if (woken) {
                return;
            }
            woken = true;
            clearTimeout(timer);
            endWait = null;
            delete module.wakeUpAt;
            if (module.alive) {
                takeKeys();
                setFrameskip();
                self.emulatorClock?.startTurn();
                wakeUp();
            }
        };
        const wait = () => {
            if (!module.alive) {
                return;
            }
            if (module.paused === true) {
                setTimeout(wait, PAUSED_WAIT_MS);
                return;
            }
            if (module.wakeUpAt === undefined) {
                nextTurn(wake);
                return;
            }
            const askedMs = Math.max(0, module.wakeUpAt - Date.now());
            const idleMs = idleWaitMs(askedMs);
            endWait = wake;
            idleAt = Date.now();
            timer = setTimeout(wake, idleMs > askedMs && waitOnKeys(idleMs, wake) ? idleMs : Math.max(askedMs, waitMs));
        };
        if (module.wakeUpAt === undefined || catchingUp() || (self.emulatorClock?.behindMs() ?? 0) > 0) {
            // Asked only to let the messages in, or no time to wait.
            nextTurn(module.paused === true ? wait : wake);
        } else {
            wait();
        }
    };
}

// The imports that set up DOSBox-X's sleep, by their names (the usual
// build's import names are minified), each made to install the timed sleep.
function withTimedSleep(imports) {
    for (const own of Object.values(imports ?? {})) {
        for (const [name, value] of Object.entries(own)) {
            if (typeof value === "function" && /^init(Message|Timeout)SyncSleep$/.test(value.name)) {
                own[name] = (...args) => {
                    const result = value(...args);
                    self.Module.sync_sleep = timedSleep(self.Module);
                    return result;
                };
            }
        }
    }
}

// DOSBox-X's usual build (Asyncify) sleeps by unwinding its stack and
// winding it up again, which only the functions Asyncify instrumented
// survive (tools/page/emulator_frames.py lists them). A sleep with any other
// function on the stack traps as the stack is wound up: the console's
// output as the boot writes to the screen, and MORE's wait for its key
// (under DOS_Shell::CMD_MORE and PAUSED()). Such a sleep is not taken:
// the emulator stays on this thread, waits on the shared keys until the
// wake-up time or a key, and takes the keys from there, since messages
// reach it only when it returns. Without shared memory (a host that does
// not isolate the page) it can only go on, which the boot's writing needs
// for a moment; a wait for a key would go on for good, a core busy and
// deaf to keys, so after a while the page is told, and boots DOS again,
// saying why; the emulator here goes on, unheard, until the page ends it.
const UNWINDABLE_LIMIT_MS = 3000;
let unwindableSince = null;
let keyWaitLost = false;

// The emulator itself skips a sleep this soon after it woke; below it, less
// a margin, no stack need be looked at.
const SLEEP_SKIPPED_MS = 24;
const SKIPPED_MARGIN_MS = 2;
const WASM_FRAME = /wasm-function\[(\d+)\]/g;

function windable(stack) {
    for (const [, index] of stack.matchAll(WASM_FRAME)) {
        if (!self.WINDABLE_FRAMES.has(Number(index))) {
            return false;
        }
    }
    return true;
}

function waitHere(ms) {
    if (keys !== null) {
        Atomics.wait(keys, ring.WRITTEN, Atomics.load(keys, ring.TAKEN), ms);
        takeKeys();
        answerProgram();
    }
    if (Date.now() - lastBeat >= BEAT_MS) {
        beat();
    }
}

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
            if (!windable(new Error().stack)) {
                unwindableSince ??= Date.now();
                if (keys === null && !keyWaitLost && Date.now() - unwindableSince >= UNWINDABLE_LIMIT_MS) {
                    keyWaitLost = true;
                    postMessage({ clockPage: ring.KEY_WAIT_LOST_MESSAGE });
                }
                waitHere(nonSkippable && !catchingUp() ? Math.max(ms, waitMs) : 0);
                return undefined;
            }
        }
        unwindableSince = null;
        const slept = module.sleep_count;
        const result = sleep(ms, nonSkippable);
        windingUp = module.sleep_count !== slept;
        return result;
    };
}

// The screen's changed lines, as DOSBox-X sends them (RGB, from a row on),
// kept while the page is hidden in one frame of this worker's: the page
// gets the rows they changed, at once, when it shows again.
let frameWidth = 0;
let frameHeight = 0;
let held = null;
let heldRows = null;
const post = self.postMessage.bind(self);

function holdLines(lines) {
    const row = frameWidth * 3;
    if (held === null) {
        held = new Uint8Array(row * frameHeight);
        heldRows = new Uint8Array(frameHeight);
    }
    for (const { start, heapu8 } of lines) {
        held.set(heapu8.subarray(0, held.length - start * row), start * row);
        heldRows.fill(1, start, start + Math.ceil(heapu8.length / row));
    }
}

function showHeldLines() {
    if (held === null) {
        return;
    }
    const row = frameWidth * 3;
    const lines = [];
    for (let start = heldRows.indexOf(1); start !== -1; start = heldRows.indexOf(1, start)) {
        let end = heldRows.indexOf(0, start);
        end = end === -1 ? frameHeight : end;
        lines.push({ start, heapu8: held.slice(start * row, end * row) });
        start = end;
    }
    held = heldRows = null;
    if (lines.length > 0) {
        post({ name: "ws-update-lines", props: { lines, sessionId: self.Module?.sessionId } },
             lines.map((line) => line.heapu8.buffer));
    }
}

self.postMessage = (data, transfer) => {
    if (data?.name === "ws-frame-set-size") {
        frameWidth = data.props.width;
        frameHeight = data.props.height;
        held = heldRows = null;
    } else if (data?.name === "ws-update-lines" && waitMs === HIDDEN_WAIT_MS && frameWidth > 0) {
        holdLines(data.props.lines);
        return;
    }
    post(data, transfer);
};

// The page's own messages; DOSBox-X's start with "wc-", and DOSBox-X
// answers them, some only once it runs: they end an idle wait.
function pageMessage(event) {
    const data = event.data;
    if (typeof data?.name === "string" && data.name.startsWith("wc-") && data.name !== "wc-sync-sleep") {
        if (data.name === ring.ADD_KEY) {
            keyAt = Date.now();
        }
        wakeSoon();
    }
    if (data?.name === ring.ASK_PROGRAM && keys !== null) {
        if (programAnsweredHere > 0) {
            programAnsweredHere--;
            event.stopImmediatePropagation();
        } else {
            programAnswered++;
        }
    } else if (data?.clockPage === ring.KEYS_MESSAGE) {
        keys = new Int32Array(data.buffer);
    } else if (data?.clockPage === ring.HIDDEN_MESSAGE) {
        const hidden = data.hidden === true;
        if ((waitMs === HIDDEN_WAIT_MS) === hidden) {
            return;
        }
        waitMs = hidden ? HIDDEN_WAIT_MS : WAIT_MS;
        if (!hidden) {
            showHeldLines();
        }
        setFrameskip();
    }
}
// Before DOSBox-X's own listener, which it must be able to stop.
self.addEventListener("message", pageMessage);

if (USUAL_BUILD) {
    importScripts("emulators/wdosbox-x.frames.js");
    // Deep enough to reach the first frames under those they called.
    Error.stackTraceLimit = 1000;
}
const instantiate = WebAssembly.instantiate.bind(WebAssembly);
WebAssembly.instantiate = (module, imports) => {
    withTimedSleep(imports);
    if (USUAL_BUILD) {
        const own = imports?.a ?? {};
        for (const [name, value] of Object.entries(own)) {
            if (typeof value === "function" && value.name === "syncSleep") {
                own[name] = guardedSleep(value);
            }
        }
    }
    return instantiate(module, imports);
};

importScripts("emulator-clock.js", "emulators/" + BUILD);
setInterval(beat, BEAT_MS);
beat();
