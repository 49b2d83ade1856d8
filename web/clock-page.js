// Boots DOSBox-X in a worker, draws its frames on the page's canvas and
// hands it the keys typed there. Every file comes from this site.

import { BootSupervisor, onBoot, onState, RUNNING } from "./boot.js";
import { changedRows } from "./changed-rows.js";
import { CommandButtons } from "./command-buttons.js";
import { clearOfMidnight, withDate } from "./dos-date.js";
import { DosPrompt } from "./dos-prompt.js";
import { BUILD, NEEDS_SHARED_MEMORY } from "./emulator.js";
import { Keyboard } from "./keyboard.js";
import { ScreenFocus } from "./screen-focus.js";
import { ScreenView } from "./screen-view.js";
import { handOver, isolate, keepSite, reloadedFor, reloadIfReplaced } from "./site-cache.js";
import { TypeField } from "./type-field.js";
import { keepTimeAfterSleep } from "./wake.js";

const screen = document.getElementById("screen");
const status = document.getElementById("status");
const typeBar = document.getElementById("type-bar");
const typeField = document.getElementById("type-field");

const focus = new ScreenFocus(screen, typeField, document.getElementById("screen-focus"));
const keyboard = new Keyboard(() => focus.leave());
const prompt = new DosPrompt(screen);
const commands = new CommandButtons(document.querySelector(".commands"), keyboard, prompt,
                                    document.getElementById("command-note"), screen);
const field = new TypeField(typeBar, typeField, typeBar.querySelectorAll("button[data-keys]"), keyboard);
const view = new ScreenView(document.getElementById("screen-box"), screen, typeBar,
                            document.getElementById("full-screen"));
screen.addEventListener("keydown", (event) => keyboard.keyDown(event));
screen.addEventListener("keyup", (event) => keyboard.keyUp(event));
screen.addEventListener("blur", () => keyboard.releaseAll());

// Drive C: is the emulator's working folder: what the page puts there is
// what DIR shows.
const DRIVE_C = ["CLOCK.EXE", "CLOCK.TXT", "CLOCKRU.TXT"];

async function fetched(url, fresh = false) {
    const response = handOver(url, await fetch(url, fresh ? { cache: "reload" } : {}));
    if (!response.ok) {
        throw new Error(url + ": " + response.status + " " + response.statusText);
    }
    return new Uint8Array(await response.arrayBuffer());
}

// The emulator reads its configuration from .jsdos/ in its working folder,
// which is C:. START.BAT lies outside that folder (paths here are relative
// to it), so that it can remove .jsdos and leave C: to CLOCK's files.
// Fetched for each boot: the emulator takes the buffers. START.BAT sets
// DOS's date (dos-date.js).
async function startFiles(fresh) {
    await reloadIfReplaced();
    const entries = [
        [".jsdos/dosbox.conf", "dos/dosbox.conf"],
        ["../boot/START.BAT", "dos/START.BAT"],
        ["../boot/MIDNIGHT.COM", "dos/MIDNIGHT.COM"],
        ...DRIVE_C.map((name) => [name, "c/" + name]),
    ];
    const files = await Promise.all(entries.map(async ([path, url]) => ({ path, contents: await fetched(url, fresh) })));
    await clearOfMidnight();
    const batch = files.find((file) => file.path === "../boot/START.BAT");
    batch.contents = withDate(batch.contents);
    return files;
}

// Only the current boot's frames are drawn: one being replaced may still
// send some, with a time that is no longer right.
let shown = null;

function blankScreen() {
    shown = null;
    const context = screen.getContext("2d", { willReadFrequently: true });
    context.fillStyle = "#000";
    context.fillRect(0, 0, screen.width, screen.height);
}

function drawFrames(ci, resized) {
    shown = ci;
    // The page reads the screen back to find the DOS prompt.
    const context = screen.getContext("2d", { willReadFrequently: true });
    let image = null;
    // The frame last drawn, in RGB.
    let last = null;
    const resize = (width, height) => {
        screen.width = width;
        screen.height = height;
        image = context.createImageData(width, height);
        last = null;
        resized();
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
            context.putImageData(image, 0, 0);
            return;
        }
        if (rgb === null) {
            return;
        }
        const rowBytes = image.width * 3;
        const size = rowBytes * image.height;
        if (rgb.length < size) {
            return;
        }
        let rows = { from: 0, to: image.height };
        if (last !== null) {
            rows = changedRows(rgb.subarray(0, size), last, rowBytes);
            if (rows === null) {
                return;
            }
        } else {
            last = new Uint8Array(size);
        }
        const start = rows.from * rowBytes;
        const end = rows.to * rowBytes;
        for (let from = start, to = rows.from * image.width * 4; from < end; from += 3, to += 4) {
            pixels[to] = rgb[from];
            pixels[to + 1] = rgb[from + 1];
            pixels[to + 2] = rgb[from + 2];
            pixels[to + 3] = 255;
        }
        last.set(rgb.subarray(start, end), start);
        context.putImageData(image, 0, 0, 0, rows.from, image.width, rows.to - rows.from);
    });
}

let booted = null;
onBoot((ci) => {
    booted = ci;
    drawFrames(ci, () => view.fit());
    prompt.setInterface(ci);
});
// The keys and the example buttons wait for the start commands: a key
// typed into them (Ctrl+C above all) would spoil them.
onState((state) => {
    if (state !== "running") {
        blankScreen();
    }
    keyboard.setInterface(state === "running" ? booted : null);
    field.clear();
    commands.enable(state === "running");
    if (state === "running") {
        keepSite(BUILD);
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

focus.take();

const say = (text) => {
    status.textContent = text;
};
const reloaded = reloadedFor();
await isolate(BUILD, NEEDS_SHARED_MEMORY, say);
const supervisor = new BootSupervisor({ startFiles, say, restart: document.getElementById("restart") });
keepTimeAfterSleep(supervisor);
if (reloaded === null) {
    supervisor.boot("Starting DOS…");
} else {
    supervisor.boot("Starting DOS… " + reloaded, RUNNING + " " + reloaded);
}

showManual("manual-en", "ascii");
showManual("manual-ru", "ibm866");
