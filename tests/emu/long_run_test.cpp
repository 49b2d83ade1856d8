// Long runs of the real CLOCK.EXE on the emulated CPU: a day and more of
// ticks through midnight, the 16-bit wrap of the seconds since the last
// drawing, and two copies chained on top of each other. Every tick comes on
// top of a program in its own arbitrary state and must give all of it back;
// the drawings are compared with a model of the 91-tick cycle.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "tests/emu/emulated_pc.h"
#include "tests/emu/run_support.h"

namespace {

using Kind = TraceEvent::Kind;

constexpr uint8_t ProgramColumn = 42, ProgramRow = 17;  // the interrupted program's cursor, 0-based
// A tick this often is run with every hook and the whole memory compared.
constexpr uint64_t FullCheckEvery = 4099;
// Enough failures to see a pattern; millions would bury it.
constexpr int FailuresShown = 10;

struct StartTime {
    unsigned Hours, Minutes, Seconds, Hundredths;
};

// What one installed copy should draw, tick by tick: the drawing test comes
// before the counting, so a drawing follows the tick that counted the
// interval's last second and shows that second; with interval 0 the count
// of seconds since the last drawing is 0 again only after 65,536 of them.
class ClockModel {
public:
    ClockModel(StartTime start, uint16_t interval) : start_(start), interval_(interval) {}

    // The clock text the coming tick draws, empty when it draws nothing.
    std::string Next() {
        const uint64_t tick = ++ticks_;
        bool draws;
        if (interval_ == 0)
            draws = counted_ % 65536 == 0;
        else
            draws = counted_ > 0 && counted_ % interval_ == 0 && TickCountingSecond(counted_, Seed()) == tick - 1;
        const std::string shown = draws ? TimeText(start_.Hours, start_.Minutes, start_.Seconds, counted_) : "";
        if (tick == TickCountingSecond(counted_ + 1, Seed())) ++counted_;
        return shown;
    }
    uint64_t Ticks() const { return ticks_; }
    unsigned Seed() const { return SeedFromHundredths(start_.Hundredths); }

private:
    StartTime start_;
    uint16_t interval_;
    uint64_t ticks_ = 0;    // delivered so far
    uint64_t counted_ = 0;  // seconds they counted
};

// Installs a copy with this tail and start time; gives the far address it
// hooked the timer with (segment high).
uint32_t Install(EmulatedPc& pc, const std::string& tail, StartTime start,
                 uint16_t prefixSegment = EmulatedPc::PrefixSegment) {
    pc.Sim().SetTime(uint8_t(start.Hours), uint8_t(start.Minutes), uint8_t(start.Seconds),
                     uint8_t(start.Hundredths));
    const RunReport run = Start(pc, tail, false, prefixSegment);
    if (!run.Ended) throw std::runtime_error("installation of" + tail + ": " + run.Fault);
    if (run.End.How != ProgramEnd::Kind::StayedResident || run.End.ExitCode != 0 ||
        run.End.ParagraphsKept != pc.BlockParagraphs())
        throw std::runtime_error("CLOCK" + tail + " did not stay resident with its whole block");
    return pc.Sim().Vector(0x08);
}

bool Within(uint32_t address, const ByteRange& range) { return address >= range.Begin && address < range.End; }

// Runs ticks with the cheap checks on each and the full ones on a sample;
// the caller judges each tick's report. Stops at the first tick that does
// not come back, and after FailuresShown judged failures.
class LongRun {
public:
    LongRun(EmulatedPc& pc, std::vector<ByteRange> mayChange) : pc_(pc), mayChange_(std::move(mayChange)) {
        mayChange_.push_back(InterruptedStack);
        mayChange_.push_back(BiosTickCount);
        pc_.Sim().SetCursor(0, ProgramColumn, ProgramRow);
        Lean(true);
    }
    ~LongRun() { Lean(false); }

    // False when the run must stop.
    bool Tick(uint64_t n, TickReport& tick) {
        const bool full = n % FullCheckEvery == 1;
        if (full) Lean(false);
        tick = pc_.DeliverTick(programs_.Next());
        if (full) Lean(true);
        if (!tick.Returned) {
            ADD_FAILURE() << "tick " << n << ": " << tick.Fault;
            return false;
        }
        if (!(tick.Before == tick.After)) Fail(n, "registers: " + DescribeDifference(tick.Before, tick.After));
        if (tick.Count(Kind::OldHandlerEntry) != 1 || tick.Count(Kind::Acknowledgement) != 1 ||
            tick.Count(Kind::DosCall) != 0)
            Fail(n, "not chained exactly once to the BIOS handler, or DOS called");
        if (pc_.Sim().CursorColumn() != ProgramColumn || pc_.Sim().CursorRow() != ProgramRow)
            Fail(n, "the interrupted program's cursor was not put back");
        if (full) {
            ++fullChecks_;
            const std::string outside = Describe(Outside(tick.Changed, mayChange_));
            if (!outside.empty()) Fail(n, "memory changed outside the blocks, the clocks and the stack: " + outside);
            if (tick.OurInstructions == 0) Fail(n, "no instruction of ours counted on a full check");
        }
        if (n % 4096 == 0) pc_.Sim().ClearEvents();
        return failures_ < FailuresShown;
    }

