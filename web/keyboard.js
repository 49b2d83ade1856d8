// Hands the keys typed on the screen to DOS, one queue for everything the
// page types (the screen, the phone field, the on-screen keys, the command
// buttons). Each key goes to the DOS that ran when it was typed: one typed
// while DOS starts, or queued for a DOS that was stopped, goes nowhere.

import { canType, charSteps, commandSteps, keyOfCode, usCharsOfCode } from "./keys.js";

// Key events go out one at a time, a little apart, so that the emulator
// sees a typed command's keys in order and none pressed and released at
// once.
const KEY_GAP_MS = 15;

// The browser's own: reload, the address bar, find, a new or closed tab,
// full screen. With Shift too (a hard reload, a closed tab reopened).
const BROWSER_CTRL_LETTERS = new Set(["r", "l", "f", "t", "w"]);
const BROWSER_F_KEYS = new Set(["F5", "F11"]);

// Ctrl+] leaves the screen: DOS programs hardly ever use it, and telnet
// taught it as the way out of a session. Taken by the key's place (right
// of P), which has no "]" on many layouts.
export const LEAVE_KEY_CODE = "BracketRight";

// A key's letter as the browser takes it for its shortcuts: the layout's own
// for a Latin layout, the key's US letter for any other (Cyrillic, Greek).
function shortcutLetter(event) {
    if (/^[a-z]$/i.test(event.key)) {
        return event.key.toLowerCase();
    }
    const match = /^Key([A-Z])$/.exec(event.code);
    return match ? match[1].toLowerCase() : "";
}

export function isBrowserShortcut(event) {
    if (event.metaKey) {
        return true;
    }
    if (BROWSER_F_KEYS.has(event.key) || BROWSER_F_KEYS.has(event.code)) {
        return true;
    }
    return event.ctrlKey && !event.altKey && BROWSER_CTRL_LETTERS.has(shortcutLetter(event));
}

// A character made with AltGr: Linux reports the modifier itself, Windows
// sends Ctrl+Alt with the character as the key. Ctrl+Alt with a letter, or
// with what the key makes on a US keyboard anyway (with Shift as held), is
// a chord for DOS.
function isAltGrChar(event) {
    if (event.getModifierState?.("AltGraph")) {
        return true;
    }
    const [unshifted, shifted] = usCharsOfCode(event.code);
    return event.ctrlKey && event.altKey && !/^[a-z]$/i.test(event.key)
        && event.key !== (event.shiftKey ? shifted : unshifted);
}

function isTypedChar(event) {
    if (event.key.length !== 1 || event.metaKey || !canType(event.key)) {
        return false;
    }
    return (!event.ctrlKey && !event.altKey) || isAltGrChar(event);
}

export class Keyboard {
    constructor(onLeave) {
        this.ci = null;
        this.onLeave = onLeave;
        this.queue = Promise.resolve();
        this.held = new Set();
        this.typedAsChar = new Set();
    }

    // The interface of the DOS that runs now, or null while none does.
    // Keys the visitor holds down are pressed on a new one, so that their
    // release, which it gets too, finds them down there.
    setInterface(ci) {
        this.ci = ci;
        if (ci !== null) {
            this.send([...this.held].map((key) => [key, true]));
        }
    }

    send(steps) {
        const ci = this.ci;
        for (const [key, pressed] of steps) {
            if (pressed) {
                this.held.add(key);
            } else {
                this.held.delete(key);
            }
            this.queue = this.queue.then(() => {
                if (ci === null || ci !== this.ci) {
                    return undefined;
                }
                ci.sendKeyEvent(key, pressed);
                return new Promise((resolve) => setTimeout(resolve, KEY_GAP_MS));
            });
        }
        return this.queue;
    }

    // Characters DOS cannot type (Cyrillic, emoji) are left out.
    typeText(text) {
        const steps = [];
        for (const char of text) {
            steps.push(...(charSteps(char, []) ?? []));
        }
        return this.send(steps);
    }

    // Keys by their KeyboardEvent.code, pressed in order and let go in
    // reverse: "ControlLeft KeyC" is Ctrl+C.
    press(codes) {
        const keys = codes.map(keyOfCode).filter((key) => key !== undefined);
        return this.send([...keys.map((key) => [key, true]), ...keys.reverse().map((key) => [key, false])]);
    }

    typeCommand(command) {
        return this.send(commandSteps(command));
    }

    keyDown(event) {
        if (isBrowserShortcut(event)) {
            return;
        }
        if (event.ctrlKey && !event.altKey && event.code === LEAVE_KEY_CODE) {
            event.preventDefault();
            this.onLeave();
            return;
        }
        // AltGr itself is no Alt for DOS; the character it makes is.
        if (event.key === "AltGraph") {
            event.preventDefault();
            return;
        }
        if (isTypedChar(event)) {
            event.preventDefault();
            this.typedAsChar.add(event.code);
            this.send(charSteps(event.key, [...this.held]));
            return;
        }
        const key = keyOfCode(event.code);
        if (key === undefined) {
            return;
        }
        event.preventDefault();
        // A key held down repeats in DOS itself.
        if (!this.held.has(key)) {
            this.send([[key, true]]);
        }
    }

    keyUp(event) {
        if (this.typedAsChar.delete(event.code)) {
            event.preventDefault();
            return;
        }
        const key = keyOfCode(event.code);
        if (key !== undefined && this.held.has(key)) {
            event.preventDefault();
            this.send([[key, false]]);
        }
    }

    // A window left with a key down must not leave it down in DOS.
    releaseAll() {
        this.typedAsChar.clear();
        this.send([...this.held].map((key) => [key, false]));
    }
}
