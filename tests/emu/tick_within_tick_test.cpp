// A timer tick that comes in while the real CLOCK.EXE is still running a
// tick, at every instruction of that tick in turn: its entry, its drawing,
// its time keeping, its call of the old handler and its return; and more
// ticks than lie between two seconds, come in during one drawing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/emu/emulated_pc.h"
#include "tests/emu/run_support.h"

namespace {

using Kind = TraceEvent::Kind;

constexpr uint8_t Column = 9, Row = 2;  // the clock's place, 0-based
constexpr uint8_t CursorColumn = 42, CursorRow = 17;

struct NestingCase {
    const char* Name;
    const char* Tail;  // the clock at column 10, row 3
    uint8_t Hours, Minutes, Seconds;
    int Outer;  // the tick that the next one comes into
    // The handler below enables interrupts after its first acknowledgement
    // and takes a third tick on top of itself.
    bool AndAThird = false;
    int Inside() const { return AndAThird ? 2 : 1; }  // ticks that come into the outer one
};
void PrintTo(const NestingCase& c, std::ostream* out) { *out << c.Name; }

// What the clock holds and shows after some ticks.
struct Snapshot {
    std::vector<uint8_t> Image;  // code, data and variables
    std::string Shown;
    bool operator==(const Snapshot& o) const { return Image == o.Image && Shown == o.Shown; }
};

class TickWithinTick : public testing::TestWithParam<NestingCase> {
protected:
    void SetUp() override {
        const NestingCase& c = GetParam();
        pc_ = Booted();
        pc_->Sim().SetTime(c.Hours, c.Minutes, c.Seconds, 0);
        const RunReport run = Start(*pc_, c.Tail);
        ASSERT_TRUE(run.Ended) << run.Fault;
        ASSERT_EQ(run.End.How, ProgramEnd::Kind::StayedResident);
        pc_->Sim().SetCursor(0, CursorColumn, CursorRow);
        for (int n = 1; n < c.Outer; ++n) Tick(n);
        memory_.assign(pc_->Sim().Memory(), pc_->Sim().Memory() + SimPc::MemoryBytes);

        // The same ticks one after the other, as they come when none
        // interrupts another.
        for (int n = c.Outer; n <= c.Outer + c.Inside() + 2; ++n) {
            Tick(n);
            inOrder_.push_back(Now());
        }
        // The same ticks when those that come in find the first one's flag
        // taken: counted after it, and drawing nothing.
        Restore();
        if (c.AndAThird) pc_->ArmNestedTick();
        NestedInterrupt nested;
        nested.BeforeInstruction = 2;  // just after the flag is taken
        const TickReport tick = pc_->DeliverTick(EmulatedPc::ArbitraryProgram(uint32_t(c.Outer)), nested);
        ASSERT_TRUE(tick.Returned && nested.Taken) << tick.Fault;
        asPending_.push_back(Now());
        for (int n = c.Outer + c.Inside() + 1; n <= c.Outer + c.Inside() + 2; ++n) {
            Tick(n);
            asPending_.push_back(Now());
        }
        Restore();
        before_ = Now();
    }

    void Tick(int n) {
        const TickReport tick = pc_->DeliverTick(EmulatedPc::ArbitraryProgram(uint32_t(n)));
        ASSERT_TRUE(tick.Returned) << "tick " << n << ": " << tick.Fault;
    }
    void Restore() { std::memcpy(pc_->Sim().Memory(), memory_.data(), memory_.size()); }
    std::string Shown() const { return pc_->Sim().TextAt(Column, Row, 8); }
    Snapshot Now() const {
        const ByteRange image = pc_->Image();
        const uint8_t* memory = pc_->Sim().Memory();
        return {{memory + image.Begin, memory + image.End}, Shown()};
    }
    // Before the outer tick, or after one of the ticks in order.
    bool ShownInOrder(const std::string& text) const {
        if (text == before_.Shown) return true;
        for (const Snapshot& s : inOrder_)
            if (s.Shown == text) return true;
        return false;
    }

