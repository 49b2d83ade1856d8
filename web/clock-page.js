// Boots DOSBox-X in a worker, draws its frames on the page's canvas and
// hands it the keys typed there. Every file comes from this site.

import { BootSupervisor, onBoot, onState } from "./boot.js";
import { charSteps, commandSteps, isShift, keyOfCode } from "./keys.js";
import { bootAgainAfterSleep } from "./wake.js";

const screen = document.getElementById("screen");
const status = document.getElementById("status");

// Drive C: is the emulator's working folder: what the page puts there is
// what DIR shows.
const DRIVE_C = ["CLOCK.EXE", "CLOCK.TXT", "CLOCKRU.TXT"];

async function fetched(url, fresh = false) {
    const response = await fetch(url, fresh ? { cache: "reload" } : {});
    if (!response.ok) {
        throw new Error(url + ": " + response.status + " " + response.statusText);
    }
    return new Uint8Array(await response.arrayBuffer());
}

// The emulator reads its configuration from .jsdos/ in its working folder,
// which is C:. START.BAT lies outside that folder (paths here are relative
// to it), so that it can remove .jsdos and leave C: to CLOCK's files.
// Fetched for each boot: the emulator takes the buffers.
async function startFiles(fresh) {
    const entries = [
        [".jsdos/dosbox.conf", "dos/dosbox.conf"],
        ["../boot/START.BAT", "dos/START.BAT"],
        ...DRIVE_C.map((name) => [name, "c/" + name]),
    ];
    return Promise.all(entries.map(async ([path, url]) => ({ path, contents: await fetched(url, fresh) })));
}

// Only the current boot's frames are drawn: one being replaced may still
// send some, with a time that is no longer right.
let shown = null;

function blankScreen() {
    shown = null;
    const context = screen.getContext("2d");
    context.fillStyle = "#000";
    context.fillRect(0, 0, screen.width, screen.height);
}

function drawFrames(ci) {
    shown = ci;
    const context = screen.getContext("2d");
    let image = null;
    const resize = (width, height) => {
        screen.width = width;
        screen.height = height;
        image = context.createImageData(width, height);
    };
    resize(ci.width() || 640, ci.height() || 400);
    ci.events().onFrameSize((width, height) => {
        if (ci === shown) {
            resize(width, height);
        }
    });
    ci.events().onFrame((rgb, rgba) => {
        if (ci !== shown) {
            return;
        }
        const pixels = image.data;
        if (rgba !== null) {
            pixels.set(rgba.subarray(0, pixels.length));
        } else if (rgb !== null) {
            for (let from = 0, to = 0; to < pixels.length; from += 3, to += 4) {
                pixels[to] = rgb[from];
                pixels[to + 1] = rgb[from + 1];
                pixels[to + 2] = rgb[from + 2];
                pixels[to + 3] = 255;
            }
        }
        context.putImageData(image, 0, 0);
    });
}

// Key events go out one at a time, a little apart, so that the emulator
// sees a typed command's keys in order and none pressed and released at
// once.
const KEY_GAP_MS = 15;

class Keyboard {
    // ci: the emulator's CommandInterface, set anew for each boot.
    constructor(ci) {
        this.ci = ci;
        this.queue = Promise.resolve();
        this.held = new Set();
        this.typedAsChar = new Set();
    }

    send(steps) {
        for (const [key, pressed] of steps) {
            if (pressed) {
                this.held.add(key);
            } else {
                this.held.delete(key);
            }
            this.queue = this.queue.then(() => {
                this.ci?.sendKeyEvent(key, pressed);
                return new Promise((resolve) => setTimeout(resolve, KEY_GAP_MS));
            });
        }
        return this.queue;
    }

    heldShifts() {
        return [...this.held].filter(isShift);
    }

    keyDown(event) {
        if (event.key.length === 1 && !event.ctrlKey && !event.altKey && !event.metaKey) {
            const steps = charSteps(event.key, this.heldShifts());
            if (steps !== null) {
                event.preventDefault();
                this.typedAsChar.add(event.code);
                this.send(steps);
                return;
            }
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

const keyboard = new Keyboard(null);
screen.addEventListener("keydown", (event) => keyboard.keyDown(event));
screen.addEventListener("keyup", (event) => keyboard.keyUp(event));
screen.addEventListener("blur", () => keyboard.releaseAll());

const commandButtons = document.querySelectorAll("button[data-command]");
for (const button of commandButtons) {
    button.addEventListener("click", () => {
        screen.focus();
        keyboard.send(commandSteps(button.dataset.command));
    });
}

onBoot((ci) => {
    keyboard.ci = ci;
    drawFrames(ci);
});
// The example buttons wait for the start commands.
onState((state) => {
    if (state !== "running") {
        blankScreen();
    }
    for (const button of commandButtons) {
        button.disabled = state !== "running";
    }
});

async function showManual(id, encoding) {
    const element = document.getElementById(id);
    try {
        const bytes = await fetched(element.dataset.file);
        element.textContent = new TextDecoder(encoding).decode(bytes).replace(/\r\n/g, "\n");
    } catch (error) {
        element.textContent = "(not loaded: " + error.message + ")";
    }
}

screen.addEventListener("click", () => screen.focus());
screen.focus();

const supervisor = new BootSupervisor({
    startFiles,
    say: (text) => {
        status.textContent = text;
    },
    restart: document.getElementById("restart"),
});
bootAgainAfterSleep(supervisor);
supervisor.boot("Starting DOS…");

showManual("manual-en", "ascii");
showManual("manual-ru", "ibm866");
