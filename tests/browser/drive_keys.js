// Opens the CLOCK page in headless Chromium and types into it the way one
// scenario says: a phone's taps and text field (phone), the command
// buttons over a waiting MORE (more), AltGr characters as Windows and Linux
// send them (altgr), the browser's shortcuts and the key that leaves the
// screen (shortcuts). Judges nothing: it leaves the SNAP.COM screens it
// fetched and what it observed in results.json, in a folder for
// test_keys.py.
//
//   node drive_keys.js SCENARIO URL SNAP.COM CASES.json OUT_DIR CHROMIUM

"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");
const { chromium } = require("playwright-core");

const [scenario, url, snapCom, casesFile, outDir, executablePath] = process.argv.slice(2);
const cases = JSON.parse(fs.readFileSync(casesFile, "utf8"));

const CHROMIUM_ARGS = [
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--no-first-run", "--disable-quic",
];
const BOOT_TIMEOUT_MS = 90000;
const FILE_TIMEOUT_MS = 30000;
const BUTTONS_TIMEOUT_MS = 20000;
const TYPE_DELAY_MS = 40;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const results = {};

function note(line) {
    process.stdout.write(line + "\n");
}

async function booted(page) {
    await page.goto(url);
    await page.evaluate(async (ms) => {
        const timeout = new Promise((_, reject) => setTimeout(() => reject(new Error("not ready")), ms));
        await Promise.race([window.clockPage.ready, timeout]);
    }, BOOT_TIMEOUT_MS);
    await page.evaluate(async (bytes) => {
        const ci = await window.clockPage.ready;
        await ci.fsWriteFile("SNAP.COM", new Uint8Array(bytes));
    }, Array.from(fs.readFileSync(snapCom)));
    note("DOS is running");
}

// fsReadFile of a file that is not there never answers: the drive's tree
// tells when it is, and its size when SNAP.COM has done writing it.
async function fetchScreen(page, name) {
    const deadline = Date.now() + FILE_TIMEOUT_MS;
    let lastSize = 0;
    while (Date.now() < deadline) {
        const size = await page.evaluate(async (file) => {
            const ci = await window.clockPage.ready;
            const node = ((await ci.fsTree()).nodes ?? []).find((n) => n.name === file);
            return node?.size ?? 0;
        }, name);
        if (size > 0 && size === lastSize) {
            const bytes = await page.evaluate(async (file) => {
                const ci = await window.clockPage.ready;
                return Array.from(await ci.fsReadFile(file));
            }, name);
            fs.writeFileSync(path.join(outDir, name), Buffer.from(bytes));
            note(name + " fetched");
            return;
        }
        lastSize = size;
        await sleep(250);
    }
    throw new Error(name + " was not written on C: within " + FILE_TIMEOUT_MS / 1000 + " s");
}

async function typeLine(page, text) {
    await page.keyboard.type(text, { delay: TYPE_DELAY_MS });
    await page.keyboard.press("Enter");
}

// Dispatches KeyboardEvents to the screen, as a browser would for a real
// key, and tells for each whether the page cancelled it. `spy` also
// records the emulator's key events they caused.
async function dispatch(page, events, spy) {
    return page.evaluate(async ({ events, spy }) => {
        const ci = await window.clockPage.ready;
        const sent = [];
        const send = ci.sendKeyEvent;
        if (spy) {
            ci.sendKeyEvent = (key, pressed) => {
                sent.push([key, pressed]);
                send.call(ci, key, pressed);
            };
        }
        const screen = document.getElementById("screen");
        const prevented = [];
        for (const init of events) {
            const event = new KeyboardEvent(init.type, { bubbles: true, cancelable: true, ...init });
            screen.dispatchEvent(event);
            prevented.push(event.defaultPrevented);
            await new Promise((resolve) => setTimeout(resolve, 40));
        }
        // The page sends a key event every 15 ms at most.
        await new Promise((resolve) => setTimeout(resolve, 400));
        ci.sendKeyEvent = send;
        return { prevented, sent };
    }, { events, spy });
}

