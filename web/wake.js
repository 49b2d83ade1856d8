// DOSBox-X does not catch up on time during which its thread stood still
// (a tab the browser froze or put to sleep, a machine suspended), and CLOCK
// asks DOS for the time only when it starts: it would show that much too
// little for good. So DOS is booted again, which runs CLOCK 73 1 1 afresh
// with the right time; what the visitor had in it is lost, and the status
// line says so.

// The page's clock may be off by up to 2 s.
const STILL_LIMIT_MS = 1500;

export function bootAgainAfterSleep(supervisor) {
    supervisor.onStill = (ms) => {
        if (ms < STILL_LIMIT_MS || supervisor.page.state === "failed") {
            return;
        }
        const seconds = Math.round(ms / 1000);
        console.warn("DOS stood still for " + ms + " ms: booting it again");
        supervisor.boot("The page slept for " + seconds + " s and DOS's clock stopped with it: "
                        + "starting DOS again so that CLOCK shows the right time…",
                        "DOS was started again after the page slept for " + seconds + " s, so that CLOCK "
                        + "shows the right time; what was typed there before is gone.");
    };
}
