#pragma once
#include "tests/simulated_pc/sim_pc.h"

// The simulated PC that the sim platform layer talks to.
SimPc& CurrentPc();  // throws std::logic_error when none is set
void SetCurrentPc(SimPc* pc);

// A software interrupt on the current PC, register for register as the DOS
// build makes it; gives the registers as the service left them.
SimRegisters CallInterrupt(uint8_t vector, SimRegisters r);
SimRegisters RegistersWithAx(uint16_t ax);
