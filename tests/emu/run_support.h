#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/emu/emulated_pc.h"
#include "tests/emu/mz_executable.h"
#include "tests/tables/tick_model.h"

// The program under test: CLOCK_EXE in the environment names another build.
const MzExecutable& ClockExe();

// The PC as it stands when the command is typed: a screen of dots in
// BackgroundAttribute, the cursor on a "_" in AttributeUnderCursor, and the
// time of day 12:34:56.00, whose hundredths seed the tick count with 0.
constexpr uint8_t BackgroundAttribute = 0x07;
// Blink set under the cursor: everything the program writes must have it cleared.
constexpr uint8_t AttributeUnderCursor = 0x9E, WrittenAttribute = 0x1E;
constexpr uint8_t TypedColumn = 10, TypedRow = 5;  // the cursor, 0-based
struct Machine {
    VideoAdapter Adapter = VideoAdapter::Vga;
    uint8_t Mode = 3;
    uint8_t Rows = 0;  // what the VGA reports; 0 leaves the mode's own
    uint8_t CursorColumn = TypedColumn, CursorRow = TypedRow;
};
std::unique_ptr<EmulatedPc> Booted(const Machine& m = {});

// 40:6C and its overflow flag: the old handler's to change.
extern const ByteRange BiosTickCount;
// The interrupted program's stack below its stack pointer, which a tick may use.
extern const ByteRange InterruptedStack;

// Loads CLOCK.EXE with this command tail as DOS would and runs it to its
// end; throws when it cannot be loaded.
RunReport Start(EmulatedPc& pc, const std::string& tail, bool dirtyEntry = false,
                uint16_t prefixSegment = EmulatedPc::PrefixSegment);

// The attribute bytes of a run of cells on the screen.
std::string Attributes(const SimPc& sim, uint8_t column, uint8_t row, uint8_t length);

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
