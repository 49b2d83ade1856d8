#!/usr/bin/env node
// Runs DOSBox-X (WebAssembly, npm "emulators") over a host folder, for
// dosbox_run.py:
//
//   node dosbox_x.js FOLDER CONF UNTIL TIMEOUT_S LOG
//
// FOLDER's files become DOSBox-X's working directory (CONF is its
// dosbox.conf, whose [autoexec] mounts subfolders of it). Once the DOS side
// has written UNTIL (a path under FOLDER), or TIMEOUT_S has passed, every
// file that DOS wrote or changed is copied back into FOLDER. What the DOS
// shell printed goes to LOG. Exit status 0 when UNTIL was written, 1 when it
// was not, 3 when the emulator crashed (a WebAssembly trap or an error thrown
// in its code) before the files were copied back; stderr then says what it
// was in one line.
//
// DOSBOX_X_TRAP in the environment makes the emulator trap once the DOS
// shell has printed something, for the runner's test: "caught" throws inside
// its message loop, where the emulator catches the error itself and ends its
// backend; "uncaught" throws on Node's event loop while it runs, as its own
// traps come.
"use strict";

const fs = require("fs");
const path = require("path");

const DIST = path.join(__dirname, "..", "..", "node_modules", "emulators", "dist");
const POLL_MS = 100;
const CRASHED_STATUS = 3;

// screenshot() builds one when a frame is asked for; Node has none.
global.ImageData = class {
    constructor(data, width, height) {
        Object.assign(this, { data, width, height });
    }
};

// The emulator's C++ names of its WebAssembly functions, "index:name" a line.
function wasmNames() {
    try {
        const lines = fs.readFileSync(path.join(DIST, "wdosbox-x.js.symbols"), "utf8").split("\n");
        return new Map(lines.map((l) => [l.slice(0, l.indexOf(":")), l.slice(l.indexOf(":") + 1)]));
    } catch {
        return new Map();
    }
}

// What an error says, in a few short lines: the source line Node prints for
// an uncaught one is the whole minified emulator.
function describe(error) {
    if (!(error instanceof Error)) {
        return String(error).slice(0, 200);
    }
    const names = wasmNames();
    const frames = (error.stack || "").split("\n").slice(1, 7).map((l) => {
        const f = l.trim().replace(/wasm-function\[(\d+)\]/, (all, n) => names.get(n) || all);
        return "    " + f.slice(0, 160);
    });
    return [`${error.name}: ${error.message}`.slice(0, 200), ...frames].join("\n");
}

function hostFiles(folder, prefix = "") {
    const out = [];
    for (const entry of fs.readdirSync(path.join(folder, prefix), { withFileTypes: true })) {
        const name = path.posix.join(prefix, entry.name);
        if (entry.isDirectory()) {
            out.push(...hostFiles(folder, name));
        } else {
            // A copy: emulators sends a view's whole underlying buffer, and
            // Node pools the buffers of small files.
            out.push({ path: name, contents: new Uint8Array(fs.readFileSync(path.join(folder, name))) });
        }
    }
    return out;
}

function treeFiles(node, prefix = "") {
    const out = [];
    for (const child of node.nodes || []) {
        const name = prefix ? prefix + "/" + child.name : child.name;
        if (child.nodes) {
            out.push(...treeFiles(child, name));
        } else {
            out.push({ path: name, size: child.size });
        }
    }
    return out;
}

let log = null;
let copiedBack = false;

// The emulator's code runs on Node's own event loop, so its traps arrive
// here, not at main()'s promise.
function crashed(error) {
    const what = describe(error);
    if (log !== null) {
        fs.writeSync(log, `\n*** the emulator crashed: ${what}\n`);
    }
    if (copiedBack) {
        process.exit(0);
    }
    console.error(`emulator crashed: ${what.split("\n").slice(0, 2).map((l) => l.trim()).join(" ")}`);
    process.exit(CRASHED_STATUS);
}

async function main() {
    const [folder, conf, until, timeoutText, logFile] = process.argv.slice(2);
    if (!logFile) {
        console.error("usage: dosbox_x.js FOLDER CONF UNTIL TIMEOUT_S LOG");
        return 2;
    }
    Error.stackTraceLimit = 20;
    if (![undefined, "caught", "uncaught"].includes(process.env.DOSBOX_X_TRAP)) {
        console.error(`DOSBOX_X_TRAP=${process.env.DOSBOX_X_TRAP}: neither "caught" nor "uncaught"`);
        return 2;
    }
    process.on("uncaughtException", crashed);
    process.on("unhandledRejection", crashed);
    require(path.join(DIST, "emulators.js"));
    emulators.pathPrefix = DIST + "/";

    const given = hostFiles(folder);
    const init = [{ path: ".jsdos/dosbox.conf", contents: new Uint8Array(fs.readFileSync(conf)) }, ...given];
    log = fs.openSync(logFile, "w");
    const ci = await emulators.dosboxXNode(init);
    let trap = process.env.DOSBOX_X_TRAP;
    // The shell colours its banner with ANSI sequences: kept out of the log.
    ci.events().onStdout((text) => {
        fs.writeSync(log, text.replace(/\x1b\[[0-9;]*m/g, ""));
        if (trap !== undefined) {
            const error = new WebAssembly.RuntimeError(`unreachable (${trap} trap injected)`);
            const caught = trap === "caught";
            trap = undefined;
            if (caught) {
                throw error;
            }
            setTimeout(() => {
                throw error;
            });
        }
    });
    // A trap that the emulator catches itself ends its backend and comes
    // as a panic message; the machine is gone then as surely.
    ci.events().onMessage((type, ...args) => {
        const text = args.map(String).join(" ");
        if (type === "error" && text.startsWith("[panic]")) {
            crashed(text.slice("[panic]".length, 200));
        }
    });

    // fsReadFile of a file that is not there fails, and so does every later
    // read of that name: the listing tells when it is there.
    const deadline = Date.now() + Number(timeoutText) * 1000;
    let files = [];
    let written = false;
    while (!written && Date.now() < deadline) {
        await new Promise((resolve) => setTimeout(resolve, POLL_MS));
        files = treeFiles(await ci.fsTree());
        // Created empty first, then written: the size tells it is done.
        written = files.some((f) => f.path === until && f.size > 0);
    }
    if (!written) {
        fs.writeSync(log, `\n*** ${until} not written within ${timeoutText} s\n`);
    }
    files = treeFiles(await ci.fsTree());
    const before = new Map(given.map((f) => [f.path, f.contents]));
    for (const f of files) {
        if (f.path.startsWith(".jsdos/")) {
            continue;
        }
        const contents = await ci.fsReadFile(f.path);
        const old = before.get(f.path);
        if (old === undefined || Buffer.compare(Buffer.from(old), Buffer.from(contents)) !== 0) {
            fs.mkdirSync(path.dirname(path.join(folder, f.path)), { recursive: true });
            fs.writeFileSync(path.join(folder, f.path), contents);
        }
    }
    copiedBack = true;
    await ci.exit();
    fs.closeSync(log);
    log = null;
    return written ? 0 : 1;
}

main().then(
    (status) => process.exit(status),
    (error) => {
        console.error(error && error.stack ? error.stack : error);
        process.exit(2);
    },
);
