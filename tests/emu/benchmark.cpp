// Installs CLOCK.EXE on the emulated CPU, delivers a few hundred ticks and
// prints the figures the clock is held to. Instruction counts are exact:
// only instructions inside the load image count, so the BIOS services the
// host serves and the previous timer handler are left out.
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "tests/emu/emulated_pc.h"
#include "tests/emu/run_support.h"

namespace {

constexpr int Ticks = 6 * 91;
// Hundredths 0 seed the tick count with 0.
constexpr unsigned Seed = 0;

int Fail(const std::string& why) {
    std::fprintf(stderr, "benchmark: %s\n", why.c_str());
    return 2;
}

void Figure(const char* name, double value, const char* format, double target) {
    char shown[32];
    std::snprintf(shown, sizeof shown, format, value);
    std::printf("%-56s %8s   target <= %-5.0f %s\n", name, shown, target, value <= target ? "OK" : "OVER");
}

// CLOCK 73 1 1 installed at this time of day; empty when it went wrong.
std::string Install(EmulatedPc& pc, const MzExecutable& exe, uint8_t seconds, RunReport& run) {
    std::string why;
    pc.Sim().SetVideoMode(3);
    pc.Sim().SetCursor(0, 0, 5);
    pc.Sim().SetTime(23, 59, seconds, 0);
    if (!pc.Load(exe, " 73 1 1", &why)) return why;
    run = pc.Run();
    if (!run.Ended) return "installation: " + run.Fault;
    if (run.End.How != ProgramEnd::Kind::StayedResident) return "CLOCK 73 1 1 did not stay resident";
    pc.Sim().SetCursor(0, 42, 17);
    return {};
}

std::string Damage(int n, const TickReport& tick) {
    if (!tick.Returned) return "tick " + std::to_string(n) + ": " + tick.Fault;
    const std::string damage = DescribeDifference(tick.Before, tick.After);
    return damage.empty() ? damage : "tick " + std::to_string(n) + ": " + damage;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return Fail("usage: clock_benchmark CLOCK.EXE");
    std::string why;
    const auto exe = MzExecutable::Read(argv[1], &why);
    if (!exe) return Fail(why);

    // Column 73 wraps the cursor at the right edge, the costliest place; a
    // drawing every counted second gives some thirty drawing ticks.
    EmulatedPc pc;
    RunReport run;
    why = Install(pc, *exe, 50, run);
    if (!why.empty()) return Fail(why);

    std::set<uint64_t> secondTicks;
    for (uint64_t k = 1; TickCountingSecond(k, Seed) <= Ticks; ++k) secondTicks.insert(TickCountingSecond(k, Seed));

    uint64_t idleMax = 0, idleSum = 0, secondMax = 0, drawMax = 0;
    int idleTicks = 0, drawTicks = 0;
    unsigned drawBiosCallsMax = 0;
    uint32_t stackMax = 0, writtenMax = 0;
    for (int n = 1; n <= Ticks; ++n) {
        const TickReport tick = pc.DeliverTick(EmulatedPc::ArbitraryProgram(uint32_t(n)));
        why = Damage(n, tick);
        if (!why.empty()) return Fail(why);
        if (tick.Drew()) {
            ++drawTicks;
            drawMax = std::max(drawMax, tick.OurInstructions);
            drawBiosCallsMax = std::max(drawBiosCallsMax, tick.Count(TraceEvent::Kind::VideoCall));
        } else if (secondTicks.count(uint64_t(n))) {
            secondMax = std::max(secondMax, tick.OurInstructions);
        } else {
            ++idleTicks;
            idleSum += tick.OurInstructions;
            idleMax = std::max(idleMax, tick.OurInstructions);
        }
        stackMax = std::max(stackMax, tick.StackBytesUsed);
        writtenMax = std::max(writtenMax, tick.StackBytesWritten);
    }
    if (idleTicks == 0 || drawTicks == 0) return Fail("no drawing ticks, or nothing but");

    // The dearest tick that does not draw carries a second into minutes and
    // hours. Installed at 23:59:(60 - k), the k-th counted second does, so
    // each of the five tick counts that end a second takes its turn.
    for (unsigned k = 1; k <= 5; ++k) {
        EmulatedPc carrying;
        RunReport carryingRun;
        why = Install(carrying, *exe, uint8_t(60 - k), carryingRun);
        if (!why.empty()) return Fail(why);
        const uint64_t carry = TickCountingSecond(k, Seed);
        // One tick more draws what the carry made.
        for (uint64_t n = 1; n <= carry + 1; ++n) {
            const TickReport tick = carrying.DeliverTick(EmulatedPc::ArbitraryProgram(uint32_t(n)));
            why = Damage(int(n), tick);
            if (!why.empty()) return Fail(why);
            if (n == carry) secondMax = std::max(secondMax, tick.OurInstructions);
        }
        if (carrying.Sim().TextAt(72, 0, 8) != "00:00:00") return Fail("no carry at midnight");
    }

    std::printf("CLOCK.EXE 73 1 1 on the emulated CPU, %d ticks (%d drawing), and five carries at midnight\n",
                Ticks, drawTicks);
    Figure("instructions, tick without drawing or second (max)", double(idleMax), "%.0f", 43);
    Figure("instructions, tick without drawing or second (mean)", double(idleSum) / idleTicks, "%.1f", 43);
    Figure("instructions, tick counting a second, no drawing (max)", double(secondMax), "%.0f", 58);
    Figure("instructions, drawing tick (max)", double(drawMax), "%.0f", 461);
    Figure("video BIOS calls, drawing tick (max)", double(drawBiosCallsMax), "%.0f", 7);
    // From the interrupted SP, the processor's frame included, down to the
    // lowest SP our code or the handler it calls started with.
    Figure("interrupted program's stack bytes per tick (max)", double(stackMax), "%.0f", 16);
    std::printf("%-56s %8u   (a pattern below SP, changed bytes; the old handler's own push included)\n",
                "  cross-check: deepest byte written", unsigned(writtenMax));
    Figure("resident size, bytes (paragraphs kept x 16)", double(run.End.ParagraphsKept) * 16, "%.0f", 6224);
    std::printf("%-56s %8u\n", "CLOCK.EXE file size, bytes", unsigned(exe->FileBytes));
    return 0;
}
