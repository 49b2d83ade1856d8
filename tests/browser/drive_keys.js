// Opens the CLOCK page in a browser engine and types into it the way one
// scenario says: a phone's taps and text field (phone), the command
// buttons over a waiting MORE (more), PAUSE and CHOICE given their key
// (pause, choice; each SCENARIO-nojspi in Chromium without JavaScript
// Promise Integration), MORE where no key can reach it (no-shared-memory,
// WebKit without SharedArrayBuffer), AltGr characters as Windows and Linux
// send them (altgr), the browser's shortcuts and the key that leaves the
// screen (shortcuts), keys typed and held as the page restarts DOS
// (restart), EXIT at the prompt and Restart after it (exit), DOS's date
// after the boot and past midnight (date), the screen as the window changes (layout, in
// the cases that give steps). Judges nothing: it leaves the SNAP.COM screens it
// fetched and what it observed in results.json, in a folder for
// test_keys.py.
//
//   node drive_keys.js SCENARIO ENGINE URL SNAP.COM CASES.json OUT_DIR EXECUTABLE [PROXY]

"use strict";

const fs = require("fs");
const path = require("path");
const { exitOnError, launch } = require("./engines/index.js");
const { putFile, readWhenWritten, typeLine } = require("./dos_files.js");
const { DRAWN_TICKS, openAtPrompt, waitForPrompt } = require("./page_ready.js");

const [scenario, engine, url, snapCom, casesFile, outDir, executable, proxy] = process.argv.slice(2);
const cases = JSON.parse(fs.readFileSync(casesFile, "utf8"));

const BOOT_TIMEOUT_MS = 90000;
const GIVE_UP_TIMEOUT_MS = 60000;
const BUTTONS_TIMEOUT_MS = 20000;
// Only a page that has lost the keys takes this long to hand them on.
const KEYS_TIMEOUT_MS = 10000;
// Right Shift, pressed alone, types nothing in DOS and no case holds it:
// once the page's one queue has handed its release to DOS, it has handed
// on every key typed before it.
const MARK = { code: "ShiftRight", key: 344 };
const STATE_TIMEOUT_MS = 20000;
// Chromium without JavaScript Promise Integration, as WebKit is: the page
// takes DOSBox-X's usual build.
const NO_JSPI = "delete WebAssembly.Suspending; delete WebAssembly.promising;";
const NO_JSPI_SUFFIX = "-nojspi";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const results = {};

function note(line) {
    process.stdout.write(line + "\n");
}

// Until test(arg), run in the page, gives something other than null: that.
// Past the limit, an error saying that what did not happen; or, with what
// null, null (what was missed is then the judge's to tell).
async function until(page, test, arg, what, limitMs = STATE_TIMEOUT_MS) {
    const deadline = Date.now() + limitMs;
    for (;;) {
        const seen = await page.evaluate(test, arg);
        if (seen !== null) {
            return seen;
        }
        if (Date.now() > deadline) {
            if (what === null) {
                return null;
            }
            throw new Error(what + " within " + limitMs / 1000 + " s");
        }
        await sleep(200);
    }
}

async function booted(page) {
    await openAtPrompt(page, url, BOOT_TIMEOUT_MS);
    await countKeyUps(page);
    await putFile(page, "SNAP.COM", fs.readFileSync(snapCom));
    note("DOS is running");
}

async function fetchScreen(page, name) {
    fs.writeFileSync(path.join(outDir, name), await readWhenWritten(page, name));
    note(name + " fetched");
}

// Until the command buttons have typed all they were given.
async function buttonsDone(page) {
    await until(page, () => (document.querySelector(".commands").getAttribute("aria-busy") === "false" ? true : null),
                null, "the command buttons had not typed all they were given", BUTTONS_TIMEOUT_MS);
}

// Counts the key releases the page is given, wherever its focus is: some
// engines hand a key on to the page after their action has ended.
async function countKeyUps(page) {
    await page.evaluate(() => {
        window.driverKeyUps = 0;
        window.addEventListener("keyup", () => window.driverKeyUps++, true);
    });
}

// Until the page has been given `count` more key releases than `before`,
// or the limit has passed (a key that left the page is the judge's to tell).
async function keyUpsGiven(page, before, count) {
    await until(page, (given) => (window.driverKeyUps >= given ? true : null), before + count, null, KEYS_TIMEOUT_MS);
}

async function typeGiven(page, text) {
    const before = await page.evaluate(() => window.driverKeyUps);
    await page.type(text);
    await keyUpsGiven(page, before, [...text].length);
}

