// One DOSBox-X in a worker of the page's own making, so that the page can
// stop it whatever state it is in, hear of its errors and of its beats, and
// load its WebAssembly afresh after a failure. emulators.backend() speaks
// the emulator's protocol over it.

import { handOver } from "./site-cache.js";
import "./key-ring.js";

const ring = self.keyRing;

// DOSBox-X's usual build (Asyncify) stops with "unreachable" now and then;
// its build for JavaScript Promise Integration has not been seen to.
// Browsers without that feature (WebKit) get the usual one.
export const BUILD = typeof WebAssembly.Suspending === "function" ? "wdosbox-x-jspi" : "wdosbox-x";

let compiled = null;

// Keys for the usual build go through shared memory where the page is
// cross-origin isolated: it takes them there while it cannot return to
// take messages (emulator-worker.js says when), and answers there which
// program runs (key-ring.js lays it out).

const SHARED_MEMORY = self.crossOriginIsolated === true && typeof SharedArrayBuffer === "function";
// Whether the usual build needs shared memory that this page lacks.
export const NEEDS_SHARED_MEMORY = BUILD === "wdosbox-x" && !SHARED_MEMORY;

// Why a boot ends when a program waits for a key that cannot reach it
// (emulator-worker.js tells).
const KEY_WAIT_LOST = "a command waited for a key, which this browser cannot hand DOSBox-X: "
    + "it gives the page no shared memory";

function sharedKeys() {
    if (BUILD !== "wdosbox-x" || !SHARED_MEMORY) {
        return null;
    }
    return new Int32Array(new SharedArrayBuffer(Int32Array.BYTES_PER_ELEMENT * ring.INTS));
}

// False when the ring is full: the key goes as a message then.
function putKey(keys, { key, pressed, timeMs }) {
    const written = Atomics.load(keys, ring.WRITTEN);
    if (written - Atomics.load(keys, ring.TAKEN) >= ring.ENTRIES) {
        return false;
    }
    keys.set([key, pressed ? 1 : 0, timeMs], ring.entryAt(written));
    Atomics.store(keys, ring.WRITTEN, written + 1);
    Atomics.notify(keys, ring.WRITTEN);
    return true;
}

async function fetchedWasm(url, fresh) {
    const response = handOver(url, await fetch(url, fresh ? { cache: "reload" } : {}));
    if (!response.ok) {
        throw new Error(url + ": " + response.status + " " + response.statusText);
    }
    return response;
}

// Browsers compile as the file streams in only when it comes as this type
// exactly (no parameters).
function isWasmType(contentType) {
    return (contentType ?? "").trim().toLowerCase() === "application/wasm";
}

// Compiled once for every boot after it, while it downloads: waiting for
// the whole file first put the first frame about 50 ms later. A server that
// gives the file another type gets it compiled from its bytes. A download
// that failed to compile is fetched again past the browser's cache, which
// may hold the bad copy.
async function compiledModule(fresh) {
    if (compiled !== null) {
        return compiled;
    }
    const response = await fetchedWasm("emulators/" + BUILD + ".wasm", fresh);
    compiled = isWasmType(response.headers.get("Content-Type"))
        ? await WebAssembly.compileStreaming(response)
        : await WebAssembly.compile(await response.arrayBuffer());
    return compiled;
}

export class Emulator {
    // onFailure(message) is called once, on the emulator's first error;
    // onBeat(beat) with each beat of its worker (emulator-worker.js);
    // onExit() once DOSBox-X has ended of itself.
    constructor({ onFailure, onBeat, onExit }) {
        this.onFailure = onFailure;
        this.onBeat = onBeat;
        this.onExit = onExit;
        this.worker = null;
        this.ci = null;
        this.failed = false;
        this.stopped = false;
        // A hidden page draws nothing: the worker waits longer and draws less.
        this.visibility = () => this.worker?.postMessage({ clockPage: ring.HIDDEN_MESSAGE, hidden: document.hidden });
    }

    fail(message) {
        if (!this.failed && !this.stopped) {
            this.failed = true;
            this.onFailure(message);
        }
    }

    // The CommandInterface once DOSBox-X has taken the files and started.
    async start(files, fresh) {
        const module = await compiledModule(fresh);
        if (this.stopped) {
            throw new Error("stopped");
        }
        const worker = new Worker("emulator-worker.js?" + BUILD + ".js");
        this.worker = worker;
        let handler = null;
        const early = [];
        worker.onerror = (event) => {
            event.preventDefault();
            this.fail(event.message || "the emulator's worker failed");
        };
        worker.onmessageerror = () => this.fail("a message from the emulator could not be read");
        worker.onmessage = (event) => {
            const data = event.data;
            if (data?.beat !== undefined) {
                this.onBeat(data);
            } else if (data?.clockPage === ring.KEY_WAIT_LOST_MESSAGE) {
                this.fail(KEY_WAIT_LOST);
            } else if (data?.name !== undefined) {
                if (handler === null) {
                    early.push(data);
                } else {
                    handler(data.name, data.props);
                }
            }
        };
        const keys = sharedKeys();
        if (keys !== null) {
            worker.postMessage({ clockPage: ring.KEYS_MESSAGE, buffer: keys.buffer });
        }
        this.visibility();
        document.addEventListener("visibilitychange", this.visibility);
        const sessionId = "session-" + Date.now();
        const transport = {
            sessionId,
            net: null,
            sendMessageToServer: (name, props, transfer) => {
                if (name === ring.ADD_KEY && keys !== null && putKey(keys, props)) {
                    return;
                }
                if (name === ring.ASK_PROGRAM && keys !== null) {
                    Atomics.add(keys, ring.PROGRAM_ASKED, 1);
                    Atomics.notify(keys, ring.WRITTEN);
                }
                worker.postMessage({ name, props }, transfer ?? []);
            },
            initMessageHandler: (newHandler) => {
                handler = newHandler;
                for (const data of early.splice(0)) {
                    handler(data.name, data.props);
                }
            },
            // DOSBox-X has ended (EXIT at DOS's top-level shell): its
            // CommandInterface ends the worker through this, and tells its
            // own listeners nothing.
            exit: () => {
                worker.terminate();
                if (!this.stopped) {
                    this.onExit();
                }
            },
        };
        transport.sendMessageToServer("wc-install", { module, sessionId });
        this.ci = await emulators.backend(files, transport);
        if (this.stopped) {
            throw new Error("stopped");
        }
        return this.ci;
    }

    // Ending the worker ends everything the emulator holds. DOSBox-X's own
    // exit would leave an uncaught ExitStatus in the worker, and one that
    // failed would never answer it.
    stop() {
        this.stopped = true;
        document.removeEventListener("visibilitychange", this.visibility);
        this.worker?.terminate();
    }
}
