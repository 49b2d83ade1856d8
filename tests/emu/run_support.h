#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/emu/emulated_pc.h"
#include "tests/emu/mz_executable.h"

// The program under test: CLOCK_EXE in the environment names another build.
const MzExecutable& ClockExe();

// The timer cycle seen from outside: five counted seconds to 91 ticks, at
// the 18th, 36th, 54th, 72nd and 91st tick of each cycle. With the tick
// count seeded s (0 to 6) at installation, the k-th counted second (k >= 1)
// comes on this tick after the hook.
uint64_t TickCountingSecond(uint64_t k, unsigned seed);
// How the installer seeds the tick count from the hundredths DOS reports.
unsigned SeedFromHundredths(unsigned hundredths);
// hh:mm:ss of a time of day plus some seconds, modulo a day.
std::string TimeText(unsigned hours, unsigned minutes, unsigned seconds, uint64_t plusSeconds);

// Interrupted programs in assorted states, to be cycled through: building
// one per tick costs more than the tick.
class InterruptedPrograms {
public:
    explicit InterruptedPrograms(unsigned count = 61);
    const CpuState& Next() { return states_[next_++ % states_.size()]; }

private:
    std::vector<CpuState> states_;
    size_t next_ = 0;
};

// The 8 cells of text memory (character and attribute) at a 0-based place
// of an 80-column colour screen.
ByteRange ClockCells(uint8_t column, uint8_t row);
