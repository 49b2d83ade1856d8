// The session over a browser that puppeteer-core launched: Firefox, and
// Chromium where playwright cannot do what a test asks.

"use strict";

const fs = require("fs");
const { SessionLog } = require("./session_log.js");

const TYPE_DELAY_MS = 40;

// extra: the engine's own members (devtools, and any more).
async function puppeteerSession(engine, browser, profile, options, extra) {
    const log = new SessionLog();
    const page = (await browser.pages())[0] ?? await browser.newPage();
    if (options.initScript) {
        await page.evaluateOnNewDocument(options.initScript);
    }
    page.on("request", (request) => log.request(request.url()));
    page.on("pageerror", (error) => log.pageError(error.message));
    page.on("console", (message) => {
        if (message.type() === "error") {
            log.consoleError(message.text());
        }
    });
    const members = typeof extra === "function" ? extra(page) : extra;
    return {
        engine,
        crashed: log.crashed,
        open: async (url) => {
            await page.goto(url);
        },
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        type: (text) => page.keyboard.type(text, { delay: TYPE_DELAY_MS }),
        press: async (key) => {
            const parts = key.split("+");
            const last = parts.pop();
            for (const modifier of parts) {
                await page.keyboard.down(modifier);
            }
            await page.keyboard.press(last);
            for (const modifier of parts.reverse()) {
                await page.keyboard.up(modifier);
            }
        },
        screenshot: (file) => page.screenshot({ path: file, fullPage: true }),
        requests: () => log.urls.slice(),
        problems: async () => log.lines.slice(),
        close: async () => {
            await browser.close();
            fs.rmSync(profile, { recursive: true, force: true });
        },
        ...members,
    };
}

module.exports = { puppeteerSession };
