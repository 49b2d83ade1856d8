// Debian's firefox-esr, headless, through puppeteer-core over WebDriver
// BiDi (Debian has no geckodriver; Firefox speaks BiDi itself).

"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");
const puppeteer = require("puppeteer-core");
const { puppeteerSession } = require("./puppeteer_session.js");
const { unsupported } = require("./index.js");

const DEFAULT_VIEWPORT = { width: 1280, height: 900 };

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
    if (options.freezable) {
        throw unsupported("firefox", "freeze a page");
    }
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "clock-page-firefox-"));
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
    return puppeteerSession("firefox", browser, profile, options, {
        tap: async () => {
            throw unsupported("firefox", "tap without a touch screen");
        },
        fill: async () => {
            throw unsupported("firefox", "fill a field as an input method here");
        },
        resize: async () => {
            throw unsupported("firefox", "resize the window here");
        },
        devtools: async () => {
            throw unsupported("firefox", "open a DevTools session");
        },
    });
}

module.exports = { launch };
