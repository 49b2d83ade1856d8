// One DOSBox-X in a worker of the page's own making, so that the page can
// stop it whatever state it is in, hear of its errors and of its beats, and
// load its WebAssembly afresh after a failure. emulators.backend() speaks
// the emulator's protocol over it.

import { handOver } from "./site-cache.js";

// DOSBox-X's usual build (Asyncify) stops with "unreachable" now and then;
// its build for JavaScript Promise Integration has not been seen to.
// Browsers without that feature (WebKit) get the usual one.
export const BUILD = typeof WebAssembly.Suspending === "function" ? "wdosbox-x-jspi" : "wdosbox-x";

let compiled = null;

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
    // onBeat(beat) with each beat of its worker (emulator-worker.js).
    constructor({ onFailure, onBeat }) {
        this.onFailure = onFailure;
        this.onBeat = onBeat;
        this.worker = null;
        this.ci = null;
        this.failed = false;
        this.stopped = false;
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
            } else if (data?.name !== undefined) {
                if (handler === null) {
                    early.push(data);
                } else {
                    handler(data.name, data.props);
                }
            }
        };
        const sessionId = "session-" + Date.now();
        const transport = {
            sessionId,
            net: null,
            sendMessageToServer: (name, props, transfer) => worker.postMessage({ name, props }, transfer ?? []),
            initMessageHandler: (newHandler) => {
                handler = newHandler;
                for (const data of early.splice(0)) {
                    handler(data.name, data.props);
                }
            },
            exit: () => worker.terminate(),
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
        this.worker?.terminate();
    }
}
