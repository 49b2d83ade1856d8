// Installs CLOCK.EXE on the emulated CPU, delivers a few hundred ticks and
// prints the figures the clock is held to. Instruction counts are exact:
// only instructions inside the load image count, so the BIOS services the
// host serves and the previous timer handler are left out.
#include <algorithm>
#include <cstdio>
#include <string>

#include "tests/emu/emulated_pc.h"

namespace {

constexpr int Ticks = 6 * 91;

int Fail(const std::string& why) {
    std::fprintf(stderr, "benchmark: %s\n", why.c_str());
    return 2;
}

void Figure(const char* name, double value, const char* format, double target) {
    char shown[32];
    std::snprintf(shown, sizeof shown, format, value);
    std::printf("%-48s %8s   target <= %-5.0f %s\n", name, shown, target, value <= target ? "OK" : "OVER");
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
    pc.Sim().SetVideoMode(3);
    pc.Sim().SetCursor(0, 0, 5);
    pc.Sim().SetTime(23, 59, 50, 0);
    if (!pc.Load(*exe, " 73 1 1", &why)) return Fail(why);
    const RunReport run = pc.Run();
    if (!run.Ended) return Fail("installation: " + run.Fault);
    if (run.End.How != ProgramEnd::Kind::StayedResident) return Fail("CLOCK 73 1 1 did not stay resident");

    uint64_t idleMax = 0, idleSum = 0, drawMax = 0;
    int idleTicks = 0, drawTicks = 0;
    uint32_t stackMax = 0, writtenMax = 0;
    pc.Sim().SetCursor(0, 42, 17);
    for (int n = 1; n <= Ticks; ++n) {
        const TickReport tick = pc.DeliverTick(EmulatedPc::ArbitraryProgram(uint32_t(n)));
        if (!tick.Returned) return Fail("tick " + std::to_string(n) + ": " + tick.Fault);
        const std::string damage = DescribeDifference(tick.Before, tick.After);
        if (!damage.empty()) return Fail("tick " + std::to_string(n) + ": " + damage);
        if (tick.Drew()) {
            ++drawTicks;
            drawMax = std::max(drawMax, tick.OurInstructions);
        } else {
            ++idleTicks;
            idleSum += tick.OurInstructions;
            idleMax = std::max(idleMax, tick.OurInstructions);
        }
        stackMax = std::max(stackMax, tick.StackBytesUsed);
        writtenMax = std::max(writtenMax, tick.StackBytesWritten);
    }
    if (idleTicks == 0 || drawTicks == 0) return Fail("no drawing ticks, or nothing but");

    std::printf("CLOCK.EXE 73 1 1 on the emulated CPU, %d ticks (%d drawing)\n", Ticks, drawTicks);
    Figure("instructions, tick without drawing (max)", double(idleMax), "%.0f", 50);
    Figure("instructions, tick without drawing (mean)", double(idleSum) / idleTicks, "%.1f", 50);
    Figure("instructions, drawing tick (max)", double(drawMax), "%.0f", 500);
    // From the interrupted SP, the processor's frame included, down to the
    // lowest SP our code or the handler it calls started with.
    Figure("interrupted program's stack bytes per tick (max)", double(stackMax), "%.0f", 64);
    std::printf("%-48s %8u   (a pattern below SP, changed bytes; the old handler's own push included)\n",
                "  cross-check: deepest byte written", unsigned(writtenMax));
    Figure("resident size, bytes (paragraphs kept x 16)", double(run.End.ParagraphsKept) * 16, "%.0f", 6144);
    std::printf("%-48s %8u\n", "CLOCK.EXE file size, bytes", unsigned(exe->FileBytes));
    return 0;
}
