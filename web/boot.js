// Boots DOS and watches the boot: an error of the emulator, or a boot that
// boot-watch.js finds dead, stops that emulator and boots a fresh one,
// twice at most; then the page says so and offers Restart. A slow boot, or
// one the browser froze for a while, is left to go on. A boot also starts
// afresh when asked (after a long sleep, see wake.js), and after DOS has
// ended, when the visitor asks. window.clockPage tells the state.

import { BootWatch } from "./boot-watch.js";
import { Emulator, NEEDS_SHARED_MEMORY } from "./emulator.js";

const RECOVERIES = 2;

const bootListeners = [];
const stateListeners = [];

// listener(ci) with each boot's CommandInterface, as soon as the emulator
// runs (its start commands are done when window.clockPage.ready resolves).
export function onBoot(listener) {
    bootListeners.push(listener);
}

// listener(state) on every change of window.clockPage.state.
export function onState(listener) {
    stateListeners.push(listener);
}

// The start commands end with DIR, whose last line tells the free bytes;
// the prompt follows.
function startCommandsDone(ci) {
    return new Promise((resolve) => {
        let output = "";
        ci.events().onStdout((text) => {
            output = (output + text).slice(-200);
            if (/bytes free/i.test(output)) {
                resolve();
            }
        });
    });
}

function deferred() {
    const parts = {};
    parts.promise = new Promise((resolve, reject) => Object.assign(parts, { resolve, reject }));
    // A page that gives up says so itself; nobody need be waiting.
    parts.promise.catch(() => {});
    return parts;
}

export const RUNNING = "DOS is running. Click the screen and type, or on a phone tap it;"
    + " Ctrl+] leaves the screen. CLOCK.EXE is on drive C:."
    // Said before the first such command loses DOS.
    + (NEEDS_SHARED_MEMORY ? " This browser gives the page no shared memory, so MORE cannot get its key"
       + " here: it stops DOS, and the page starts DOS again." : "");

export class BootSupervisor {
    // startFiles(fresh) gives the emulator's files; say(text) sets the
    // status line; restart is the button shown once the page gives up.
    constructor({ startFiles, say, restart }) {
        this.startFiles = startFiles;
        this.say = say;
        this.restart = restart;
        this.emulator = null;
        this.waiting = null;
        this.generation = 0;
        this.onBeat = null;
        this.page = { ready: null, state: "starting", boots: 0, beat: null };
        window.clockPage = this.page;
        restart.addEventListener("click", () => this.boot("Starting DOS again…"));
    }

    setState(state) {
        this.page.state = state;
        for (const listener of stateListeners) {
            listener(state);
        }
    }

    // Boots afresh, saying first why and, once at the prompt, done (or
    // that DOS runs); the current emulator, if any, is stopped. Gives a new
    // ready unless the last one is still pending.
    async boot(why, done = RUNNING) {
        const generation = ++this.generation;
        if (this.waiting === null) {
            this.waiting = deferred();
            this.page.ready = this.waiting.promise;
        }
        this.restart.hidden = true;
        this.setState("starting");
        this.say(why);
        let failure = null;
        for (let attempt = 0; attempt <= RECOVERIES; attempt++) {
            if (attempt > 0) {
                this.setState("recovering");
                this.say("DOS did not start (" + failure + "). Starting it again, attempt "
                         + (attempt + 1) + " of " + (RECOVERIES + 1) + "…");
            }
            let ci = null;
            try {
                ci = await this.attempt(attempt > 0);
            } catch (error) {
                failure = error.message;
            }
            if (generation !== this.generation) {
                return;
            }
            if (ci !== null) {
                const waiting = this.waiting;
                this.waiting = null;
                this.setState("running");
                this.say(attempt > 0 ? done + " (It started at attempt " + (attempt + 1) + ".)" : done);
                waiting.resolve(ci);
                return;
            }
        }
        this.setState("failed");
        this.say("DOS did not start, " + (RECOVERIES + 1) + " times over (last: " + failure
                 + "). Press Restart to try once more.");
        this.restart.hidden = false;
        const waiting = this.waiting;
        this.waiting = null;
        waiting.reject(new Error("DOS did not start: " + failure));
    }

    // One emulator, from start to prompt: its CommandInterface. Throws what
    // went wrong, the emulator stopped.
    async attempt(fresh) {
        const previous = this.emulator;
        let failed = null;
        const failure = new Promise((_, reject) => {
            failed = reject;
        });
        const emulator = new Emulator({
            onFailure: (message) => this.emulatorFailed(emulator, message, failed),
            onBeat: (beat) => {
                watch.beat(beat);
                this.emulatorBeat(emulator, beat);
            },
            onExit: () => this.emulatorEnded(emulator, failed),
        });
        const watch = new BootWatch(() => emulator.worker !== null, (why) => {
            console.warn("DOS: " + why);
            failed(new Error(why));
        });
        this.emulator = emulator;
        this.page.boots++;
        previous?.stop();
        const started = (async () => {
            const ci = await emulator.start(await this.startFiles(fresh), fresh);
            if (emulator === this.emulator) {
                for (const listener of bootListeners) {
                    listener(ci);
                }
            }
            // The emulator's own errors reach the page only as messages:
            // the console is where a visitor or a maintainer looks for them.
            ci.events().onMessage((type, ...args) => {
                if (type === "error") {
                    console.error("DOS: " + args.join(" "));
                }
            });
            await startCommandsDone(ci);
            return ci;
        })();
        // Whichever loses the race ends unheard.
        failure.catch(() => {});
        started.catch(() => {});
        try {
            return await Promise.race([failure, started]);
        } catch (error) {
            emulator.stop();
            throw error;
        } finally {
            watch.stop();
        }
    }

    emulatorFailed(emulator, message, failed) {
        if (emulator !== this.emulator) {
            return;
        }
        console.error("DOS: " + message);
        failed(new Error(message));
        // One that fails after reaching the prompt is replaced as well.
        if (this.page.state === "running") {
            this.boot("DOS stopped (" + message + "). Starting it again…");
        }
    }

    // EXIT at the top-level shell ends DOSBox-X, and with it the worker:
    // a visitor who typed it likely meant the session to end, so it is not
    // kept from ending; the page says so and offers to start DOS again.
    emulatorEnded(emulator, failed) {
        if (emulator !== this.emulator) {
            return;
        }
        if (this.page.state !== "running") {
            failed(new Error("DOS ended as it started"));
            return;
        }
        this.setState("ended");
        this.say("DOS has ended (EXIT at its prompt ends it here). Press Restart to start it again.");
        this.restart.hidden = false;
    }

    // The PC's BIOS tick count, at the worker's time of day, is told in
    // window.clockPage as well, by which the tests and the page's
    // benchmarks follow DOS's own time.
    emulatorBeat(emulator, beat) {
        if (emulator !== this.emulator) {
            return;
        }
        this.page.beat = { at: beat.beat, pcTicks: beat.pcTicks };
        if (this.onBeat !== null) {
            this.onBeat(emulator, beat);
        }
    }
}
