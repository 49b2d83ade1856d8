// Runs in the page: waits until window.clockPage.ready, read afresh (a
// recovery or Restart replaces it), resolves, or the page gives up, or
// limitMs have passed since the navigation (performance.now() counts from
// it). Gives { reached, ms, boots, state, error }.

"use strict";

// The clock's first drawing comes at most a second (19 ticks) and a tick
// after CLOCK's start, which the start commands made before the prompt.
// A SNAP of this many ticks at the prompt finds it drawn.
const DRAWN_TICKS = 20;

function waitForPrompt(limitMs) {
    return new Promise((resolve) => {
        const outcome = (reached, error) => {
            const page = window.clockPage ?? {};
            resolve({ reached, ms: Math.round(performance.now()), boots: page.boots ?? 1,
                      state: page.state ?? null, error: error ?? null });
        };
        let watched = null;
        const look = () => {
            const ready = window.clockPage?.ready;
            if (ready && ready !== watched) {
                watched = ready;
                ready.then((ci) => {
                    if (typeof ci?.fsWriteFile !== "function" || typeof ci?.sendKeyEvent !== "function") {
                        outcome(false, "clockPage.ready did not give a CommandInterface");
                    } else {
                        outcome(true);
                    }
                }, (error) => {
                    // Only the page giving up rejects the current promise.
                    if (window.clockPage?.ready === ready) {
                        outcome(false, "the page gave up: " + String(error?.message ?? error));
                    }
                });
            }
            if (performance.now() > limitMs) {
                outcome(false, "no prompt within " + limitMs / 1000 + " s of the navigation");
            } else {
                setTimeout(look, 50);
            }
        };
        look();
    });
}

// Until the page has begun to boot (window.clockPage is there): a first
// visit on a host that sends no isolation headers loads itself again under
// its service worker before that (web/site-cache.js), and a script run in
// the page that goes ends with it.
async function settled(session, limitMs) {
    const deadline = Date.now() + limitMs;
    for (;;) {
        try {
            if (await session.evaluate(() => window.clockPage !== undefined)) {
                return;
            }
        } catch (error) {
            if (Date.now() > deadline) {
                throw error;
            }
        }
        if (Date.now() > deadline) {
            throw new Error("the page did not begin to boot DOS within " + limitMs / 1000 + " s");
        }
        await new Promise((resolve) => setTimeout(resolve, 100));
    }
}

// Opens url and waits for DOS's prompt. An error thrown in the page while
// DOS boots means it will not get there: no need to sit out the limit.
async function openAtPrompt(session, url, limitMs) {
    await session.open(url);
    await Promise.race([session.crashed, settled(session, limitMs)]);
    const boot = await Promise.race([session.crashed, session.evaluate(waitForPrompt, limitMs)]);
    if (!boot.reached) {
        throw new Error("DOS did not reach its prompt: " + boot.error);
    }
    return boot;
}

module.exports = { DRAWN_TICKS, openAtPrompt, settled, waitForPrompt };