// Dispatches KeyboardEvents to the screen, as a browser would for a real
// key, and tells for each whether the page cancelled it. `spy` also
// records the emulator's key events they caused: those the page's queue
// hands on between a mark before them and one after.
async function dispatch(page, events, spy) {
    const seen = await page.evaluate(async ({ events, spy, mark, limitMs }) => {
        const ci = await window.clockPage.ready;
        const screen = document.getElementById("screen");
        const sent = [];
        let marks = 0;
        const send = ci.sendKeyEvent;
        ci.sendKeyEvent = (key, pressed) => {
            send.call(ci, key, pressed);
            if (key === mark.key) {
                marks += pressed ? 0 : 1;
            } else if (spy && marks === 1) {
                sent.push([key, pressed]);
            }
        };
        const marked = async (count) => {
            for (const type of ["keydown", "keyup"]) {
                screen.dispatchEvent(new KeyboardEvent(type, { bubbles: true, cancelable: true, code: mark.code,
                                                               key: "Shift", location: 2 }));
            }
            const deadline = performance.now() + limitMs;
            while (marks < count && performance.now() < deadline) {
                await new Promise((resolve) => setTimeout(resolve, 10));
            }
            return marks >= count;
        };
        const prevented = [];
        try {
            if (!(await marked(1))) {
                return null;
            }
            for (const init of events) {
                const event = new KeyboardEvent(init.type, { bubbles: true, cancelable: true, ...init });
                screen.dispatchEvent(event);
                prevented.push(event.defaultPrevented);
                await new Promise((resolve) => setTimeout(resolve, 40));
            }
            if (!(await marked(2))) {
                return null;
            }
        } finally {
            ci.sendKeyEvent = send;
        }
        return { prevented, sent };
    }, { events, spy, mark: MARK, limitMs: KEYS_TIMEOUT_MS });
    if (seen === null) {
        throw new Error("the page's key queue handed no mark on to DOS within " + KEYS_TIMEOUT_MS / 1000 + " s");
    }
    return seen;
}

// Until the page shows its screen in full screen: the Fullscreen API's
// change event, after the window's resize, or at once the page's own.
async function fullScreen(page) {
    await until(page, () => (document.getElementById("screen-box").classList.contains("full") ? true : null), null,
                null, KEYS_TIMEOUT_MS);
}

// Until the page has given up and shows Restart (the test's server
// spoils the emulator's first downloads).
async function gaveUp(page) {
    await page.open(url);
    results.gaveUp = await until(page, () => {
        const shown = window.clockPage?.state === "failed" && !document.getElementById("restart").hidden;
        return shown ? document.getElementById("status").textContent : null;
    }, null, "the page showed no Restart", GIVE_UP_TIMEOUT_MS);
    note("the page gave up");
}

// KeyboardEvents on the screen, at once, as a browser delivers a burst.
async function burst(page, events) {
    await page.evaluate((events) => {
        const screen = document.getElementById("screen");
        for (const init of events) {
            screen.dispatchEvent(new KeyboardEvent(init.type, { bubbles: true, cancelable: true, ...init }));
        }
    }, events);
}

// Runs in the page: from now on, what the DOS shell writes is kept in
// window.dosOutput, and every text of the status line in window.statuses.
async function listen() {
    const ci = await window.clockPage.ready;
    window.dosOutput = "";
    ci.events().onStdout((text) => {
        window.dosOutput += text;
    });
    const status = document.getElementById("status");
    window.statuses = [status.textContent];
    new MutationObserver(() => window.statuses.push(status.textContent))
        .observe(status, { childList: true, characterData: true, subtree: true });
}

// Until the shell has written text: the command that wrote it waits for
// its key then.
// A program (CHOICE) writes through DOS, not the shell: that it runs is
// the sign then.
async function shellWrote(page, text, program) {
    const deadline = Date.now() + BUTTONS_TIMEOUT_MS;
    while (!(await page.evaluate(async ({ text, program }) => (program
        ? (await (await window.clockPage.ready).getRunningProgram()) === program
        : window.dosOutput.includes(text)), { text, program }))) {
        if (Date.now() > deadline) {
            results.dosOutput = await page.evaluate(() => window.dosOutput);
            throw new Error("the shell did not write " + JSON.stringify(text) + " within "
                            + BUTTONS_TIMEOUT_MS / 1000 + " s");
        }
        await sleep(100);
    }
}

