/*
 * Sets up the runs the tests share: it loads the program once, builds a PC with a known screen and
 * clock, and starts the program on it. Failures to read or load are thrown as exceptions. The rest
 * gives the expected values and memory ranges that results are compared with.
 */
#include "tests/emu/run_support.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>

const MzExecutable& ClockExe() {
    static const char* const path = std::getenv("CLOCK_EXE") ? std::getenv("CLOCK_EXE") : CLOCK_EXE_PATH;
    // Must be declared before exe, whose initialisation writes to it. Both last, so after a failed
    // read each later call throws the same reason without reading again.
    static std::string why;
    static const std::optional<MzExecutable> exe = MzExecutable::Read(path, &why);
    if (!exe) throw std::runtime_error(std::string(path) + ": " + why);
    return *exe;
}

std::unique_ptr<EmulatedPc> Booted(const Machine& m) {
    auto pc = std::make_unique<EmulatedPc>(m.Adapter);
    SimPc& sim = pc->Sim();
    sim.SetVideoMode(m.Mode);
    if (m.Rows != 0) sim.SetRows(m.Rows);
    // The fill covers the whole screen, so the character under the cursor has to be put down after
    // it.
    sim.FillScreen('.', BackgroundAttribute);
    sim.PutText(m.CursorColumn, m.CursorRow, "_", AttributeUnderCursor);
    sim.SetCursor(0, m.CursorColumn, m.CursorRow);
    sim.SetTime(12, 34, 56, 0);
    return pc;
}

RunReport Start(EmulatedPc& pc, const std::string& tail, bool dirtyEntry, uint16_t prefixSegment) {
    std::string why;
    if (!pc.Load(ClockExe(), tail, &why, dirtyEntry, prefixSegment))
        throw std::runtime_error("cannot load CLOCK.EXE: " + why);
    return pc.Run();
}

std::string Attributes(const SimPc& sim, uint8_t column, uint8_t row, uint8_t length) {
    std::string text;
    for (uint8_t i = 0; i < length; ++i) text += char(sim.AttributeAt(uint8_t(column + i), row));
    return text;
}

// The end is exclusive: four count bytes from 0x46C, then the flag at 0x470.
const ByteRange BiosTickCount{0x46C, 0x471};
const ByteRange InterruptedStack{uint32_t(EmulatedPc::InterruptedSs) * 16 + EmulatedPc::InterruptedSp -
                                     EmulatedPc::InterruptedStackBytes,
                                 uint32_t(EmulatedPc::InterruptedSs) * 16 + EmulatedPc::InterruptedSp};

std::string TimeText(unsigned hours, unsigned minutes, unsigned seconds, uint64_t plusSeconds) {
    // Wraps at midnight: 23:59:59 plus 2 seconds is 86401, which leaves 1 and gives 00:00:01.
    const uint64_t total = (uint64_t(hours) * 3600 + minutes * 60u + seconds + plusSeconds) % 86400;
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", unsigned(total / 3600), unsigned(total / 60 % 60),
                  unsigned(total % 60));
    return text;
}

// The count must be at least 1, as Next divides by the number of states. Each state has its own
// fixed seed, so runs repeat exactly.
InterruptedPrograms::InterruptedPrograms(unsigned count) {
    for (unsigned i = 0; i < count; ++i) states_.push_back(EmulatedPc::ArbitraryProgram(0x5EED0000u + i));
}

ByteRange ClockCells(uint8_t column, uint8_t row) {
    // Two bytes a cell: column 9, row 2 is cell 169, so the range starts at 0xB8152.
    const uint32_t first = 0xB8000 + (uint32_t(row) * 80 + column) * 2;
    return {first, first + 16};
}
