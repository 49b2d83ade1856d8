#pragma once
#include "platform/sim/sim_pc.h"

// The simulated PC that the sim platform layer talks to.
SimPc& CurrentPc();  // throws std::logic_error when none is set
void SetCurrentPc(SimPc* pc);
