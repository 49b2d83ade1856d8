#pragma once
#include "tests/simulated_pc/sim_pc.h"

// Starts the program on this PC as DOS and the start-up code would: every
// variable zeroed, then the installer's main sequence, until it ends through
// DOS. The PC stays current, so timer ticks can be delivered afterwards.
// Build the prefix first (SimPc::BuildPrefix).
ProgramEnd RunProgram(SimPc& pc);
