// Debian's chromium, headless, through playwright-core.

"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");
const { chromium } = require("playwright-core");
const { SessionLog } = require("./session_log.js");

// Without these Chromium reaches other hosts on its own, and a request check
// would be judging the browser instead of the page.
const CHROMIUM_ARGS = [
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--no-first-run", "--disable-quic",
];
const DEFAULT_VIEWPORT = { width: 1280, height: 900 };
const TYPE_DELAY_MS = 40;

async function launch(options) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "clock-page-chromium-"));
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
    page.on("pageerror", (error) => log.pageError(error.message));
    page.on("console", (message) => {
        if (message.type() === "error") {
            log.consoleError(message.text());
        }
    });
    return {
        engine: "chromium",
        crashed: log.crashed,
        open: async (url) => {
            await page.goto(url);
        },
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        type: (text) => page.keyboard.type(text, { delay: TYPE_DELAY_MS }),
        press: (key) => page.keyboard.press(key),
        click: (selector) => page.click(selector),
        tap: (selector) => page.tap(selector),
        fill: (selector, text) => page.fill(selector, text),
        resize: (viewport) => page.setViewportSize(viewport),
        screenshot: (file) => page.screenshot({ path: file, fullPage: true }),
        requests: () => log.urls.slice(),
        problems: async () => log.lines.slice(),
        devtools: () => context.newCDPSession(page),
        close: async () => {
            await context.close();
            fs.rmSync(profile, { recursive: true, force: true });
        },
    };
}

module.exports = { launch };