    void Fail(uint64_t n, const std::string& what) {
        if (failures_++ < FailuresShown) ADD_FAILURE() << "tick " << n << ": " << what;
    }
    uint64_t FullChecks() const { return fullChecks_; }

private:
    void Lean(bool on) {
        pc_.WatchEveryInstruction(!on);
        pc_.DiffMemory(!on);
    }

    EmulatedPc& pc_;
    std::vector<ByteRange> mayChange_;
    InterruptedPrograms programs_;
    int failures_ = 0;
    uint64_t fullChecks_ = 0;
};

TEST(LongRun, TwentySixCountedHoursThroughTwoMidnightsDrawEverySecond) {
    const StartTime start{22, 0, 0, 45};  // seeds the tick count 3
    constexpr uint8_t Column = 60, Row = 1;  // 0-based, from "61 2"
    auto pc = Booted();
    Install(*pc, " 61 2 1", start);
    ClockModel model(start, 1);
    ASSERT_EQ(model.Seed(), 3u);

    // Up to the drawing of the second after the second midnight.
    const uint64_t ticks = TickCountingSecond(26 * 3600 + 1, model.Seed()) + 1;
    LongRun run(*pc, {pc->Block(), ClockCells(Column, Row)});
    uint64_t drawings = 0, midnights = 0;
    TickReport tick;
    for (uint64_t n = 1; n <= ticks; ++n) {
        const std::string want = model.Next();
        if (!run.Tick(n, tick)) break;
        if (tick.Drew() != !want.empty()) {
            run.Fail(n, want.empty() ? "drew, but no counted second ended on the tick before"
                                     : "drew nothing, expected " + want);
            continue;
        }
        if (want.empty()) continue;
        ++drawings;
        midnights += want == "00:00:00";
        const std::string shown = pc->Sim().TextAt(Column, Row, 8);
        if (shown != want) run.Fail(n, "shows " + shown + ", expected " + want);
        if (Attributes(pc->Sim(), Column, Row, 8) != std::string(8, char(WrittenAttribute)))
            run.Fail(n, "drawn in another attribute");
    }
    EXPECT_EQ(drawings, 26u * 3600 + 1);
    EXPECT_EQ(midnights, 2u);
    EXPECT_GT(run.FullChecks(), 400u);
    std::printf("%llu ticks, %llu drawings, %llu ticks fully checked\n", (unsigned long long)ticks,
                (unsigned long long)drawings, (unsigned long long)run.FullChecks());
}

TEST(LongRun, IntervalZeroDrawsAgainWhenTheSecondsSinceTheLastDrawingWrap) {
    const StartTime start{12, 34, 56, 99};  // seeds the tick count 6: the first second is counted on tick 12
    constexpr uint8_t Column = 0, Row = 23;
    auto pc = Booted();
    Install(*pc, " 1 24 0", start);
    ClockModel model(start, 0);

    const uint64_t firstSecond = TickCountingSecond(1, model.Seed());
    const uint64_t wrap = TickCountingSecond(65536, model.Seed()), afterWrap = TickCountingSecond(65537, model.Seed());
    ASSERT_EQ(firstSecond, 12u);
    // The drawings come back on the tick after the wrapping second and last
    // up to the tick that counts the next; then a long quiet again.
    const uint64_t ticks = afterWrap + 200;
    LongRun run(*pc, {pc->Block(), ClockCells(Column, Row)});
    std::vector<uint64_t> drawn;
    TickReport tick;
    for (uint64_t n = 1; n <= ticks; ++n) {
        const std::string want = model.Next();
        if (!run.Tick(n, tick)) break;
        if (tick.Drew() != !want.empty()) {
            run.Fail(n, want.empty() ? "drew" : "drew nothing, expected " + want);
            continue;
        }
        if (want.empty()) continue;
        drawn.push_back(n);
        const std::string shown = pc->Sim().TextAt(Column, Row, 8);
        if (shown != want) run.Fail(n, "shows " + shown + ", expected " + want);
    }
    std::vector<uint64_t> expected;
    for (uint64_t n = 1; n <= firstSecond; ++n) expected.push_back(n);
    for (uint64_t n = wrap + 1; n <= afterWrap; ++n) expected.push_back(n);
    EXPECT_EQ(drawn, expected);
    // The model agrees with the figures a person can check: 12 drawings of
    // the start time, then 18 of it advanced by 65,536 s (18 h 12 min 16 s).
    EXPECT_EQ(expected.size(), 12u + 18u);
    EXPECT_EQ(pc->Sim().TextAt(Column, Row, 8), "06:47:12");
    std::printf("%llu ticks, drawings on ticks 1-%llu and %llu-%llu\n", (unsigned long long)ticks,
                (unsigned long long)firstSecond, (unsigned long long)(wrap + 1), (unsigned long long)afterWrap);
}

TEST(LongRun, TwoCopiesChainSecondFirstThenTheBiosEachDrawingAtItsOwnPlaceAndInterval) {
    const StartTime firstStart{11, 59, 50, 0}, secondStart{12, 0, 7, 50};
    constexpr uint8_t FirstColumn = 4, FirstRow = 1, SecondColumn = 65, SecondRow = 23;  // 0-based
    constexpr uint16_t SecondPrefix = 0x2000;
    auto pc = Booted();
    const uint32_t firstEntry = Install(*pc, " 5 2 3", firstStart);
    const ByteRange firstBlock = pc->Block();
    ClockModel first(firstStart, 3), second(secondStart, 7);

    // The first copy runs alone for a while before the second is installed.
    pc->Sim().SetCursor(0, ProgramColumn, ProgramRow);
    InterruptedPrograms alone;
    for (int n = 1; n <= 100; ++n) {
        const std::string want = first.Next();
        const TickReport tick = pc->DeliverTick(alone.Next());
        ASSERT_TRUE(tick.Returned) << tick.Fault;
        ASSERT_EQ(tick.Drew(), !want.empty()) << "tick " << n;
        if (!want.empty()) {
            ASSERT_EQ(pc->Sim().TextAt(FirstColumn, FirstRow, 8), want);
        }
    }

    ASSERT_GE(uint32_t(SecondPrefix) * 16, firstBlock.End);
    const uint32_t secondEntry = Install(*pc, " 66 24 7", secondStart, SecondPrefix);
    const ByteRange secondBlock = pc->Block();
    ASSERT_NE(secondEntry, firstEntry);
    ASSERT_EQ(secondEntry >> 16, uint32_t(SecondPrefix) + 0x10);
    const uint32_t firstLinear = (firstEntry >> 16) * 16 + uint16_t(firstEntry);
    const uint32_t secondLinear = (secondEntry >> 16) * 16 + uint16_t(secondEntry);
    pc->WatchEntry(uint16_t(firstEntry >> 16), uint16_t(firstEntry));
    pc->WatchEntry(uint16_t(secondEntry >> 16), uint16_t(secondEntry));

    const ByteRange firstCells = ClockCells(FirstColumn, FirstRow), secondCells = ClockCells(SecondColumn, SecondRow);
    const uint64_t ticks = TickCountingSecond(2 * 3600, second.Seed()) + 1;  // two counted hours of the second copy
    LongRun run(*pc, {firstBlock, secondBlock, firstCells, secondCells});
    uint64_t firstDrawings = 0, secondDrawings = 0;
    TickReport tick;
    for (uint64_t n = 1; n <= ticks; ++n) {
        const std::string wantFirst = first.Next(), wantSecond = second.Next();
        if (!run.Tick(n, tick)) break;

        // The order in which the tick went through the chain.
        enum { BeforeSecond, InSecond, InFirst, InBios } phase = BeforeSecond;
        bool drewFirst = false, drewSecond = false, inOrder = true;
        for (const TraceEvent& e : tick.Trace) {
            switch (e.What) {
            case Kind::WatchedEntry:
                if (e.Address == secondLinear && phase == BeforeSecond)
                    phase = InSecond;
                else if (e.Address == firstLinear && phase == InSecond)
                    phase = InFirst;
                else
                    inOrder = false;
                break;
            case Kind::OldHandlerEntry:
                inOrder = inOrder && phase == InFirst;
                phase = InBios;
                break;
            case Kind::TextWrite:
                if (Within(e.Address, secondCells) && phase == InSecond)
                    drewSecond = true;
                else if (Within(e.Address, firstCells) && phase == InFirst)
                    drewFirst = true;
                else
                    inOrder = false;
                break;
            case Kind::VideoCall:
                inOrder = inOrder && (phase == InSecond || phase == InFirst);
                break;
            default:
                break;
            }
        }
        if (!inOrder || phase != InBios)
            run.Fail(n, "not second copy, then first (each drawing only its own clock), then the BIOS handler");
        if (drewFirst != !wantFirst.empty()) run.Fail(n, "first copy: drew " + std::to_string(drewFirst));
        if (drewSecond != !wantSecond.empty()) run.Fail(n, "second copy: drew " + std::to_string(drewSecond));
        if (drewFirst) {
            ++firstDrawings;
            const std::string shown = pc->Sim().TextAt(FirstColumn, FirstRow, 8);
            if (shown != wantFirst) run.Fail(n, "first copy shows " + shown + ", expected " + wantFirst);
        }
        if (drewSecond) {
            ++secondDrawings;
            const std::string shown = pc->Sim().TextAt(SecondColumn, SecondRow, 8);
            if (shown != wantSecond) run.Fail(n, "second copy shows " + shown + ", expected " + wantSecond);
        }
    }
    // The second copy's seconds 7, 14, ... 7,196; the first copy, 100 ticks
    // (5 seconds) ahead, its seconds 6, 9, ... 7,203.
    EXPECT_EQ(secondDrawings, 1028u);
    EXPECT_EQ(firstDrawings, 2400u);
    EXPECT_EQ(pc->Sim().Vector(0x08), secondEntry);
    std::printf("%llu ticks with both copies, %llu and %llu drawings\n", (unsigned long long)ticks,
                (unsigned long long)firstDrawings, (unsigned long long)secondDrawings);
}

}  // namespace
