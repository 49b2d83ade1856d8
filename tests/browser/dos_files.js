// Files of the page's drive C:, read and written through the driver while
// DOS runs, and lines typed at its prompt.

"use strict";

const FILE_TIMEOUT_MS = 30000;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function putFile(session, name, bytes) {
    await session.evaluate(async ({ file, data }) => {
        const ci = await window.clockPage.ready;
        await ci.fsWriteFile(file, new Uint8Array(data));
    }, { file: name, data: Array.from(bytes) });
}

async function typeLine(session, text) {
    await session.type(text);
    await session.press("Enter");
}

// fsReadFile of a file that is not there never answers: the drive's tree
// tells when it is. SNAP.COM creates its file before filling it, so the
// size must also have stopped changing.
async function readWhenWritten(session, name) {
    const deadline = Date.now() + FILE_TIMEOUT_MS;
    let lastSize = 0;
    while (Date.now() < deadline) {
        const size = await session.evaluate(async (file) => {
            const ci = await window.clockPage.ready;
            const node = ((await ci.fsTree()).nodes ?? []).find((n) => n.name === file);
            return node?.size ?? 0;
        }, name);
        if (size > 0 && size === lastSize) {
            const bytes = await session.evaluate(async (file) => {
                const ci = await window.clockPage.ready;
                return Array.from(await ci.fsReadFile(file));
            }, name);
            return Buffer.from(bytes);
        }
        lastSize = size;
        await sleep(250);
    }
    throw new Error(name + " was not written on C: within " + FILE_TIMEOUT_MS / 1000 + " s");
}

module.exports = { putFile, readWhenWritten, typeLine };
