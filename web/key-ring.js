// What the page (emulator.js) and the emulator's worker (emulator-worker.js)
// agree on: the shared memory that carries keys and the page's questions for
// the running program, and the tags of their messages. A classic script, so
// that the worker can load it with importScripts and the page import it for
// its effect; it sets self.keyRing and nothing else (the block keeps its
// names out of the worker's global scope).
"use strict";

{
    // Int32 slots: a count of keys written (the worker waits on it), one of
    // keys taken, a count of the page's questions for the running program,
    // then the ring of entries of key, pressed (1 or 0), time in ms.
    const HEADER_INTS = 3;
    const ENTRY_INTS = 3;
    const ENTRIES = 1024;

    self.keyRing = Object.freeze({
        WRITTEN: 0,
        TAKEN: 1,
        PROGRAM_ASKED: 2,
        ENTRIES,
        INTS: HEADER_INTS + ENTRIES * ENTRY_INTS,
        // Where the entry of the key counted so lies.
        entryAt: (count) => HEADER_INTS + (count % ENTRIES) * ENTRY_INTS,
        // The page's own messages to the worker: { clockPage: tag, ... }.
        KEYS_MESSAGE: "keys",
        HIDDEN_MESSAGE: "hidden",
        // The worker's to the page: a program waits for a key that cannot
        // reach it without shared memory.
        KEY_WAIT_LOST_MESSAGE: "key wait lost",
        // DOSBox-X's messages that the two take or answer in its place.
        ADD_KEY: "wc-add-key",
        ASK_PROGRAM: "wc-get-running-program",
        PROGRAM_ANSWER: "ws-get-running-program",
    });
}
