// Boots DOSBox-X in a worker, draws its frames on the page's canvas and
// hands it the keys typed there. Every file comes from this site.

import { CommandButtons } from "./command-buttons.js";
import { DosPrompt } from "./dos-prompt.js";
import { Keyboard } from "./keyboard.js";
import { ScreenFocus } from "./screen-focus.js";
import { ScreenView } from "./screen-view.js";
import { TypeField } from "./type-field.js";

const screen = document.getElementById("screen");
const status = document.getElementById("status");
const typeBar = document.getElementById("type-bar");
const typeField = document.getElementById("type-field");

const focus = new ScreenFocus(screen, typeField, document.getElementById("screen-focus"));
const keyboard = new Keyboard(() => focus.leave());
const prompt = new DosPrompt(screen);
const commands = new CommandButtons(document.querySelector(".commands"), keyboard, prompt,
                                    document.getElementById("command-note"), screen);
new TypeField(typeBar, typeField, typeBar.querySelectorAll("button[data-keys]"), keyboard);
const view = new ScreenView(document.getElementById("screen-box"), screen, typeBar,
                            document.getElementById("full-screen"));
screen.addEventListener("keydown", (event) => keyboard.keyDown(event));
screen.addEventListener("keyup", (event) => keyboard.keyUp(event));
screen.addEventListener("blur", () => keyboard.releaseAll());

// Drive C: is the emulator's working folder: what the page puts there is
// what DIR shows.
const DRIVE_C = ["CLOCK.EXE", "CLOCK.TXT", "CLOCKRU.TXT"];

async function fetched(url) {
    const response = await fetch(url);
    if (!response.ok) {
        throw new Error(url + ": " + response.status + " " + response.statusText);
    }
    return new Uint8Array(await response.arrayBuffer());
}

// The emulator reads its configuration from .jsdos/ in its working folder,
// which is C:. START.BAT lies outside that folder (paths here are relative
// to it), so that it can remove .jsdos and leave C: to CLOCK's files.
async function startFiles() {
    const entries = [
        [".jsdos/dosbox.conf", "dos/dosbox.conf"],
        ["../boot/START.BAT", "dos/START.BAT"],
        ...DRIVE_C.map((name) => [name, "c/" + name]),
    ];
    return Promise.all(entries.map(async ([path, url]) => ({ path, contents: await fetched(url) })));
}

function drawFrames(ci, resized) {
    // The page reads the screen back to find the DOS prompt.
    const context = screen.getContext("2d", { willReadFrequently: true });
    let image = null;
    const resize = (width, height) => {
        screen.width = width;
        screen.height = height;
        image = context.createImageData(width, height);
        resized();
    };
    resize(ci.width() || 640, ci.height() || 400);
    ci.events().onFrameSize(resize);
    ci.events().onFrame((rgb, rgba) => {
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

// The start commands end with DIR, whose last line tells the free bytes;
// the prompt follows.
function startCommandsDone(ci) {
    return new Promise((resolve) => {
        let output = "";
        ci.events().onStdout((text) => {
            output = (output + text).slice(-200);
            if (/bytes free/i.test(output)) {
                resolve();
            }
        });
    });
}

// DOSBox-X's usual build (Asyncify) stops with "unreachable" in about one
// boot of twenty in Chromium; its build for JavaScript Promise Integration
// has not. Browsers without that feature get the usual one.
function startDosboxX(files) {
    return typeof WebAssembly.Suspending === "function"
        ? emulators.dosboxXJspiWorker(files)
        : emulators.dosboxXWorker(files);
}

async function boot() {
    emulators.pathPrefix = "emulators/";
    const ci = await startDosboxX(await startFiles());
    const started = startCommandsDone(ci);
    // The emulator's own errors reach the page only as messages: the
    // console is where a visitor or a maintainer looks for them.
    ci.events().onMessage((type, ...args) => {
        if (type === "error") {
            console.error("DOS: " + args.join(" "));
        }
    });
    drawFrames(ci, () => view.fit());
    keyboard.setInterface(ci);
    prompt.setInterface(ci);
    await started;
    commands.enable(true);
    status.textContent = "DOS is running. Click the screen and type, or on a phone tap it;"
        + " Ctrl+] leaves the screen. CLOCK.EXE is on drive C:.";
    return ci;
}

async function showManual(id, encoding) {
    const element = document.getElementById(id);
    try {
        const bytes = await fetched(element.dataset.file);
        element.textContent = new TextDecoder(encoding).decode(bytes).replace(/\r\n/g, "\n");
    } catch (error) {
        element.textContent = "(not loaded: " + error.message + ")";
    }
}

focus.take();

const ready = boot();
ready.catch((error) => {
    status.textContent = "DOS did not start: " + error.message;
});
window.clockPage = { ready };

showManual("manual-en", "ascii");
showManual("manual-ru", "ibm866");
