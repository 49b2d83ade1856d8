// Debian's chromium, headless, through playwright-core; with the option
// freezable, through puppeteer-core, so that freeze(ms) can work: playwright
// keeps every page it drives focused and so shown, and Chromium freezes no
// page that is shown. There throttle(rate) slows the page's processor as a
// phone's, and holdAfter stops a worker of the page through its debugger.

"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");
const { chromium } = require("playwright-core");
const puppeteer = require("puppeteer-core");
const { puppeteerSession } = require("./puppeteer_session.js");
const { SessionLog, pageSession } = require("./session_log.js");
const { unsupported } = require("./index.js");

// Without these Chromium reaches other hosts on its own, and a request check
// would be judging the browser instead of the page.
const CHROMIUM_ARGS = [
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--no-first-run", "--disable-quic",
];
const DEFAULT_VIEWPORT = { width: 1280, height: 900 };

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Where the function of that name ends in a script's source: the closing
// brace of its body, at which a breakpoint pauses as it returns (its braces
// are counted: none may stand in a string or a comment there).
function functionEnd(source, functionName) {
    const start = source.search(new RegExp("function " + functionName + "\\s*\\("));
    let depth = 0;
    for (let at = start < 0 ? source.length : source.indexOf("{", start); at >= 0 && at < source.length; at++) {
        depth += source[at] === "{" ? 1 : source[at] === "}" ? -1 : 0;
        if (source[at] === "}" && depth === 0) {
            const lines = source.slice(0, at).split("\n");
            return { lineNumber: lines.length - 1, columnNumber: lines[lines.length - 1].length };
        }
    }
    throw new Error("no function " + functionName + " found in the worker's script");
}

// The page's newest dedicated worker whose script's address has scriptPart,
// stopped through its debugger as the function of that name in that script
// returns, each time until keep() resolves true; the page runs on. Gives a
// function that lets the worker go on.
async function holdAfter(page, scriptPart, functionName, keep) {
    const worker = page.workers().filter((each) => each.url().includes(scriptPart)).pop();
    if (worker === undefined) {
        throw new Error("the page has no worker of " + scriptPart + " to hold");
    }
    const devtools = worker.client;
    const scripts = [];
    const onScript = (script) => scripts.push(script);
    devtools.on("Debugger.scriptParsed", onScript);
    let pausedNow = null;
    let paused = new Promise((resolve) => {
        pausedNow = resolve;
    });
    devtools.on("Debugger.paused", () => {
        pausedNow();
    });
    const ended = new Promise((_, reject) => {
        page.on("workerdestroyed", (gone) => {
            if (gone === worker) {
                reject(new Error("the worker of " + scriptPart + " ended before it was held"));
            }
        });
    });
    ended.catch(() => {});
    await devtools.send("Debugger.enable");
    devtools.off("Debugger.scriptParsed", onScript);
    const script = scripts.find((each) => each.url === worker.url());
    if (script === undefined) {
        throw new Error("the worker's script " + worker.url() + " was not found by its debugger");
    }
    const { scriptSource } = await devtools.send("Debugger.getScriptSource", { scriptId: script.scriptId });
    const { breakpointId } = await devtools.send("Debugger.setBreakpoint", {
        location: { scriptId: script.scriptId, ...functionEnd(scriptSource, functionName) },
    });
    for (;;) {
        await Promise.race([paused, ended]);
        paused = new Promise((resolve) => {
            pausedNow = resolve;
        });
        if (await keep()) {
            break;
        }
        await devtools.send("Debugger.resume");
    }
    await devtools.send("Debugger.removeBreakpoint", { breakpointId });
    return async () => {
        try {
            await devtools.send("Debugger.disable");
        } catch (error) {
            // The page may have ended the worker meanwhile.
            if (page.workers().includes(worker)) {
                throw error;
            }
        }
    };
}

// freeze(ms): the page frozen as browsers freeze a hidden tab, then active
// and shown again, as when the visitor comes back to it.
async function launchFreezable(options, profile) {
    if (options.touch) {
        throw unsupported("chromium", "emulate a touch screen and freeze the page at once");
    }
    const args = [...CHROMIUM_ARGS];
    if (options.proxy) {
        args.push("--proxy-server=" + options.proxy, "--proxy-bypass-list=<-loopback>");
    }
    // Chromium runs as root only without its sandbox; playwright says so
    // for it.
    if (process.getuid?.() === 0) {
        args.push("--no-sandbox");
    }
    let browser;
    try {
        browser = await puppeteer.launch({
            browser: "chrome", executablePath: options.executable, headless: true, userDataDir: profile,
            defaultViewport: { ...(options.viewport ?? DEFAULT_VIEWPORT), deviceScaleFactor: options.scale ?? 1 },
            args,
        });
    } catch (error) {
        fs.rmSync(profile, { recursive: true, force: true });
        throw error;
    }
    return puppeteerSession("chromium", browser, profile, options, (page) => ({
        devtools: () => page.createCDPSession(),
        freeze: async (ms) => {
            const devtools = await page.createCDPSession();
            await devtools.send("Page.setWebLifecycleState", { state: "frozen" });
            await sleep(ms);
            await devtools.send("Page.setWebLifecycleState", { state: "active" });
            await page.emulateFocusedPage(true);
            await devtools.detach();
        },
        throttle: (rate) => page.emulateCPUThrottling(rate),
        holdAfter: (scriptPart, functionName, keep) => holdAfter(page, scriptPart, functionName, keep),
    }));
}

async function launch(options) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "clock-page-chromium-"));
    if (options.freezable) {
        return launchFreezable(options, profile);
    }
    const log = new SessionLog();
    let context;
    try {
        context = await chromium.launchPersistentContext(profile, {
            executablePath: options.executable, headless: true, args: CHROMIUM_ARGS,
            viewport: options.viewport ?? DEFAULT_VIEWPORT,
            // Chromium leaves 127.0.0.1 out of any proxy unless told otherwise.
            proxy: options.proxy ? { server: options.proxy, bypass: "<-loopback>" } : undefined,
            ...(options.touch ? { hasTouch: true, isMobile: true } : {}),
            ...(options.scale ? { deviceScaleFactor: options.scale } : {}),
        });
    } catch (error) {
        fs.rmSync(profile, { recursive: true, force: true });
        throw error;
    }
    if (options.initScript) {
        await context.addInitScript({ content: options.initScript });
    }
    context.on("request", (request) => log.request(request.url()));
    const page = context.pages()[0] ?? await context.newPage();
    log.watch(page);
    return pageSession("chromium", page, log, {
        press: (key) => page.keyboard.press(key),
        click: (selector) => page.click(selector),
        tap: (selector) => page.tap(selector),
        fill: (selector, text) => page.fill(selector, text),
        resize: (viewport) => page.setViewportSize(viewport),
        devtools: () => context.newCDPSession(page),
        cover: async () => {
            throw unsupported("chromium", "hide a page that playwright drives (it keeps every page shown): ask for freezable");
        },
        close: async () => {
            await context.close();
            fs.rmSync(profile, { recursive: true, force: true });
        },
    });
}

module.exports = { launch };
