// WebKitGTK's MiniBrowser (Safari's engine) through Debian's WebKitWebDriver,
// plain W3C WebDriver over HTTP. It needs an X display: DISPLAY must name
// one (the test's Xvfb).
//
// Classic WebDriver reports no network, console or error events and runs no
// script before the page's own: requests() is null (the proxy sees them),
// and page and console errors are caught by listeners put into the page as
// soon as it has loaded. An error before that stops the boot, which the
// driver sees anyway.

"use strict";

const { spawn } = require("child_process");
const fs = require("fs");
const net = require("net");
const os = require("os");
const path = require("path");
const { EngineError, unsupported } = require("./index.js");
const { TYPE_DELAY_MS } = require("./session_log.js");

const DEFAULT_VIEWPORT = { width: 1280, height: 900 };
const DRIVER_START_MS = 10000;
const SCRIPT_TIMEOUT_MS = 300000;

// Debian puts MiniBrowser beside the library, in its multiarch folder.
function findMiniBrowser() {
    for (const dir of fs.readdirSync("/usr/lib")) {
        for (const api of ["webkit2gtk-4.1", "webkitgtk-6.0", "webkit2gtk-4.0"]) {
            const file = path.join("/usr/lib", dir, api, "MiniBrowser");
            if (fs.existsSync(file)) {
                return file;
            }
        }
    }
    return null;
}

// WebDriver's key values for the code names press() takes.
const KEY_VALUES = {
    Enter: "\uE007", Shift: "\uE008", Control: "\uE009", Alt: "\uE00A", Meta: "\uE03D",
    Backspace: "\uE003", Tab: "\uE004", Escape: "\uE00C", Space: " ",
    ArrowLeft: "\uE012", ArrowUp: "\uE013", ArrowRight: "\uE014", ArrowDown: "\uE015",
};

