// What the engines whose drivers report events collect the same way: the
// URLs requested, page and console errors, and a promise that rejects at the
// first page error.

"use strict";

class SessionLog {
    constructor() {
        this.urls = [];
        this.lines = [];
        this.crashed = new Promise((_, reject) => {
            this.crash = reject;
        });
        this.crashed.catch(() => {});
    }

    request(url) {
        this.urls.push(url);
    }

    pageError(message) {
        this.lines.push("page error: " + message);
        this.crash(new Error("page error: " + message));
    }

    consoleError(text) {
        this.lines.push("console: " + text);
    }

    // playwright's and puppeteer's pages report errors in the same words.
    watch(page) {
        page.on("pageerror", (error) => this.pageError(error.message));
        page.on("console", (message) => {
            if (message.type() === "error") {
                this.consoleError(message.text());
            }
        });
    }
}

const TYPE_DELAY_MS = 40;

// The part of a session that playwright's and puppeteer's pages give alike;
// rest holds what differs.
function pageSession(engine, page, log, rest) {
    return {
        engine,
        crashed: log.crashed,
        open: async (url) => {
            await page.goto(url);
        },
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        type: (text) => page.keyboard.type(text, { delay: TYPE_DELAY_MS }),
        screenshot: (file) => page.screenshot({ path: file, fullPage: true }),
        requests: () => log.urls.slice(),
        problems: async () => log.lines.slice(),
        ...rest,
    };
}

module.exports = { SessionLog, TYPE_DELAY_MS, pageSession };