// What the page was when DOS came to its prompt.
async function pageState(page) {
    Object.assign(results, await page.evaluate(() => ({
        boots: window.clockPage.boots,
        status: document.getElementById("status").textContent,
        isolated: self.crossOriginIsolated === true,
        sharedMemory: typeof SharedArrayBuffer === "function",
        wasm: performance.getEntriesByType("resource")
            .map((entry) => entry.name.split("/").pop()).filter((name) => name.endsWith(".wasm")),
        manuals: [...document.querySelectorAll("pre[data-file]")].map((pre) => pre.textContent.slice(0, 40)),
    })));
    // The site's own links (the downloads, the licence), as this page gets
    // them; the others lead to other hosts.
    results.links = await page.evaluate(async () => {
        const own = [...document.querySelectorAll("a[href]")].filter((link) => link.origin === location.origin);
        return Object.fromEntries(await Promise.all(own.map(async (link) => {
            try {
                const response = await fetch(link.href);
                return [link.getAttribute("href"), response.status + " " + (await response.blob()).size];
            } catch (error) {
                return [link.getAttribute("href"), error.message];
            }
        })));
    });
}

// The emulator's licence opened in the tab, as its link does: its text,
// and whether that page is isolated too.
async function licence(page) {
    await page.open(new URL("emulators/LICENSE.txt", url).href);
    results.licence = await page.evaluate(() => ({
        text: document.body.textContent.slice(0, 60), isolated: self.crossOriginIsolated === true,
    }));
}

