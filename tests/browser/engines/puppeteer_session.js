// The session over a browser that puppeteer-core launched: Firefox, and
// Chromium where playwright cannot do what a test asks.

"use strict";

const fs = require("fs");
const { SessionLog, pageSession } = require("./session_log.js");

// extra: the engine's own members (devtools, and any more), or a function
// of the page giving them.
async function puppeteerSession(engine, browser, profile, options, extra) {
    const log = new SessionLog();
    const page = (await browser.pages())[0] ?? await browser.newPage();
    if (options.initScript) {
        await page.evaluateOnNewDocument(options.initScript);
    }
    page.on("request", (request) => log.request(request.url()));
    log.watch(page);
    const members = typeof extra === "function" ? extra(page) : extra;
    return pageSession(engine, page, log, {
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
        click: (selector) => page.click(selector),
        cover: async () => {
            const cover = await browser.newPage();
            await cover.bringToFront();
            return async () => {
                await cover.close();
                await page.bringToFront();
            };
        },
        close: async () => {
            await browser.close();
            fs.rmSync(profile, { recursive: true, force: true });
        },
        ...members,
    });
}

module.exports = { puppeteerSession };
