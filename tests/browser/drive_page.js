// Opens the CLOCK page in headless Chromium, types at its DOS prompt with
// real key events and fetches what SNAP.COM wrote there. Judges nothing:
// it leaves the files it read, the request log and a picture of the page
// in a folder for test_page.py.
//
//   node drive_page.js URL SNAP.COM OUT_DIR CHROMIUM

"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");
const { chromium } = require("playwright-core");

const [url, snapCom, outDir, executablePath] = process.argv.slice(2);

// Without these Chromium reaches other hosts on its own, and the request
// check would be judging the browser instead of the page.
const CHROMIUM_ARGS = [
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--no-first-run", "--disable-quic",
];

const BOOT_TIMEOUT_MS = 90000;
const FILE_TIMEOUT_MS = 30000;
const TYPE_DELAY_MS = 40;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function note(line) {
    process.stdout.write(line + "\n");
}

// fsReadFile of a file that is not there never answers: the drive's tree
// tells when it is. SNAP.COM creates its file before filling it, so the
// size must also have stopped changing.
async function readWhenWritten(page, name) {
    const deadline = Date.now() + FILE_TIMEOUT_MS;
    let lastSize = 0;
    while (Date.now() < deadline) {
        const size = await page.evaluate(async (file) => {
            const ci = await window.clockPage.ready;
            const node = ((await ci.fsTree()).nodes ?? []).find((n) => n.name === file);
            return node?.size ?? 0;
        }, name);
        if (size > 0 && size === lastSize) {
            const bytes = await page.evaluate(async (file) => {
                const ci = await window.clockPage.ready;
                return Array.from(await ci.fsReadFile(file));
            }, name);
            return Buffer.from(bytes);
        }
        lastSize = size;
        await sleep(250);
    }
    throw new Error(name + " was not written on C: within " + FILE_TIMEOUT_MS / 1000 + " s");
}

async function typeLine(page, text) {
    await page.keyboard.type(text, { delay: TYPE_DELAY_MS });
    await page.keyboard.press("Enter");
}

async function drive(page, crashed) {
    await page.goto(url);
    // An error thrown in the page while DOS boots means it will not get
    // there: no need to sit out the timeout.
    await Promise.race([crashed, page.evaluate(async (ms) => {
        const timeout = new Promise((_, reject) => setTimeout(() => reject(new Error("not ready")), ms));
        const ci = await Promise.race([window.clockPage.ready, timeout]);
        if (typeof ci.fsWriteFile !== "function" || typeof ci.sendKeyEvent !== "function") {
            throw new Error("clockPage.ready did not give a CommandInterface");
        }
    }, BOOT_TIMEOUT_MS)]);
    note("DOS is running");

    // The clock's first drawing comes a second after its start.
    await sleep(2000);
    await page.screenshot({ path: path.join(outDir, "page.png"), fullPage: true });

    const snap = Array.from(fs.readFileSync(snapCom));
    await page.evaluate(async (bytes) => {
        const ci = await window.clockPage.ready;
        await ci.fsWriteFile("SNAP.COM", new Uint8Array(bytes));
    }, snap);

    // No click first: the keys go wherever the page put the focus.
    await typeLine(page, "RESCAN");
    await typeLine(page, "SNAP 18 S1.BIN");
    fs.writeFileSync(path.join(outDir, "S1.BIN"), await readWhenWritten(page, "S1.BIN"));
    note("start screen read");

    // "$" the way a visitor types it, Shift held over 4; the file is found
    // under this name only if "$" and "-" reached DOS as themselves.
    await typeLine(page, "CLS");
    await page.keyboard.type("SNAP 91 ", { delay: TYPE_DELAY_MS });
    await page.keyboard.press("Shift+Digit4");
    await typeLine(page, "-2.BIN");
    fs.writeFileSync(path.join(outDir, "S2.BIN"), await readWhenWritten(page, "$-2.BIN"));
    note("clock read again");

    await typeLine(page, "CLOCK 80 1 1");
    await typeLine(page, "SNAP 1 S3.BIN");
    fs.writeFileSync(path.join(outDir, "S3.BIN"), await readWhenWritten(page, "S3.BIN"));
    note("rejection read");
}

async function main() {
    fs.mkdirSync(outDir, { recursive: true });
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "clock-page-chromium-"));
    const requests = [];
    const problems = [];
    let context = null;
    let page = null;
    try {
        context = await chromium.launchPersistentContext(profile, {
            executablePath, headless: true, args: CHROMIUM_ARGS, viewport: { width: 1280, height: 900 },
        });
        context.on("request", (request) => requests.push(request.url()));
        page = context.pages()[0] ?? await context.newPage();
        let crash = null;
        const crashed = new Promise((_, reject) => {
            crash = reject;
        });
        crashed.catch(() => {});
        page.on("pageerror", (error) => {
            problems.push("page error: " + error.message);
            crash(new Error("page error before DOS was ready: " + error.message));
        });
        page.on("console", (message) => {
            if (message.type() === "error") {
                problems.push("console: " + message.text());
            }
        });
        await drive(page, crashed);
    } catch (error) {
        // Where it stopped, for whoever reads the failure.
        if (page !== null) {
            note("page status: " + await page.textContent("#status").catch((e) => "(unread: " + e.message + ")"));
            const picture = path.join(outDir, "page.png");
            if (!fs.existsSync(picture)) {
                await page.screenshot({ path: picture, fullPage: true }).catch(() => {});
            }
        }
        throw error;
    } finally {
        fs.writeFileSync(path.join(outDir, "requests.txt"), requests.join("\n") + "\n");
        fs.writeFileSync(path.join(outDir, "problems.txt"), problems.join("\n") + "\n");
        if (context !== null) {
            await context.close();
        }
        fs.rmSync(profile, { recursive: true, force: true });
    }
}

main().catch((error) => {
    process.stderr.write("drive_page.js: " + (error.stack || error) + "\n");
    process.exit(1);
});
