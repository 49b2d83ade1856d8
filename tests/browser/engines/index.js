// The one interface the page's drivers use, whatever the browser engine.
//
//   const session = await launch(engine, { executable, proxy, viewport, initScript, touch, scale, freezable })
//
// launches a fresh browser with a fresh profile; every option but
// executable may be left out. proxy is an http://host:port that every
// request of the engine goes through (the test's server, which records them
// all); initScript is source text run in the page before its own scripts;
// touch emulates a phone's touch screen; scale is the device's pixels to a
// CSS pixel (a phone's 3); freezable gives the session freeze(ms)
// and holdAfter (Chromium only). An engine that cannot do what an
// option asks throws, naming it. The session has:
//
//   open(url)              navigates and waits for the load event
//   evaluate(fn, arg)      runs fn(arg) in the page and awaits its promise;
//                          fn must stand alone (it is sent as source text)
//                          and its result must survive JSON
//   type(text)             a key press and release per character, 40 ms apart
//   press(key)             one key, as a code name with modifiers in front:
//                          "Enter", "Shift+Digit4"
//   click(selector)        a mouse click on the element
//   tap(selector)          a touch tap on it (with touch)
//   fill(selector, text)   the field's text replaced as a phone keyboard or
//                          an input method does: input events, no key events
//   resize(viewport)       a new window size, { width, height }
//   screenshot(file)       a PNG of the page
//   requests()             every URL the engine reported, or null where it
//                          reports none (the proxy's record is the judge then)
//   problems()             (a promise of) page errors and console errors,
//                          one line each
//   crashed                a promise that rejects at the first page error,
//                          for engines that report them as they come;
//                          pending forever elsewhere
//   cover()                hides the page as a tab behind another or a
//                          window made small does (Chromium only with
//                          freezable); gives a function that shows it again
//   devtools()             a DevTools (CDP) session, Chromium only
//   freeze(ms)             freezes the page as a browser freezes a hidden tab,
//                          for ms, then shows it again (freezable only)
//   throttle(rate)         runs the page's processor rate times slower, as a
//                          phone's (freezable only)
//   holdAfter(scriptPart, functionName, keep)
//                          stops the page's newest dedicated worker whose
//                          script's address has scriptPart, through its
//                          debugger, as that script's function of that name
//                          returns, until keep() resolves true there; the
//                          page runs on. Gives a function that lets the
//                          worker go on (freezable only)
//   close()
//
// A browser that is missing or does not start makes launch throw an error of
// one line saying so.

"use strict";

const fs = require("fs");
const path = require("path");

const ENGINES = ["chromium", "firefox", "webkit"];

// A bare name is looked up on PATH, as a shell would.
function findExecutable(name) {
    const candidates = name.includes("/")
        ? [name]
        : (process.env.PATH ?? "").split(":").filter(Boolean).map((dir) => path.join(dir, name));
    for (const file of candidates) {
        try {
            fs.accessSync(file, fs.constants.X_OK);
            if (fs.statSync(file).isFile()) {
                return file;
            }
        } catch {
            // not this one
        }
    }
    return null;
}

class EngineError extends Error {}

async function launch(engine, options) {
    if (!ENGINES.includes(engine)) {
        throw new EngineError("no browser engine named " + engine + " (one of " + ENGINES.join(", ") + ")");
    }
    const executable = findExecutable(options.executable);
    if (executable === null) {
        throw new EngineError(engine + ": " + options.executable
                              + " is not installed (tools/install-deps.sh test installs it)");
    }
    try {
        return await require("./" + engine + ".js").launch({ ...options, executable });
    } catch (error) {
        if (error instanceof EngineError) {
            throw error;
        }
        const first = String(error.message ?? error).split("\n")[0];
        throw new EngineError(engine + ": " + executable + " did not start: " + first);
    }
}

function unsupported(engine, what) {
    return new EngineError(engine + " cannot " + what);
}

// How a driver ends on an error: with its one line and status 3 for a
// browser that is missing or did not start, which its judge tells apart.
function exitOnError(driver, error) {
    const engineError = error instanceof EngineError;
    process.stderr.write(driver + ": " + (engineError ? error.message : error.stack || error) + "\n");
    process.exit(engineError ? 3 : 1);
}

module.exports = { ENGINES, EngineError, exitOnError, launch, unsupported };
