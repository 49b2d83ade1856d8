// DOS's date, the visitor's. DOSBox-X's BIOS takes the time of day from the
// browser but leaves DOS at 07/24/1998: START.BAT is given a DATE command
// of today's local date. From there the date moves on at midnight by DOS's
// own time, while it runs and while it catches up after a sleep alike:
// DOSBox-X's DOS does not, and START.BAT runs MIDNIGHT.COM (midnight.asm),
// which does.

// A boot begun this close before midnight would set the day that is
// ending, with its PC already past midnight: it waits for the new day.
const MIDNIGHT_MARGIN_MS = 5000;

function msToMidnight(now) {
    const midnight = new Date(now);
    midnight.setHours(24, 0, 0, 0);
    return midnight - now;
}

export async function clearOfMidnight() {
    const left = msToMidnight(new Date());
    if (left < MIDNIGHT_MARGIN_MS) {
        await new Promise((resolve) => setTimeout(resolve, left + 50));
    }
}

// MM/DD/YYYY, as DOS's DATE takes it in the United States' format, which
// the page's DOS keeps.
export function dateCommand(now = new Date()) {
    const two = (n) => String(n).padStart(2, "0");
    return "date " + two(now.getMonth() + 1) + "/" + two(now.getDate()) + "/" + now.getFullYear();
}

// The batch file's first line (@echo off) stays first, so that the DATE
// command is not shown.
export function withDate(batch, now = new Date()) {
    const text = new TextDecoder("ascii").decode(batch);
    const end = text.indexOf("\n") + 1;
    return new TextEncoder().encode(text.slice(0, end) + dateCommand(now) + "\r\n" + text.slice(end));
}
