// Debian's chromium, headless, through playwright-core; with the option
// freezable, through puppeteer-core, so that freeze(ms) can work: playwright
// keeps every page it drives focused and so shown, and Chromium freezes no
// page that is shown. There throttle(rate) slows the page's processor as a
// phone's.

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
