#!/usr/bin/env node
// web/changed-rows.js: the rows the page converts and puts on its canvas
// when a frame comes. A row it leaves out would stay stale on the screen; a
// frame it calls unchanged would not be drawn at all.
//
//   node test_changed_rows.js

"use strict";

const assert = require("assert");
const fs = require("fs");
const path = require("path");
const vm = require("vm");

const SOURCE = path.join(__dirname, "..", "..", "web", "changed-rows.js");
const context = {};
vm.runInNewContext(fs.readFileSync(SOURCE, "utf8").replace(/^export /m, "") + "\nthis.changedRows = changedRows;",
                   context);
// Its answer as an object of this realm, to compare.
const changedRows = (...args) => {
    const rows = context.changedRows(...args);
    return rows === null ? null : { ...rows };
};

// A text screen's frame: 720 by 400 pixels of RGB.
const WIDTH = 720;
const HEIGHT = 400;
const ROW = WIDTH * 3;

function frame() {
    const pixels = new Uint8Array(ROW * HEIGHT);
    for (let at = 0; at < pixels.length; at++) {
        pixels[at] = (at * 7) & 0xff;
    }
    return pixels;
}

// Each case changes these bytes of a copy and expects those rows.
const cases = [
    { name: "the same frame", changes: [], rows: null },
    { name: "the first byte", changes: [0], rows: { from: 0, to: 1 } },
    { name: "the last byte", changes: [ROW * HEIGHT - 1], rows: { from: HEIGHT - 1, to: HEIGHT } },
    { name: "a row's last byte, not a word's first", changes: [ROW * 17 - 1], rows: { from: 16, to: 17 } },
    { name: "a row's first byte", changes: [ROW * 17], rows: { from: 17, to: 18 } },
    { name: "the cursor's two rows and the clock's far above",
      changes: [ROW * 3 + 700 * 3, ROW * 18 + 5, ROW * 398 + 8, ROW * 399 + 2], rows: { from: 3, to: 400 } },
];

let failed = 0;
for (const { name, changes, rows } of cases) {
    try {
        const last = frame();
        const next = last.slice();
        for (const at of changes) {
            next[at] ^= 0x40;
        }
        assert.deepStrictEqual(changedRows(next, last, ROW), rows);
        // A frame that is not word-aligned in its buffer is drawn whole.
        if (rows !== null) {
            const shifted = new Uint8Array(next.length + 1).subarray(1);
            shifted.set(next);
            assert.deepStrictEqual(changedRows(shifted, last, ROW), { from: 0, to: HEIGHT });
        }
        console.log("ok   " + name);
    } catch (error) {
        failed++;
        console.log("FAIL " + name + ": " + error.message);
    }
}
process.exit(failed === 0 ? 0 : 1);