const scenarios = {
    // Only the means a phone visitor has: taps, and text put into the field
    // as a phone keyboard does (an input event, no key event). The second
    // value is the field's text after a phone's correction of the first.
    async phone(page) {
        await page.evaluate(() => {
            window.screenKeyEvents = 0;
            const count = () => window.screenKeyEvents++;
            document.getElementById("screen").addEventListener("keydown", count);
            document.getElementById("screen").addEventListener("keyup", count);
        });
        await page.tap("#screen");
        results.focusAfterTap = await page.evaluate(() => document.activeElement.id);
        results.layout = await page.evaluate(() => ({
            viewport: window.innerWidth, screen: document.getElementById("screen").getBoundingClientRect().width,
        }));
        for (const line of cases.lines) {
            for (const text of line) {
                await page.fill("#type-field", text);
                await sleep(300);
            }
            await page.tap("button[data-keys='Enter']");
            await sleep(800);
        }
        await fetchScreen(page, cases.screen);
        results.screenKeyEvents = await page.evaluate(() => window.screenKeyEvents);
        await page.tap("#full-screen");
        await sleep(500);
        await page.setViewportSize({ width: 844, height: 390 });
        await sleep(500);
        results.full = await page.evaluate(() => {
            const box = (id) => document.getElementById(id).getBoundingClientRect();
            const screen = box("screen");
            const bar = box("type-bar");
            return { width: window.innerWidth, height: window.innerHeight,
                     screen: [screen.left, screen.top, screen.right, screen.bottom],
                     bar: [bar.left, bar.top, bar.right, bar.bottom] };
        });
    },

    async more(page) {
        await page.click("button[data-command='TYPE CLOCKRU.TXT | MORE']");
        await page.click("button[data-command='CLOCK 1 25 1']");
        await page.waitForSelector(".commands[aria-busy='false']", { timeout: BUTTONS_TIMEOUT_MS });
        await typeLine(page, "SNAP 1 " + cases.screen);
        await fetchScreen(page, cases.screen);
    },

    // Each case on a line of its own: its words typed, its key events
    // dispatched, then Enter.
    async altgr(page) {
        await typeLine(page, "CLS");
        results.cases = {};
        for (const item of cases.cases) {
            await page.keyboard.type("REM " + item.name + " ", { delay: TYPE_DELAY_MS });
            results.cases[item.name] = await dispatch(page, item.events, true);
            await page.keyboard.press("Enter");
        }
        await typeLine(page, "SNAP 1 " + cases.screen);
        await fetchScreen(page, cases.screen);
    },

    async shortcuts(page) {
        results.cases = {};
        for (const item of cases.cases) {
            results.cases[item.name] = await dispatch(page, item.events, true);
        }
        // Real key presses: Tab stays on the screen, Ctrl+] leaves it.
        const where = () => page.evaluate(() => ({
            focus: document.activeElement.id, overlay: !document.getElementById("screen-focus").hidden,
        }));
        await page.focus("#screen");
        await page.keyboard.press("Tab");
        results.afterTab = await where();
        await page.keyboard.press("Control+BracketRight");
        results.afterLeave = await where();
        await page.keyboard.press("Enter");
        results.afterEnter = await where();
        await page.keyboard.press("Control+BracketRight");
        // An overlay that never shows is the judge's to tell, not a timeout.
        await page.click("#screen-focus", { timeout: 3000 }).catch(() => {});
        results.afterClick = await where();
    },
};

async function main() {
    fs.mkdirSync(outDir, { recursive: true });
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "clock-keys-chromium-"));
    // Chromium's phone emulation (playwright's isMobile, hasTouch): a
    // facility of Chromium, which the other engines lack.
    const device = scenario === "phone"
        ? { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true }
        : { viewport: { width: 1366, height: 768 } };
    let context = null;
    try {
        context = await chromium.launchPersistentContext(profile, {
            executablePath, headless: true, args: CHROMIUM_ARGS, ...device,
        });
        const page = context.pages()[0] ?? await context.newPage();
        page.on("pageerror", (error) => note("page error: " + error.message));
        await booted(page);
        await scenarios[scenario](page);
    } finally {
        fs.writeFileSync(path.join(outDir, "results.json"), JSON.stringify(results, null, 1) + "\n");
        if (context !== null) {
            await context.close();
        }
        fs.rmSync(profile, { recursive: true, force: true });
    }
}

main().catch((error) => {
    process.stderr.write("drive_keys.js: " + (error.stack || error) + "\n");
    process.exit(1);
});
