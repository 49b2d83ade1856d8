#include "tests/emu/run_support.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>

const MzExecutable& ClockExe() {
    static const char* const path = std::getenv("CLOCK_EXE") ? std::getenv("CLOCK_EXE") : CLOCK_EXE_PATH;
    static std::string why;
    static const std::optional<MzExecutable> exe = MzExecutable::Read(path, &why);
    if (!exe) throw std::runtime_error(std::string(path) + ": " + why);
    return *exe;
}

uint64_t TickCountingSecond(uint64_t k, unsigned seed) {
    static constexpr unsigned EndsOfSeconds[5] = {18, 36, 54, 72, 91};
    return 91 * ((k - 1) / 5) + EndsOfSeconds[(k - 1) % 5] - seed;
}

unsigned SeedFromHundredths(unsigned hundredths) {
    // Nearest multiple of 18 hundredths, halves up: the boundaries are 9, 27, 45, ...
    unsigned seed = 0;
    for (unsigned boundary = 9; boundary <= hundredths; boundary += 18) ++seed;
    return seed;
}

std::string TimeText(unsigned hours, unsigned minutes, unsigned seconds, uint64_t plusSeconds) {
    const uint64_t total = (uint64_t(hours) * 3600 + minutes * 60u + seconds + plusSeconds) % 86400;
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", unsigned(total / 3600), unsigned(total / 60 % 60),
                  unsigned(total % 60));
    return text;
}

InterruptedPrograms::InterruptedPrograms(unsigned count) {
    for (unsigned i = 0; i < count; ++i) states_.push_back(EmulatedPc::ArbitraryProgram(0x5EED0000u + i));
}

ByteRange ClockCells(uint8_t column, uint8_t row) {
    const uint32_t first = 0xB8000 + (uint32_t(row) * 80 + column) * 2;
    return {first, first + 16};
}