function keyValue(name) {
    if ([...name].length === 1) {
        return name;
    }
    const digit = /^Digit([0-9])$/.exec(name);
    const letter = /^Key([A-Z])$/.exec(name);
    const value = KEY_VALUES[name] ?? (digit ? digit[1] : letter ? letter[1].toLowerCase() : undefined);
    if (value === undefined) {
        throw new Error("webkit: no WebDriver key for " + name);
    }
    return value;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function freePort() {
    return new Promise((resolve, reject) => {
        const server = net.createServer();
        server.on("error", reject);
        server.listen(0, "127.0.0.1", () => {
            const { port } = server.address();
            server.close(() => resolve(port));
        });
    });
}

async function startDriver(executable, env) {
    const port = await freePort();
    // A group of its own, so that the browser it starts ends with it.
    const driver = spawn(executable, ["--port=" + port], { env, detached: true, stdio: ["ignore", "pipe", "pipe"] });
    let said = "";
    driver.stdout.on("data", (data) => { said += data; });
    driver.stderr.on("data", (data) => { said += data; });
    let exited = null;
    driver.on("exit", (code, signal) => { exited = signal ?? code; });
    driver.on("error", (error) => { exited = error.message; });
    const url = "http://127.0.0.1:" + port;
    const deadline = Date.now() + DRIVER_START_MS;
    while (Date.now() < deadline && exited === null) {
        try {
            if ((await fetch(url + "/status")).ok) {
                return { driver, url };
            }
        } catch {
            // not listening yet
        }
        await sleep(100);
    }
    await stop(driver);
    const first = said.trim().split("\n")[0];
    throw new EngineError("webkit: " + executable + " did not answer"
                          + (exited !== null ? " (it ended with " + exited + ")" : "") + (first ? ": " + first : ""));
}

function stop(driver) {
    const ended = new Promise((resolve) => {
        if (driver.exitCode !== null || driver.signalCode !== null) {
            resolve();
        } else {
            driver.on("exit", resolve);
        }
    });
    try {
        process.kill(-driver.pid, "SIGKILL");
    } catch {
        // already gone
    }
    return ended;
}

// WebKit's helper processes may still be writing their caches for a moment
// after the browser has gone.
function removeProfile(profile) {
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
}

async function call(base, method, route, body) {
    const response = await fetch(base + route, {
        method, headers: { "content-type": "application/json; charset=utf-8" },
        body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (answer.value?.error) {
        throw new Error("WebDriver " + route + ": " + answer.value.error + ": " + answer.value.message);
    }
    return answer.value;
}

// Put into the page once it has loaded; problems() reads what it caught.
const COLLECTOR = `
if (!window.__clockPageProblems) {
    const lines = window.__clockPageProblems = [];
    const text = (thing) => String(thing?.message ?? thing);
    addEventListener("error", (event) => lines.push("page error: " + text(event.error ?? event.message)));
    addEventListener("unhandledrejection", (event) => lines.push("page error: " + text(event.reason)));
    const original = console.error;
    console.error = (...args) => {
        lines.push("console: " + args.map(String).join(" "));
        original.apply(console, args);
    };
}`;

async function launch(options) {
    if (options.initScript) {
        throw unsupported("webkit", "run a script before the page's own (classic WebDriver has no such command)");
    }
    if (options.freezable) {
        throw unsupported("webkit", "freeze a page");
    }
    if (options.touch || options.scale) {
        throw unsupported("webkit", "emulate a phone's touch screen or pixels here");
    }
    if (!process.env.DISPLAY) {
        throw new EngineError("webkit: no DISPLAY: MiniBrowser needs an X server (the test starts Xvfb)");
    }
    const miniBrowser = findMiniBrowser();
    if (miniBrowser === null) {
        throw new EngineError("webkit: MiniBrowser is not installed (tools/install-deps.sh test installs it)");
    }
    // A fresh profile: MiniBrowser keeps what it stores under these.
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "clock-page-webkit-"));
    // SharedArrayBuffer where a page is cross-origin isolated, as Safari
    // has it: WebKitGTK leaves it to this JavaScriptCore option, which
    // sharedMemory: false leaves off, as a stock WebKitGTK has it.
    const env = {
        ...process.env, XDG_CACHE_HOME: path.join(profile, "cache"),
        XDG_DATA_HOME: path.join(profile, "data"), XDG_CONFIG_HOME: path.join(profile, "config"),
        JSC_useSharedArrayBuffer: "1",
    };
    if (options.sharedMemory === false) {
        delete env.JSC_useSharedArrayBuffer;
    }
    let driver = null;
    let session;
    const viewport = options.viewport ?? DEFAULT_VIEWPORT;
    try {
        const started = await startDriver(options.executable, env);
        driver = started.driver;
        const args = ["--automation", ...(options.proxy ? ["--proxy=" + options.proxy] : [])];
        const created = await call(started.url, "POST", "/session", {
            capabilities: { alwaysMatch: {
                browserName: "MiniBrowser",
                "webkitgtk:browserOptions": { binary: miniBrowser, args },
                timeouts: { script: SCRIPT_TIMEOUT_MS },
            } },
        });
        session = started.url + "/session/" + created.sessionId;
        await call(session, "POST", "/window/rect", viewport);
    } catch (error) {
        if (driver !== null) {
            await stop(driver);
        }
        removeProfile(profile);
        throw error;
    }
    const keys = (actions) => call(session, "POST", "/actions", {
        actions: [{ type: "key", id: "keyboard", actions }],
    });
    const evaluate = async (fn, arg) => {
        // The listeners again first: a page that loaded itself again has lost them.
        const script = COLLECTOR + `const done = arguments[arguments.length - 1];
            const arg = arguments[0];
            Promise.resolve().then(() => (${fn})(arg)).then(
                (value) => done({ value }),
                (error) => done({ error: String(error?.message ?? error) }));`;
        const result = await call(session, "POST", "/execute/async", { script, args: [arg ?? null] });
        if (result && "error" in result) {
            throw new Error(result.error);
        }
        return result?.value;
    };
    return {
        engine: "webkit",
        crashed: new Promise(() => {}),
        open: async (url) => {
            await call(session, "POST", "/url", { url });
            await call(session, "POST", "/execute/sync", { script: COLLECTOR, args: [] });
        },
        evaluate,
        type: async (text) => {
            const actions = [];
            for (const char of text) {
                actions.push({ type: "keyDown", value: char }, { type: "keyUp", value: char },
                             { type: "pause", duration: TYPE_DELAY_MS });
            }
            await keys(actions);
        },
        press: async (key) => {
            const values = key.split("+").map(keyValue);
            await keys([...values.map((value) => ({ type: "keyDown", value })),
                        ...values.reverse().map((value) => ({ type: "keyUp", value }))]);
        },
        click: async (selector) => {
            const element = await call(session, "POST", "/element", { using: "css selector", value: selector });
            await call(session, "POST", "/element/" + Object.values(element)[0] + "/click", {});
        },
        tap: async () => {
            throw unsupported("webkit", "tap without a touch screen");
        },
        fill: async () => {
            throw unsupported("webkit", "fill a field as an input method here");
        },
        resize: async () => {
            throw unsupported("webkit", "resize the window here");
        },
        screenshot: async (file) => {
            fs.writeFileSync(file, Buffer.from(await call(session, "GET", "/screenshot"), "base64"));
        },
        requests: () => null,
        problems: async () => {
            try {
                return await call(session, "POST", "/execute/sync", {
                    script: "return window.__clockPageProblems ?? ['page error: the page lost its error listeners'];",
                    args: [],
                });
            } catch (error) {
                return ["page error: the page's errors could not be read: " + error.message];
            }
        },
        cover: async () => {
            // A tab behind another stays shown in MiniBrowser.
            await call(session, "POST", "/window/minimize", {});
            return async () => {
                await call(session, "POST", "/window/rect", viewport);
            };
        },
        devtools: async () => {
            throw unsupported("webkit", "open a DevTools session");
        },
        close: async () => {
            await call(session, "DELETE", "").catch(() => {});
            await stop(driver);
            removeProfile(profile);
        },
    };
}

module.exports = { launch };
