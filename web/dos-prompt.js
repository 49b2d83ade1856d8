// Tells whether DOS waits at its prompt, so that the page types a command
// only there and never into a program. Three signals, all needed: the
// shell is the program that runs (an internal command such as MORE runs
// as the shell too); the screen's last line that holds anything is a
// prompt such as C:\> (MORE's and PAUSE's lines are not); and the shell
// did not just take a command that prints nothing (COPY CON waits under
// its own command line).

// The 80 x 25 text screen: 9 x 16 pixel cells.
const TEXT_WIDTH_PX = 720;
const TEXT_HEIGHT_PX = 400;
const CELL_WIDTH_PX = 9;
const CELL_HEIGHT_PX = 16;
const COLUMNS = TEXT_WIDTH_PX / CELL_WIDTH_PX;
const ROWS = TEXT_HEIGHT_PX / CELL_HEIGHT_PX;

// DOSBox-X's text font, a row of eight pixels a byte, leftmost the highest
// bit; the ninth column of these is blank.
const COLON = [0, 0, 0, 0, 0, 0, 0x18, 0x18, 0, 0, 0, 0x18, 0x18, 0, 0, 0];
const BACKSLASH = [0, 0, 0, 0, 0x80, 0xc0, 0xe0, 0x70, 0x38, 0x1c, 0x0e, 0x06, 0x02, 0, 0, 0];
const GREATER = [0, 0, 0, 0, 0x60, 0x30, 0x18, 0x0c, 0x06, 0x0c, 0x18, 0x30, 0x60, 0, 0, 0];

// A cell's pixels as bits: set where the pixel differs from the cell's
// top left one, which is background in every character used here.
function cellBits(image, column, row) {
    const { data, width } = image;
    const x0 = column * CELL_WIDTH_PX;
    const y0 = row * CELL_HEIGHT_PX;
    const at = (x, y) => ((y0 + y) * width + x0 + x) * 4;
    const bg = at(0, 0);
    const bits = [];
    for (let y = 0; y < CELL_HEIGHT_PX; y++) {
        let line = 0;
        for (let x = 0; x < CELL_WIDTH_PX; x++) {
            const p = at(x, y);
            const set = data[p] !== data[bg] || data[p + 1] !== data[bg + 1] || data[p + 2] !== data[bg + 2];
            line = (line << 1) | (set ? 1 : 0);
        }
        bits.push(line);
    }
    return bits;
}

function isGlyph(bits, glyph) {
    return bits.every((line, y) => line === glyph[y] << 1);
}

function isBlank(bits) {
    return bits.every((line) => line === 0);
}

// The drive, ":\", a path and ">": the shell's prompt, on the last line of
// the screen that holds anything.
export function promptOnScreen(image) {
    if (image.width !== TEXT_WIDTH_PX || image.height !== TEXT_HEIGHT_PX) {
        return false;
    }
    for (let row = ROWS - 1; row >= 0; row--) {
        const cells = [];
        for (let column = 0; column < COLUMNS; column++) {
            cells.push(cellBits(image, column, row));
        }
        if (cells.every(isBlank)) {
            continue;
        }
        return !isBlank(cells[0]) && isGlyph(cells[1], COLON) && isGlyph(cells[2], BACKSLASH)
            && cells.slice(3).some((bits) => isGlyph(bits, GREATER));
    }
    return false;
}

const PROMPT_LOOK_MS = 150;

// A line the shell echoes as it takes a command: prompt and command.
const COMMAND_LINE = /^[A-Z]:\\[^>]*>\s*\S.*\r?\n$/;

export class DosPrompt {
    constructor(screen) {
        this.screen = screen;
        this.ci = null;
        this.commandRunsQuietly = false;
        this.lineSeen = null;
    }

    setInterface(ci) {
        this.ci = ci;
        this.commandRunsQuietly = false;
        ci.events().onStdout((text) => {
            const lines = text.split(/(?<=\n)/).filter((line) => line !== "");
            if (this.ci !== ci || lines.length === 0) {
                return;
            }
            this.commandRunsQuietly = COMMAND_LINE.test(lines[lines.length - 1]);
            for (const line of lines) {
                this.lineSeen?.(line);
            }
        });
    }

    // Whether the shell echoed this command as taken (its Enter seen)
    // within the time.
    commandTaken(command, timeoutMs) {
        return new Promise((resolve) => {
            const done = (taken) => {
                clearTimeout(timer);
                this.lineSeen = null;
                resolve(taken);
            };
            const timer = setTimeout(() => done(false), timeoutMs);
            this.lineSeen = (line) => {
                if (line.trimEnd().endsWith(">" + command)) {
                    done(true);
                }
            };
        });
    }

    async runningProgram() {
        return this.ci === null ? "" : this.ci.getRunningProgram();
    }

    async atPrompt() {
        if (this.ci === null || this.commandRunsQuietly) {
            return false;
        }
        if ((await this.ci.getRunningProgram()) !== "COMMAND") {
            return false;
        }
        const { width, height } = this.screen;
        return promptOnScreen(this.screen.getContext("2d").getImageData(0, 0, width, height));
    }

    // Whether the prompt came within the time and stayed for two looks in
    // a row: a command line just ended with Enter looks like a prompt until
    // the shell takes it.
    async waitForPrompt(timeoutMs) {
        const deadline = Date.now() + timeoutMs;
        let seen = 0;
        for (;;) {
            seen = (await this.atPrompt()) ? seen + 1 : 0;
            if (seen >= 2) {
                return true;
            }
            if (Date.now() >= deadline) {
                return false;
            }
            await new Promise((resolve) => setTimeout(resolve, PROMPT_LOOK_MS));
        }
    }
}