// A command that waits for a key: typed, its key pressed once the shell
// has shown that it waits, then a command to show what followed.
async function waitsForKey(page, { line, shows, program, key, after }) {
    await pageState(page);
    await page.evaluate(listen);
    await typeLine(page, line);
    await shellWrote(page, shows, program);
    await page.press(key);
    for (const command of after) {
        await typeLine(page, command);
    }
    await typeLine(page, "SNAP 1 " + cases.screen);
    await fetchScreen(page, cases.screen);
    results.boots = await page.evaluate(() => window.clockPage.boots);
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
        await fullScreen(page);
        // The page fits the screen to the window on its resize event, before
        // this listener, added after its own.
        await page.evaluate(() => {
            window.driverResized = new Promise((resolve) => window.addEventListener("resize", resolve, { once: true }));
        });
        await page.resize({ width: 844, height: 390 });
        await page.evaluate((limitMs) => Promise.race([window.driverResized,
                                                       new Promise((resolve) => setTimeout(resolve, limitMs))]),
                            KEYS_TIMEOUT_MS);
        results.full = await page.evaluate(() => {
            const box = (id) => document.getElementById(id).getBoundingClientRect();
            const screen = box("screen");
            const bar = box("type-bar");
            return { width: window.innerWidth, height: window.innerHeight,
                     screen: [screen.left, screen.top, screen.right, screen.bottom],
                     bar: [bar.left, bar.top, bar.right, bar.bottom] };
        });
    },

    pause: (page) => waitsForKey(page, cases.wait),
    choice: (page) => waitsForKey(page, cases.wait),

    // MORE, from its button, stops DOS where the emulator can get no key:
    // the page says so before, and why as it boots DOS again.
    async "no-shared-memory"(page) {
        await pageState(page);
        await page.evaluate(listen);
        await page.click("button[data-command='TYPE CLOCKRU.TXT | MORE']");
        await until(page, () => (window.clockPage.boots >= 2 ? true : null), null, null, BOOT_TIMEOUT_MS);
        const boot = await page.evaluate(waitForPrompt, BOOT_TIMEOUT_MS);
        results.afterLoss = { ...boot, statuses: await page.evaluate(() => window.statuses) };
    },

    async more(page) {
        await pageState(page);
        await page.click("button[data-command='TYPE CLOCKRU.TXT | MORE']");
        await page.click("button[data-command='CLOCK 1 25 1']");
        await buttonsDone(page);
        await typeLine(page, "SNAP 1 " + cases.screen);
        await fetchScreen(page, cases.screen);
        results.boots = await page.evaluate(() => window.clockPage.boots);
        results.wasm = await page.evaluate(() => performance.getEntriesByType("resource")
            .map((entry) => entry.name.split("/").pop()).filter((name) => name.endsWith(".wasm")));
    },

    // Each case on a line of its own: its words typed, its key events
    // dispatched, then Ctrl+C, which leaves the line on the screen unrun
    // ("|" would make it a pipe).
    async altgr(page) {
        await typeLine(page, "CLS");
        results.cases = {};
        for (const item of cases.cases) {
            await typeGiven(page, "REM " + item.name + " ");
            results.cases[item.name] = await dispatch(page, item.events, true);
            await page.press("Control+c");
        }
        await typeLine(page, "SNAP 1 " + cases.screen);
        await fetchScreen(page, cases.screen);
    },

    // The screen's width in device pixels, beside the text and in full
    // screen.
    async screen(page) {
        const measure = () => page.evaluate(() => ({
            width: document.getElementById("screen").getBoundingClientRect().width * devicePixelRatio,
            window: [window.innerWidth * devicePixelRatio, window.innerHeight * devicePixelRatio],
        }));
        results.page = await measure();
        await page.click("#full-screen");
        await fullScreen(page);
        results.full = await measure();
    },

    // The burst and Ctrl held down are still in the page's queue when
    // Restart is pressed, by its own handler: a mouse click would take the
    // focus off the screen, which lets go of every key.
    async restart(page) {
        await burst(page, cases.burst);
        // And text in the phone's field, put there as a phone keyboard does.
        await page.evaluate((text) => {
            const field = document.getElementById("type-field");
            field.value = text;
            field.dispatchEvent(new InputEvent("input", { bubbles: true, inputType: "insertText", data: text }));
        }, cases.field);
        await page.evaluate(() => document.getElementById("restart").click());
        const boot = await page.evaluate(waitForPrompt, BOOT_TIMEOUT_MS);
        if (!boot.reached) {
            throw new Error("DOS did not reach its prompt after Restart: " + boot.error);
        }
        results.boots = boot.boots;
        results.restartShown = await page.evaluate(() => !document.getElementById("restart").hidden);
        results.field = await page.evaluate(() => document.getElementById("type-field").value);
        note("DOS is running after Restart");
        await burst(page, cases.up);
        await typeLine(page, cases.line);
        // What a failure's screen may not show, if the keys went wrong.
        await page.screenshot(path.join(outDir, "restart.png"));
        await putFile(page, "SNAP.COM", fs.readFileSync(snapCom));
        await typeLine(page, "RESCAN");
        await typeLine(page, "SNAP " + DRAWN_TICKS + " " + cases.screen);
        await fetchScreen(page, cases.screen);
    },

    // EXIT at the prompt ends DOSBox-X: the page must say so and offer
    // Restart, which boots a DOS that runs as the first did.
    async exit(page) {
        await typeLine(page, "EXIT");
        results.ended = await until(page, () => (window.clockPage.state === "ended" ? {
            status: document.getElementById("status").textContent,
            restartShown: !document.getElementById("restart").hidden,
            buttonsEnabled: [...document.querySelectorAll("button[data-command]")].filter((b) => !b.disabled).length,
        } : null), null, "the page did not notice that DOS had ended");
        note("the page says DOS has ended");
        await page.click("#restart");
        const boot = await page.evaluate(waitForPrompt, BOOT_TIMEOUT_MS);
        if (!boot.reached) {
            throw new Error("DOS did not reach its prompt after Restart: " + boot.error);
        }
        results.boots = boot.boots;
        results.restartShown = await page.evaluate(() => !document.getElementById("restart").hidden);
        // The click left the focus on Restart: back to the screen.
        await page.evaluate(() => document.getElementById("screen").focus());
        await putFile(page, "SNAP.COM", fs.readFileSync(snapCom));
        await typeLine(page, "RESCAN");
        await typeLine(page, "SNAP 1 " + cases.screen);
        await fetchScreen(page, cases.screen);
    },

    // DOS's date after the boot, judged against the browser's local date
    // before and after it; then past each midnight that the cases bring
    // near with DOS's own TIME (after a DATE of their own, if they give
    // one): the BIOS tick count that the page tells shows it passing.
    async date(page) {
        const today = () => page.evaluate(() => {
            const now = new Date();
            return [now.getFullYear(), now.getMonth() + 1, now.getDate()];
        });
        results.days = [await today()];
        await typeLine(page, "DATE /T > D0.TXT");
        results.booted = (await readWhenWritten(page, "D0.TXT")).toString("latin1");
        results.days.push(await today());
        results.midnights = [];
        for (const [index, { date }] of cases.midnights.entries()) {
            if (date !== null) {
                await typeLine(page, "DATE " + date);
            }
            await typeLine(page, "TIME " + cases.time);
            for (const [past, ticks] of [[false, cases.beforeTicks], [true, cases.afterTicks]]) {
                await until(page, ({ past, ticks }) => {
                    const now = window.clockPage.beat?.pcTicks ?? null;
                    return now !== null && (past ? now < ticks : now >= ticks) ? now : null;
                }, { past, ticks }, "DOS's tick count did not pass " + ticks);
            }
            const file = "D" + (index + 1) + ".TXT";
            await typeLine(page, "DATE /T > " + file);
            results.midnights.push((await readWhenWritten(page, file)).toString("latin1"));
        }
    },

    // The window changed as the case's steps say; after each "measure",
    // once the page has fitted the screen to the window, where the screen
    // and the type bar lie in it.
    async layout(page) {
        const fitted = (full) => until(page, (full) => {
            const screen = document.getElementById("screen");
            const box = document.getElementById("screen-box");
            const want = window.innerWidth + "x" + window.innerHeight + (full ? " full" : "");
            return box.classList.contains("full") === full && screen.dataset.fitted === want ? want : null;
        }, full, "the page did not fit the screen to the window " + (full ? "in" : "out of") + " full screen");
        let full = false;
        results.measured = [];
        for (const [step, arg] of cases.steps) {
            if (step === "resize") {
                await page.resize(arg);
            } else if (step === "tap") {
                await page.tap(arg);
            } else if (step === "full") {
                await page.tap("#full-screen");
                full = !full;
            } else {
                await fitted(full);
                results.measured.push(await page.evaluate(async (label) => {
                    // Laid out and drawn as fitted.
                    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
                    const box = (id) => {
                        const { left, top, right, bottom } = document.getElementById(id).getBoundingClientRect();
                        return [left, top, right, bottom];
                    };
                    const root = document.documentElement;
                    return { label, window: [window.innerWidth, window.innerHeight],
                             scrollWidth: root.scrollWidth, clientWidth: root.clientWidth,
                             screen: box("screen"), bar: box("type-bar") };
                }, arg));
            }
        }
    },

    async shortcuts(page) {
        results.cases = {};
        for (const item of cases.cases) {
            results.cases[item.name] = await dispatch(page, item.events, true);
        }
        // Real key presses: Tab stays on the screen, Ctrl+] leaves it.
        // Judged once the page has been given each key's release: its
        // default action, and the page's own, have run by then.
        // The overlay follows a focus that left on a timer of its own.
        const where = () => page.evaluate(async () => {
            await new Promise((resolve) => setTimeout(resolve));
            return { focus: document.activeElement.id, overlay: !document.getElementById("screen-focus").hidden };
        });
        const press = async (key) => {
            const before = await page.evaluate(() => window.driverKeyUps);
            await page.press(key);
            await keyUpsGiven(page, before, key.split("+").length);
            return where();
        };
        await page.evaluate(() => document.getElementById("screen").focus());
        results.afterTab = await press("Tab");
        results.afterLeave = await press("Control+]");
        results.afterEnter = await press("Enter");
        await press("Control+]");
        // An overlay that never shows is the judge's to tell.
        if ((await where()).overlay) {
            await page.click("#screen-focus");
        }
        results.afterClick = await where();
    },
};

