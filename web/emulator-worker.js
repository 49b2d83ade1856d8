// The emulator's worker: DOSBox-X's own worker script, named after "?" in
// this script's address, plus a beat. The beats carry this thread's clock,
// so that the page can tell how long the emulator stood still (a frozen
// tab, a machine asleep): DOSBox-X does not catch up on time it lost.
"use strict";

const BEAT_MS = 500;

importScripts("emulators/" + self.location.search.slice(1));
setInterval(() => postMessage({ beat: Date.now() }), BEAT_MS);
postMessage({ beat: Date.now(), every: BEAT_MS });
