#pragma once
#include "tests/emu/emulated_pc.h"

// The emulator is an 80386; these make it behave, as far as a program can
// tell in its first instructions, like the processors before it.
enum class Processor { I8086, I80286 };

// From the next run on: the FLAGS word that pushf stores has bits 12-15 as
// that processor gives them (all ones on an 8086, 8088 or 80186, all zeros
// in real mode on an 80286), and any instruction it lacks stops execution
// with a fault that names it.
void Imitate(EmulatedPc& pc, Processor processor);
