// After a sleep (a tab the browser froze or put to sleep, a machine
// suspended) DOS keeps its session: the emulator's worker runs the PC fast
// until the ticks it missed have reached it (emulator-clock.js), and the
// status line says so. What it could not catch up on, it reports lost;
// since CLOCK asks DOS for the time only when it starts, DOS is then booted
// again, which runs CLOCK 73 1 1 afresh with the right time, and the status
// line says that what was typed there is gone.

// The page's clock may be off by up to 2 s: shorter sleeps are caught up on
// without a word, and a loss this small is borne.
const TOLD_MS = 1500;

const seconds = (ms) => Math.round(ms / 1000);

export function keepTimeAfterSleep(supervisor) {
    let emulator = null;
    let lostMs = 0;
    let telling = 0;
    supervisor.onBeat = (from, beat) => {
        if (from !== emulator) {
            emulator = from;
            lostMs = beat.lostMs;
            telling = 0;
        }
        const state = supervisor.page.state;
        if (beat.lostMs - lostMs >= TOLD_MS && state !== "failed") {
            lostMs = beat.lostMs;
            const slept = seconds(beat.sleptMs);
            console.warn("DOS lost " + beat.lostMs + " ms while the page slept: booting it again");
            supervisor.boot("The page slept for " + slept + " s and DOS could not catch up on that time: "
                            + "starting DOS again so that CLOCK shows the right time…",
                            "DOS was started again after the page slept for " + slept + " s, so that CLOCK "
                            + "shows the right time; what was typed there before is gone.");
            return;
        }
        if (state !== "running") {
            return;
        }
        if (beat.owedMs > 0 && beat.sleptMs >= TOLD_MS && telling === 0) {
            telling = beat.sleptMs;
            supervisor.say("The page slept for " + seconds(telling) + " s: DOS is catching up on the time "
                           + "it missed…");
        } else if (beat.owedMs === 0 && telling > 0) {
            supervisor.say("DOS caught up on the " + seconds(telling) + " s that the page slept; "
                           + "what was typed there is kept.");
            telling = 0;
        }
    };
}
