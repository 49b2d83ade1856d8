// Debian's firefox-esr, headless, through puppeteer-core over WebDriver
// BiDi (Debian has no geckodriver; Firefox speaks BiDi itself).

"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");
const puppeteer = require("puppeteer-core");
const { SessionLog } = require("./session_log.js");
const { unsupported } = require("./index.js");

const DEFAULT_VIEWPORT = { width: 1280, height: 900 };
const TYPE_DELAY_MS = 40;

function proxyPrefs(proxy) {
    if (!proxy) {
        return {};
    }
    const { hostname, port } = new URL(proxy);
    return {
        "network.proxy.type": 1,
        "network.proxy.http": hostname, "network.proxy.http_port": Number(port),
        "network.proxy.ssl": hostname, "network.proxy.ssl_port": Number(port),
        "network.proxy.no_proxies_on": "",
        // Otherwise 127.0.0.1 is never sent through a proxy.
        "network.proxy.allow_hijacking_localhost": true,
    };
}

async function launch(options) {
    if (options.touch || options.scale) {
        throw unsupported("firefox", "emulate a phone's touch screen or pixels here");
    }
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "clock-page-firefox-"));
    const log = new SessionLog();
    let browser;
    try {
        browser = await puppeteer.launch({
            browser: "firefox", executablePath: options.executable, headless: true, userDataDir: profile,
            defaultViewport: options.viewport ?? DEFAULT_VIEWPORT,
            extraPrefsFirefox: proxyPrefs(options.proxy),
        });
    } catch (error) {
        fs.rmSync(profile, { recursive: true, force: true });
        throw error;
    }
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
    return {
        engine: "firefox",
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
        click: (selector) => page.click(selector),
        tap: async () => {
            throw unsupported("firefox", "tap without a touch screen");
        },
        fill: async () => {
            throw unsupported("firefox", "fill a field as an input method here");
        },
        resize: async () => {
            throw unsupported("firefox", "resize the window here");
        },
        screenshot: (file) => page.screenshot({ path: file, fullPage: true }),
        requests: () => log.urls.slice(),
        problems: async () => log.lines.slice(),
        devtools: async () => {
            throw unsupported("firefox", "open a DevTools session");
        },
        close: async () => {
            await browser.close();
            fs.rmSync(profile, { recursive: true, force: true });
        },
    };
}

module.exports = { launch };