async function main() {
    fs.mkdirSync(outDir, { recursive: true });
    // A phone of 390 x 844 CSS pixels at 3 device pixels each, with touch:
    // playwright's emulation, which only Chromium has. Without the
    // Fullscreen API for elements, as on an iPhone: full screen is then the
    // page's own.
    const device = scenario === "phone"
        ? { viewport: { width: 390, height: 844 }, scale: 3, touch: true,
            initScript: "delete Element.prototype.requestFullscreen; delete Element.prototype.webkitRequestFullscreen;" }
        : scenario.endsWith(NO_JSPI_SUFFIX)
            ? { viewport: { width: 1366, height: 768 }, initScript: NO_JSPI }
            : scenario === "no-shared-memory"
            ? { viewport: { width: 1366, height: 768 }, sharedMemory: false }
            : scenario === "screen"
            ? { viewport: { width: 1920, height: 1080 }, scale: 1.25 }
            : { viewport: { width: 1366, height: 768 } };
    const page = await launch(engine, { executable, proxy, ...(cases.device ?? device) });
    // The page's, not the licence's: a text page gets the browser asking
    // for an icon the site does not have.
    let problems = null;
    try {
        await (scenario === "restart" ? gaveUp(page) : booted(page));
        await (cases.steps ? scenarios.layout : scenarios[scenario.replace(NO_JSPI_SUFFIX, "")])(page);
        if (cases.licence) {
            problems = await page.problems();
            await licence(page);
        }
    } finally {
        fs.writeFileSync(path.join(outDir, "results.json"), JSON.stringify(results, null, 1) + "\n");
        problems ??= await page.problems();
        fs.writeFileSync(path.join(outDir, "problems.txt"), problems.join("\n") + "\n");
        await page.close();
    }
}

main().catch((error) => exitOnError("drive_keys.js", error));