    std::unique_ptr<EmulatedPc> pc_;
    std::vector<uint8_t> memory_;    // the PC just before the outer tick
    Snapshot before_;
    std::vector<Snapshot> inOrder_;  // after the outer tick, each one inside it, and two more
    std::vector<Snapshot> asPending_;  // after the ticks inside came as pending, and each of two more
    // After all the ticks and k more, counted in either way.
    bool AsCounted(size_t k) const {
        const Snapshot now = Now();
        return now == inOrder_[size_t(GetParam().Inside()) + k] || now == asPending_[k];
    }
};

// Every drawing asks for the cursor twice, moves it to the clock, once after
// each of the three pieces, and back: a drawing begun inside another breaks
// the pattern.
std::string DrawingsInterleaved(const TickReport& tick) {
    static const uint8_t Drawing[] = {0x03, 0x03, 0x02, 0x02, 0x02, 0x02, 0x02};
    size_t i = 0;
    for (const TraceEvent& e : tick.Trace) {
        if (e.What != Kind::VideoCall) continue;
        if (uint8_t(e.Value >> 8) != Drawing[i % sizeof Drawing])
            return "video BIOS call " + std::to_string(i) + " is function " + std::to_string(e.Value >> 8);
        ++i;
    }
    return i % sizeof Drawing == 0 ? "" : "a drawing left unfinished";
}

TEST_P(TickWithinTick, AtEveryInstructionBothAreCountedInOrderAndChainedOnceAndNothingIsHarmed) {
    const NestingCase& c = GetParam();
    // The handler below keeps its own flag and target when it takes a tick.
    const uint32_t handler = uint32_t(SimPc::BiosSegment) * 16;
    const ByteRange handlerBytes = {handler + SimPc::BiosTimerOffset, handler + SimPc::BiosIretOffset};
    const std::vector<ByteRange> allowed = {pc_->Block(), ClockCells(Column, Row), InterruptedStack, BiosTickCount,
                                            handlerBytes};

    std::set<uint32_t> delayedAt;  // the places where a tick that came in was counted late
    uint64_t at = 1;
    for (;; ++at) {
        SCOPED_TRACE("second tick before instruction " + std::to_string(at));
        Restore();
        if (c.AndAThird) pc_->ArmNestedTick();
        NestedInterrupt nested;
        nested.BeforeInstruction = at;
        std::string shownWhenTaken, shownWhenBack;
        nested.OnTaken = [&] { shownWhenTaken = Shown(); };
        nested.OnReturn = [&] { shownWhenBack = Shown(); };
        const CpuState program = EmulatedPc::ArbitraryProgram(uint32_t(1000 + at));
        const TickReport tick = pc_->DeliverTick(program, nested);
        ASSERT_TRUE(tick.Returned) << tick.Fault;
        if (!nested.Taken) break;
        // The handler below is not written to be entered twice: inside it,
        // a second tick may find it still armed and make it take a fourth.
        if (c.AndAThird && nested.Interrupted.Cs == SimPc::BiosSegment) continue;

        EXPECT_EQ(DescribeDifference(tick.Before, tick.After), "");
        EXPECT_EQ(DescribeDifference(nested.Interrupted, nested.Resumed), "") << "the first tick, as the second left it";
        const unsigned ticks = 1 + unsigned(c.Inside());
        EXPECT_EQ(tick.Count(Kind::OldHandlerEntry), ticks);
        EXPECT_EQ(tick.Count(Kind::Acknowledgement), ticks);
        EXPECT_EQ(tick.Count(Kind::DosCall), 0u);
        EXPECT_EQ(Describe(Outside(tick.Changed, allowed)), "");
        EXPECT_EQ(DrawingsInterleaved(tick), "");
        EXPECT_EQ(pc_->Sim().CursorColumn(), CursorColumn);
        EXPECT_EQ(pc_->Sim().CursorRow(), CursorRow);
        // The second tick inside the first draws nothing, or, once the
        // first has drawn and counted, a whole time.
        EXPECT_TRUE(shownWhenBack == shownWhenTaken || ShownInOrder(shownWhenBack))
            << "shown when the second tick came in: " << shownWhenTaken << ", when it was back: " << shownWhenBack;

        // Counted as a tick of its own (before the flag is taken or after
        // it is released) or as a pending one.
        const size_t all = size_t(c.Inside());
        const std::string shown = Shown();
        if (!AsCounted(0)) {
            // Not yet counted: only where the first tick was past its last
            // look at the pending ticks, and then as if one tick fewer had come.
            EXPECT_TRUE(shown == inOrder_[all - 1].Shown || shown == asPending_[0].Shown) << shown;
            delayedAt.insert(uint32_t(nested.Interrupted.Cs) * 16 + nested.Interrupted.Eip);
        }
        // Counted by the next tick, after its own drawing, which may then
        // have shown the time without them: the tick after it shows it.
        Tick(c.Outer + c.Inside() + 1);
        const bool countedByNext = AsCounted(1);
        EXPECT_TRUE(countedByNext || delayedAt.count(uint32_t(nested.Interrupted.Cs) * 16 + nested.Interrupted.Eip))
            << "after one more tick: " << Shown() << ", in order " << inOrder_[all + 1].Shown << ", as pending "
            << asPending_[1].Shown;
        Tick(c.Outer + c.Inside() + 2);
        EXPECT_TRUE(AsCounted(2)) << "after two more ticks: " << Shown() << ", in order " << inOrder_[all + 2].Shown
                                  << ", as pending " << asPending_[2].Shown;
        if (HasFailure()) return;
    }
    EXPECT_GT(at, 40u) << "the tick was over before the second came in";
    // The instructions between the last look at the pending count and the
    // release of the flag: a handful.
    EXPECT_LE(delayedAt.size(), 8u) << "counted a tick late at more places than on the way out";
}

INSTANTIATE_TEST_SUITE_P(
    Ticks, TickWithinTick,
    testing::Values(
        // Draws 12:34:57; the one inside it counts only.
        NestingCase{"IntoADrawing", " 10 3 1", 12, 34, 56, 19},
        // Counts the second that carries into the hour; the one inside it draws that.
        NestingCase{"IntoACarryTo13", " 10 3 1", 12, 59, 59, 18},
        NestingCase{"IntoACarryAtMidnight", " 10 3 1", 23, 59, 59, 18},
        // Interval 0 draws on every tick: the outer one draws 12:59:59, the
        // one inside it draws too and counts the carry, which must not show
        // half done.
        NestingCase{"IntoADrawingBeforeACarryTo13", " 10 3 0", 12, 59, 59, 17},
        NestingCase{"IntoADrawingBeforeACarryAtMidnight", " 10 3 0", 23, 59, 59, 17},
        // Two come in: the pending ticks are counted one after the other.
        NestingCase{"TwoIntoADrawing", " 10 3 1", 12, 34, 56, 19, true},
        NestingCase{"TwoIntoADrawingBeforeACarryTo13", " 10 3 0", 12, 59, 59, 16, true}),
    [](const testing::TestParamInfo<NestingCase>& info) { return std::string(info.param.Name); });

// Ticks that come in while a drawing tick waits in its video calls, more of
// them than lie between two seconds: they are counted, but none of them
// draws, or its drawing would gather more ticks than it counts.
struct DrawingOutlastsASecond {
    const char* Name;
    const char* Tail;  // the clock at column 10, row 3
    uint8_t Hours, Minutes, Seconds;
    int Outer;              // the drawing tick that they come into
    unsigned PerVideoCall;  // ticks that come in during each video call
    const char* Outers;     // the time the outer tick draws
    const char* Newest;     // drawn by the next tick from outside
    int LastDrawing;        // the last tick that draws, up to tick 80
    const char* LastShown;
};
void PrintTo(const DrawingOutlastsASecond& c, std::ostream* out) { *out << c.Name; }

class TicksDuringADrawing : public testing::TestWithParam<DrawingOutlastsASecond> {};

TEST_P(TicksDuringADrawing, AreAllCountedAndChainedOnceAndTheNextTickFromOutsideDrawsTheNewestTime) {
    const DrawingOutlastsASecond& c = GetParam();
    std::unique_ptr<EmulatedPc> pc = Booted();
    pc->Sim().SetTime(c.Hours, c.Minutes, c.Seconds, 0);
    const RunReport run = Start(*pc, c.Tail);
    ASSERT_TRUE(run.Ended) << run.Fault;
    pc->Sim().SetCursor(0, CursorColumn, CursorRow);
    auto shown = [&] { return pc->Sim().TextAt(Column, Row, 8); };
    auto tick = [&](int n) {
        const TickReport report = pc->DeliverTick(EmulatedPc::ArbitraryProgram(uint32_t(n)));
        EXPECT_TRUE(report.Returned) << "tick " << n << ": " << report.Fault;
        return report.Drew();
    };
    for (int n = 1; n < c.Outer; ++n) tick(n);

    TicksInVideoCalls during;
    during.PerCall = c.PerVideoCall;
    const TickReport outer = pc->DeliverTick(EmulatedPc::ArbitraryProgram(uint32_t(c.Outer)), during);
    ASSERT_TRUE(outer.Returned) << outer.Fault;
    const unsigned ticks = 1 + during.Taken;
    EXPECT_EQ(during.Taken, 7 * c.PerVideoCall);
    EXPECT_EQ(outer.Count(Kind::OldHandlerEntry), ticks);
    EXPECT_EQ(outer.Count(Kind::Acknowledgement), ticks);
    EXPECT_EQ(outer.Count(Kind::VideoCall), 7u) << "one drawing makes 7 video calls";
    EXPECT_EQ(DrawingsInterleaved(outer), "");
    EXPECT_EQ(DescribeDifference(outer.Before, outer.After), "");
    EXPECT_EQ(shown(), c.Outers);
    EXPECT_EQ(pc->Sim().CursorColumn(), CursorColumn);
    EXPECT_EQ(pc->Sim().CursorRow(), CursorRow);

    int n = c.Outer + int(ticks);
    EXPECT_TRUE(tick(n)) << "the drawing due since a tick that came in";
    EXPECT_EQ(shown(), c.Newest);
    // Every tick counted once: the seconds that follow come on their ticks.
    int lastDrawing = n;
    for (++n; n <= 80; ++n)
        if (tick(n)) lastDrawing = n;
    EXPECT_EQ(lastDrawing, c.LastDrawing);
    EXPECT_EQ(shown(), c.LastShown);
}

INSTANTIATE_TEST_SUITE_P(
    Ticks, TicksDuringADrawing,
    testing::Values(
        // 21 ticks, 20 to 40, count the second at 36; tick 41 draws it, and
        // the seconds at 54 and 72 are drawn on the ticks after them.
        DrawingOutlastsASecond{"ASecond", " 10 3 1", 12, 34, 56, 19, 3, "12:34:57", "12:34:58", 73, "12:35:00"},
        // 35 ticks, 20 to 54, count two seconds and carry into the hour:
        // the drawing stays due over the second one, not twice due.
        DrawingOutlastsASecond{"TwoSecondsAndACarry", " 10 3 1", 12, 59, 58, 19, 5, "12:59:59", "13:00:01", 73,
                               "13:00:02"},
        // Interval 0 draws on every tick up to the one that counts a second:
        // ticks 18 to 38 count two, and the drawings go on from tick 39 up
        // to the next second, at 54.
        DrawingOutlastsASecond{"IntervalZero", " 10 3 0", 12, 34, 56, 17, 3, "12:34:56", "12:34:58", 54,
                               "12:34:58"}),
    [](const testing::TestParamInfo<DrawingOutlastsASecond>& info) { return std::string(info.param.Name); });

}  // namespace
