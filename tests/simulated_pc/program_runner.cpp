/*
 * Resets the clock's globals, so no earlier run shows through, then runs the installer and returns
 * the end DOS recorded.
 */
#include "tests/simulated_pc/program_runner.h"

#include "clock/clock_state.h"
#include "clock/screen.h"
#include "installer/installer.h"
#include "tests/simulated_pc/current_pc.h"
#include "tests/simulated_pc/program_ended.h"

ProgramEnd RunProgram(SimPc& pc) {
    SetCurrentPc(&pc);
    Clock = ClockState{};
    Screen = ScreenState{};
    try {
        InstallerMain();
    } catch (const ProgramEnded&) {
    }
    return pc.End();
}
