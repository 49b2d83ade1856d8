// Tells a dead boot from a slow one by the emulated PC's own progress, as
// the emulator's beats report it (emulator-clock.js): its BIOS tick count,
// which a slow phone or a frozen tab only delays and only an emulator that
// has stopped stands still, and the PC's own time, which a boot that hangs
// inside DOS spends without reaching the prompt (a PC running fast to catch
// up on a stall boots as fast). Time counts only while this page itself
// runs: a stall of the page (a frozen tab) counts as one look.

const LOOK_MS = 250;
const TICKS_PER_DAY = 0x1800b0;
const MS_PER_TICK = 65536 / 1193182 * 1000;
// The emulator's files come over the network, which may be slow.
const LOAD_MS = 60000;
// Once its worker runs, the emulator sets up the PC within half a second
// on a desktop, and so within 3 s on a phone 6 times slower.
const PC_START_MS = 10000;
// The PC's clock ticks 18 times a second.
const PC_STILL_MS = 5000;
// A boot takes under 2 s of the PC's own time, however fast the device:
// DOSBox-X runs the PC at a fixed number of cycles to its millisecond.
const BOOT_PC_MS = 30000;
// More than this of the PC's time in one beat is the BIOS taking the time
// of day, or DOS's TIME: not time that the PC ran. It runs at most 30 times
// as fast as the time, and beats come twice a second.
const PC_STEP_LIMIT_MS = 20000;

export class BootWatch {
    // loaded() tells whether the emulator's worker runs yet; dead(why) is
    // called once, when the boot will never reach the prompt.
    constructor(loaded, dead) {
        this.loaded = loaded;
        this.dead = dead;
        this.ranMs = 0;
        this.lastLook = performance.now();
        this.loadedAt = null;
        this.last = null;
        this.advancedAt = null;
        this.pcMs = 0;
        this.timer = setInterval(() => this.look(), LOOK_MS);
    }

    stop() {
        clearInterval(this.timer);
    }

    fail(why) {
        this.stop();
        this.dead(why);
    }

    beat({ pcTicks }) {
        if (pcTicks === null || pcTicks === undefined) {
            return;
        }
        const last = this.last;
        this.last = pcTicks;
        if (last === null || pcTicks !== last) {
            this.advancedAt = this.ranMs;
        }
        if (last !== null) {
            const ranMs = ((pcTicks - last + TICKS_PER_DAY) % TICKS_PER_DAY) * MS_PER_TICK;
            if (ranMs <= PC_STEP_LIMIT_MS) {
                this.pcMs += ranMs;
            }
        }
    }

    look() {
        const now = performance.now();
        this.ranMs += Math.min(now - this.lastLook, 2 * LOOK_MS);
        this.lastLook = now;
        if (this.loadedAt === null) {
            if (this.loaded()) {
                this.loadedAt = this.ranMs;
            } else if (this.ranMs > LOAD_MS) {
                this.fail("the emulator did not load within " + LOAD_MS / 1000 + " s");
            }
        } else if (this.advancedAt === null) {
            if (this.ranMs - this.loadedAt > PC_START_MS) {
                this.fail("the emulated PC did not start within " + PC_START_MS / 1000 + " s");
            }
        } else if (this.ranMs - this.advancedAt > PC_STILL_MS) {
            this.fail("the emulated PC stood still for " + PC_STILL_MS / 1000 + " s");
        } else if (this.pcMs > BOOT_PC_MS) {
            this.fail("no prompt after " + BOOT_PC_MS / 1000 + " s of the emulated PC's own time");
        }
    }
}
