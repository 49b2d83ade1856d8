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

// Opens url and waits for DOS's prompt. An error thrown in the page while
// DOS boots means it will not get there: no need to sit out the limit.
async function openAtPrompt(session, url, limitMs) {
    await session.open(url);
    const boot = await Promise.race([session.crashed, session.evaluate(waitForPrompt, limitMs)]);
    if (!boot.reached) {
        throw new Error("DOS did not reach its prompt: " + boot.error);
    }
    return boot;
}

module.exports = { DRAWN_TICKS, openAtPrompt, waitForPrompt };
