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
// shell printed goes to LOG. Exit status 0 when UNTIL was written.
"use strict";

const fs = require("fs");
const path = require("path");

const DIST = path.join(__dirname, "..", "..", "node_modules", "emulators", "dist");
const POLL_MS = 100;

// screenshot() builds one when a frame is asked for; Node has none.
global.ImageData = class {
    constructor(data, width, height) {
        Object.assign(this, { data, width, height });
    }
};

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

async function main() {
    const [folder, conf, until, timeoutText, logFile] = process.argv.slice(2);
    if (!logFile) {
        console.error("usage: dosbox_x.js FOLDER CONF UNTIL TIMEOUT_S LOG");
        return 2;
    }
    require(path.join(DIST, "emulators.js"));
    emulators.pathPrefix = DIST + "/";

    const given = hostFiles(folder);
    const init = [{ path: ".jsdos/dosbox.conf", contents: new Uint8Array(fs.readFileSync(conf)) }, ...given];
    const log = fs.openSync(logFile, "w");
    const ci = await emulators.dosboxXNode(init);
    // The shell colours its banner with ANSI sequences: kept out of the log.
    ci.events().onStdout((text) => fs.writeSync(log, text.replace(/\x1b\[[0-9;]*m/g, "")));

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
    fs.closeSync(log);
    await ci.exit();
    return written ? 0 : 1;
}

main().then(
    (status) => process.exit(status),
    (error) => {
        console.error(error && error.stack ? error.stack : error);
        process.exit(2);
    },
);
