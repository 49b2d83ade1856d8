/*
 * Runs the installer on a given simulated PC from fresh globals, taking a thrown ProgramEnded as
 * the normal way out.
 */
#include "platform/sim/program_runner.h"

#include "clock/clock_state.h"
#include "clock/screen.h"
#include "installer/installer.h"
#include "platform/sim/current_pc.h"
#include "platform/sim/program_ended.h"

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
