// The real CLOCK.EXE on an emulated CPU: installed the way DOS starts it,
// then interrupted by timer ticks on top of a program whose registers hold
// arbitrary values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "tests/emu/emulated_pc.h"
#include "tests/emu/older_processor.h"
#include "tests/emu/run_support.h"
#include "tests/tables/expected_messages.h"
#include "tests/tables/parameter_cases.h"
#include "tests/tables/screen_cases.h"

namespace {

using Kind = TraceEvent::Kind;

// Characters without attributes, one line per row, so a comparison of two of these does not notice
// a change of colour.
std::string Screen(const SimPc& sim) {
    std::string text;
    for (uint8_t row = 0; row < sim.Rows(); ++row) text += sim.Row(row) + "\n";
    return text;
}

// The interrupt vectors at 0000:0000: 256 far pointers of 4 bytes.
constexpr size_t VectorTableBytes = 256 * 4;
// Returns a copy. The tests take it before the program starts and compare it with a second one
// afterwards, which a pointer into live memory would not allow.
std::vector<uint8_t> VectorTable(SimPc& sim) { return {sim.Memory(), sim.Memory() + VectorTableBytes}; }

// Finds the first match, or -1. Where two results are compared for order, the earlier one must be
// checked for -1 first; a missing later event then fails the comparison by itself.
ptrdiff_t IndexOf(const std::vector<TraceEvent>& trace, Kind kind, uint32_t value) {
    for (size_t i = 0; i < trace.size(); ++i)
        if (trace[i].What == kind && trace[i].Value == value) return ptrdiff_t(i);
    return -1;
}

constexpr uint32_t FlagInterrupt = 0x0200;

// The old handler must find the interrupted program's registers, with
// interrupts disabled and SP 12 bytes lower for every level of `depth`: the
// processor's frame (or the nesting handler's imitation of it), then the
// clock's flags and far return.
void ExpectOldHandlerSees(const CpuState& program, const CpuState& entered, int depth) {
    // Starts from the interrupted program's state and replaces what must differ: the stack pointer
    // by a computed value, CS, IP and flags by those found. A change in another register therefore
    // shows up as a difference.
    CpuState expected = program;
    // Six bytes are the processor's flags, CS and IP, six more the clock's flags and far return.
    // The subtraction wraps within 16 bits as a real-mode stack does: SP 0004 at depth 1 gives
    // FFF8. The upper half of ESP has to survive unchanged.
    expected.Esp = (program.Esp & 0xFFFF0000u) | uint16_t(program.Sp() - 12 * depth);
    expected.Cs = entered.Cs;
    expected.Eip = entered.Eip;
    // Taken over as found, so the comparison says nothing about the flags; the interrupt flag
    // alone is checked, two lines down.
    expected.Eflags = entered.Eflags;
    EXPECT_EQ(DescribeDifference(expected, entered), "") << "entry " << depth;
    EXPECT_EQ(entered.Eflags & FlagInterrupt, 0u) << "entry " << depth << " with interrupts enabled";
}

// Runs the same installation twice, the second time with garbage in the registers that DOS leaves
// undefined, so that start-up code relying on a lucky zero fails.
TEST(Installation, StaysResidentWithItsWholeBlockAndHooksTheTimer) {
    EXPECT_EQ(ClockExe().MinExtraParagraphs, ClockExe().MaxExtraParagraphs)
        << "DOS gives the maximum, and all of it would stay resident";
    for (bool dirtyEntry : {false, true}) {
        SCOPED_TRACE(dirtyEntry ? "garbage where DOS leaves registers undefined" : "registers as MS-DOS leaves them");
        auto pc = Booted();
        const std::string screen = Screen(pc->Sim());
        const RunReport run = Start(*pc, " 70 1 2", dirtyEntry);
        ASSERT_TRUE(run.Ended) << run.Fault;
        EXPECT_EQ(run.End.How, ProgramEnd::Kind::StayedResident);
        EXPECT_EQ(run.End.ExitCode, 0);
        // The word at offset 2 of the prefix is the first segment past the block. Subtracting the
        // prefix's own segment gives the block's size in paragraphs, a second source beside
        // BlockParagraphs for the size that must stay resident.
        const uint16_t blockEnd = pc->Sim().Word(uint32_t(EmulatedPc::PrefixSegment) * 16 + 2);
        EXPECT_EQ(run.End.ParagraphsKept, uint16_t(blockEnd - EmulatedPc::PrefixSegment));
        EXPECT_EQ(run.End.ParagraphsKept, pc->BlockParagraphs());

        const uint32_t vector = pc->Sim().Vector(0x08);
        EXPECT_EQ(vector >> 16, pc->EntryState().Cs) << "vector 08h outside our segment";
        EXPECT_LT(uint16_t(vector), ClockExe().Image.size()) << "vector 08h past our code";
        // The value is the DOS function and its argument: 35h reads a vector, 25h sets one, both
        // for interrupt 08h. Reading afterwards would return the clock's own entry, and chaining
        // to that would never end.
        const ptrdiff_t get = IndexOf(run.Trace, Kind::DosCall, 0x3508);
        const ptrdiff_t set = IndexOf(run.Trace, Kind::DosCall, 0x2508);
        ASSERT_GE(get, 0);
        EXPECT_LT(get, set) << "the old vector must be saved before ours is set";
        EXPECT_EQ(Screen(pc->Sim()), screen) << "an installation writes nothing";
        EXPECT_EQ(pc->Sim().StandardOutput(), "");

        // OldTimerHandler holds the previous vector if the tick reaches it.
        const TickReport tick = pc->DeliverTick(EmulatedPc::ArbitraryProgram(1));
        ASSERT_TRUE(tick.Returned) << tick.Fault;
        EXPECT_EQ(tick.Count(Kind::OldHandlerEntry), 1u);
    }
}

class RejectedParameter : public testing::TestWithParam<ParameterRow> {};

TEST_P(RejectedParameter, ShowsItsMessageAndEndsWithCode1LeavingTheVectorsAlone) {
    ASSERT_NE(GetParam().Rejects, 0) << "a row marked for this case installs";
    auto pc = Booted();
    // Taken before the load, so a vector changed by either loading or running the program is
    // noticed.
    const std::vector<uint8_t> vectors = VectorTable(pc->Sim());
    const RunReport run = Start(*pc, GetParam().Tail);
    ASSERT_TRUE(run.Ended) << run.Fault;
    EXPECT_EQ(run.End.How, ProgramEnd::Kind::Terminated);
    EXPECT_EQ(run.End.ExitCode, 1);
    EXPECT_EQ(VectorTable(pc->Sim()), vectors);

    const SimPc& sim = pc->Sim();
    const std::string& message = ExpectedMessages[GetParam().Rejects - 1];
    const uint8_t length = uint8_t(message.size());
    EXPECT_EQ(sim.TextAt(TypedColumn, TypedRow, length), message);
    EXPECT_EQ(Attributes(sim, TypedColumn, TypedRow, length), std::string(length, char(WrittenAttribute)));
    // The booted screen reads as dots. The rest of the message's row and the whole row beneath
    // must still do so, which catches a message that runs on or a line end drawn as a character.
    EXPECT_EQ(sim.TextAt(uint8_t(TypedColumn + length), TypedRow, uint8_t(80 - TypedColumn - length)),
              std::string(80 - TypedColumn - length, '.'));
    EXPECT_EQ(sim.Row(TypedRow + 1), std::string(80, '.'));
    EXPECT_EQ(sim.CursorColumn(), 0);
    EXPECT_EQ(sim.CursorRow(), TypedRow + 1);
    EXPECT_EQ(sim.StandardOutput(), "");
}

// The command-line cases' rows marked for the emulated CPU: each message at
// least once, the empty tail and one that rejects every parameter.
std::vector<ParameterRow> RowsForTheEmulatedCpu() {
    // A row takes part when its EmulatedCpu text is not empty. That text also becomes the test's
    // name, so it must be unique and made of letters, digits and underscores, or GoogleTest
    // refuses the suite.
    std::vector<ParameterRow> rows;
    for (const ParameterRow& row : ParameterRows)
        if (*row.EmulatedCpu) rows.push_back(row);
    return rows;
}

INSTANTIATE_TEST_SUITE_P(OnePerMessage, RejectedParameter, testing::ValuesIn(RowsForTheEmulatedCpu()),
                         [](const testing::TestParamInfo<ParameterRow>& info) {
                             return std::string(info.param.EmulatedCpu);
                         });

// Pairs a processor with a tail. The rejected tails have column 80, past the limit of 73, which
// would otherwise end with message 1 and code 1; expecting code 2 for them too shows that the
// processor is tested before the command line counts.
struct OlderProcessorCase {
    const char* Name;
    Processor Cpu;
    const char* Tail;
};
// GoogleTest finds this by its name and signature and prints the case's name in a failure instead
// of the raw bytes of the struct.
void PrintTo(const OlderProcessorCase& c, std::ostream* out) { *out << c.Name; }

class OlderProcessor : public testing::TestWithParam<OlderProcessorCase> {};

TEST_P(OlderProcessor, IsToldAtTheCursorAndTheProgramEndsWithCode2HookingNothing) {
    auto pc = Booted();
    // Has to come before Start, since the program looks at its processor while it runs.
    Imitate(*pc, GetParam().Cpu);
    const std::vector<uint8_t> vectors = VectorTable(pc->Sim());
    const RunReport run = Start(*pc, GetParam().Tail);
    ASSERT_TRUE(run.Ended) << run.Fault;
    EXPECT_EQ(run.End.How, ProgramEnd::Kind::Terminated);
    EXPECT_EQ(run.End.ExitCode, 2);
    EXPECT_EQ(VectorTable(pc->Sim()), vectors);

    const SimPc& sim = pc->Sim();
    const std::string& message = ExpectedProcessorMessage;
    EXPECT_EQ(sim.TextAt(TypedColumn, TypedRow, uint8_t(message.size())), message);
    EXPECT_EQ(sim.CursorColumn(), 0) << "the line is not ended";
    EXPECT_EQ(sim.CursorRow(), TypedRow + 1) << "the line is not ended";
    EXPECT_EQ(sim.StandardOutput(), "");
    for (const TraceEvent& e : run.Trace) {
        if (e.What != Kind::VideoCall) continue;
        // The high byte of the value is the video function, and 0Eh writes one character at the
        // cursor and moves it on.
        EXPECT_EQ(e.Value >> 8, 0x0Eu) << "only teletype output";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Processors, OlderProcessor,
    testing::Values(OlderProcessorCase{"I8086Accepted", Processor::I8086, " 70 1 1"},
                    OlderProcessorCase{"I8086Rejected", Processor::I8086, " 80 1 1"},
                    OlderProcessorCase{"I80286Accepted", Processor::I80286, " 70 1 1"},
                    OlderProcessorCase{"I80286Rejected", Processor::I80286, " 80 1 1"}),
    [](const testing::TestParamInfo<OlderProcessorCase>& info) { return std::string(info.param.Name); });

// Installed at column 10, row 3, redrawing every 2 counted seconds from
// 12:34:56 with the tick count seeded 0; then 120 ticks, each on top of a
// program in a different arbitrary state with its cursor elsewhere.
class TickedClock : public testing::Test {
protected:
    static constexpr int Ticks = 120;
    // The tail " 10 3 2" in SetUp less one for each coordinate. Change the two together.
    static constexpr uint8_t Column = 9, Row = 2;               // 0-based
    static constexpr uint8_t CursorColumn = 42, CursorRow = 17;  // the interrupted program's

    // What the screen and cursor looked like right after one tick. It is copied at once because
    // later ticks draw over the same cells.
    struct View {
        std::string Text, Attributes;
        uint8_t CursorColumn, CursorRow;
    };

    // Delivers all the ticks before a test body starts. A failed ASSERT here keeps the body from
    // running, so the tests can index all 120 reports without checking the length.
    void SetUp() override {
        pc_ = Booted();
        const RunReport run = Start(*pc_, " 10 3 2");
        ASSERT_TRUE(run.Ended) << run.Fault;
        ASSERT_EQ(run.End.How, ProgramEnd::Kind::StayedResident);
        SimPc& sim = pc_->Sim();
        sim.SetCursor(0, CursorColumn, CursorRow);
        for (int i = 1; i <= Ticks; ++i) {
            // The tick number seeds the program's registers, so tick 57 meets the same state in
            // each of the tests that use this fixture.
            ticks_.push_back(pc_->DeliverTick(EmulatedPc::ArbitraryProgram(uint32_t(i))));
            ASSERT_TRUE(ticks_.back().Returned) << "tick " << i << ": " << ticks_.back().Fault;
            views_.push_back({sim.TextAt(Column, Row, 8), Attributes(sim, Column, Row, 8), sim.CursorColumn(),
                              sim.CursorRow()});
        }
    }

    // Ticks count from 1 as in the tables of expected drawings. Tick 0 would turn into a huge
    // index.
    const TickReport& Tick(int n) const { return ticks_[size_t(n - 1)]; }
    const View& After(int n) const { return views_[size_t(n - 1)]; }

    std::unique_ptr<EmulatedPc> pc_;
    std::vector<TickReport> ticks_;
    std::vector<View> views_;
};

TEST_F(TickedClock, EveryRegisterSegmentAndFlagComesBack) {
    for (int n = 1; n <= Ticks; ++n) EXPECT_EQ(DescribeDifference(Tick(n).Before, Tick(n).After), "") << "tick " << n;
}

TEST_F(TickedClock, CallsNoDosAndChainsOnceAfterTheDrawing) {
    for (int n = 1; n <= Ticks; ++n) {
        const std::vector<TraceEvent>& trace = Tick(n).Trace;
        EXPECT_EQ(Tick(n).Count(Kind::DosCall), 0u) << "tick " << n;
        ASSERT_EQ(Tick(n).Count(Kind::OldHandlerEntry), 1u) << "tick " << n;
        ASSERT_EQ(Tick(n).Count(Kind::Acknowledgement), 1u) << "tick " << n;
        // From the chain on, the trace may hold nothing but the acknowledgement. Drawing later
        // than that would delay no one's acknowledgement but would run with the old handler's work
        // already done, against the order required here.
        const ptrdiff_t handler = IndexOf(trace, Kind::OldHandlerEntry, 0);
        for (size_t i = size_t(handler) + 1; i < trace.size(); ++i)
            EXPECT_EQ(trace[i].What, Kind::Acknowledgement) << "tick " << n << ": screen work after the chain";
    }
}

TEST_F(TickedClock, TheOldHandlerSeesTheInterruptedProgram) {
    for (int n = 1; n <= Ticks; ++n) {
        SCOPED_TRACE("tick " + std::to_string(n));
        // Asserted because the next line takes element 0, which does not exist if the tick was not
        // chained.
        ASSERT_EQ(Tick(n).OldHandlerEntered.size(), 1u);
        ExpectOldHandlerSees(Tick(n).Before, Tick(n).OldHandlerEntered[0], 1);
    }
}

TEST_F(TickedClock, DrawsOnTheTickAfterEachIntervalWithTheTimeAtItsPlace) {
    std::vector<Drawing> drawn;
    for (int n = 1; n <= Ticks; ++n)
        if (Tick(n).Drew()) drawn.push_back({uint64_t(n), After(n).Text});
    // Compares tick number and text together, so a right time on the wrong tick fails, and so does
    // an extra or missing drawing.
    EXPECT_EQ(drawn, IntervalTwoDrawings);

    // Tick 36 completes the first interval but must leave the dots alone; the time appears on tick
    // 37.
    EXPECT_EQ(After(36).Text, "........");
    for (const Drawing& d : IntervalTwoDrawings)
        EXPECT_EQ(After(int(d.Tick)).Attributes, std::string(8, char(WrittenAttribute))) << d;
    for (int n = 1; n <= Ticks; ++n) {
        EXPECT_EQ(After(n).CursorColumn, CursorColumn) << "tick " << n;
        EXPECT_EQ(After(n).CursorRow, CursorRow) << "tick " << n;
    }
}

TEST_F(TickedClock, ChangesNoMemoryButItsBlockTheClockAndTheInterruptedStack) {
    // Column 9, row 2 is byte (2 * 80 + 9) * 2 = 338, so the range is B8152 up to B8162: eight
    // cells of a character and an attribute.
    const uint32_t clockCells = 0xB8000 + (Row * 80u + Column) * 2;
    const std::vector<ByteRange> allowed = {pc_->Block(), {clockCells, clockCells + 16}, InterruptedStack,
                                            BiosTickCount};
    for (int n = 1; n <= Ticks; ++n) EXPECT_EQ(Describe(Outside(Tick(n).Changed, allowed)), "") << "tick " << n;
}

// A handler below the clock that enables interrupts after its
// acknowledgement takes the next tick on top of itself: the clock is entered
// again while its first tick is still chained. Both ticks count and draw as
// any others, each handler entry sees the interrupted program, and the
// program gets all of it back. Nested on the tick that completes an
// interval (the nested one draws) and on a drawing tick.
TEST(NestedTick, CountsAndDrawsBothAndGivesEveryRegisterBack) {
    auto pc = Booted();
    const RunReport run = Start(*pc, " 10 3 2");
    ASSERT_TRUE(run.Ended) << run.Fault;
    pc->Sim().SetCursor(0, 42, 17);

    std::vector<uint64_t> drawn;
    std::vector<std::string> shown;
    // The step is at the bottom of the loop, because a nested delivery uses up two ticks: 36
    // stands for 36 and 37, and the next delivery is 38.
    for (int tick = 1; tick <= 110;) {
        SCOPED_TRACE("tick " + std::to_string(tick));
        const bool nested = tick == 36 || tick == 73;
        // Armed for this one delivery. The old handler then takes a second tick before it returns
        // from the first.
        if (nested) pc->ArmNestedTick();
        const TickReport report = pc->DeliverTick(EmulatedPc::ArbitraryProgram(uint32_t(tick)));
        ASSERT_TRUE(report.Returned) << report.Fault;
        EXPECT_EQ(DescribeDifference(report.Before, report.After), "");
        const int ticks = nested ? 2 : 1;
        EXPECT_EQ(report.Count(Kind::Acknowledgement), unsigned(ticks));
        ASSERT_EQ(report.OldHandlerEntered.size(), size_t(ticks));
        // The entry at depth 2 lies 24 bytes below the program's SP, and apart from that must see
        // the same registers as the first.
        for (int depth = 1; depth <= ticks; ++depth)
            ExpectOldHandlerSees(report.Before, report.OldHandlerEntered[size_t(depth - 1)], depth);

        // Each tick draws before it chains, so the entries mark where the next one begins.
        uint64_t drawing = uint64_t(tick);
        // Sorts the screen writes by tick. In the delivery of 36, writes before the first chain
        // belong to tick 36 and those after it to tick 37. The eight cells of one drawing give one
        // entry, since a repeated number is not added again.
        for (const TraceEvent& e : report.Trace) {
            if (e.What == Kind::OldHandlerEntry) ++drawing;
            if (e.What == Kind::TextWrite && (drawn.empty() || drawn.back() != drawing)) drawn.push_back(drawing);
        }
        if (report.Drew()) shown.push_back(pc->Sim().TextAt(9, 2, 8));
        EXPECT_EQ(pc->Sim().CursorColumn(), 42);
        EXPECT_EQ(pc->Sim().CursorRow(), 17);
        tick += ticks;
    }
    std::vector<Drawing> drawings;
    for (size_t i = 0; i < drawn.size() && i < shown.size(); ++i) drawings.push_back({drawn[i], shown[i]});
    // The screen is read once per delivery, so two drawings in one nested delivery would give one
    // text for two numbers. The loop above stops at the shorter list, and this line reports the
    // mismatch.
    EXPECT_EQ(drawn.size(), shown.size());
    EXPECT_EQ(drawings, IntervalTwoDrawings);
}

TEST(TickWhileInstalling, IsCountedAndChainedLikeAnyOther) {
    auto pc = Booted();
    // Must be set before the run: the extra tick arrives during the program's own call that sets
    // vector 08h, the first moment at which the new entry can be reached.
    pc->TickAtSetTimerVector(true);
    const RunReport run = Start(*pc, " 10 3 2");
    ASSERT_TRUE(run.Ended) << run.Fault;
    ASSERT_TRUE(run.TickAtSetTimerVector.has_value()) << "no Set Interrupt Vector for 08h";
    EXPECT_EQ(run.End.How, ProgramEnd::Kind::StayedResident);
    EXPECT_EQ(run.End.ExitCode, 0);
    EXPECT_EQ(run.End.ParagraphsKept, pc->BlockParagraphs());

    const TickReport& tick = *run.TickAtSetTimerVector;
    EXPECT_EQ(DescribeDifference(tick.Before, tick.After), "");
    EXPECT_EQ(tick.Count(Kind::OldHandlerEntry), 1u);
    EXPECT_EQ(tick.Count(Kind::Acknowledgement), 1u);
    EXPECT_FALSE(tick.Drew());
    // Text cells are missing from the list because this tick must not draw. InterruptedStack is
    // missing too, as the program interrupted here is the installer and not one made up for the
    // test.
    EXPECT_EQ(Describe(Outside(tick.Changed, {pc->Block(), BiosTickCount})), "");

    // Counted: every drawing comes one tick earlier than after a quiet installation.
    pc->Sim().SetCursor(0, 42, 17);
    std::vector<Drawing> drawn, expected;
    for (int n = 1; n <= 110; ++n) {
        const TickReport later = pc->DeliverTick(EmulatedPc::ArbitraryProgram(uint32_t(n)));
        ASSERT_TRUE(later.Returned) << "tick " << n << ": " << later.Fault;
        if (later.Drew()) drawn.push_back({uint64_t(n), pc->Sim().TextAt(9, 2, 8)});
    }
    // The tick during the installation was number 1, so the drawing expected on tick 37 now falls
    // on 36. The texts stay the same, since the counted seconds do.
    for (const Drawing& d : IntervalTwoDrawings) expected.push_back({d.Tick - 1, d.Shown});
    EXPECT_EQ(drawn, expected);
}

TEST(TickWhileInstalling, DrawsAtOnceWithIntervalZeroAndGivesTheInstallerItsCursorBack) {
    auto pc = Booted();
    pc->TickAtSetTimerVector(true);
    const RunReport run = Start(*pc, " 10 3 0");
    ASSERT_TRUE(run.Ended) << run.Fault;
    ASSERT_TRUE(run.TickAtSetTimerVector.has_value());
    const TickReport& tick = *run.TickAtSetTimerVector;
    EXPECT_TRUE(tick.Drew());
    EXPECT_EQ(DescribeDifference(tick.Before, tick.After), "");
    EXPECT_EQ(tick.Count(Kind::OldHandlerEntry), 1u);
    EXPECT_EQ(pc->Sim().TextAt(9, 2, 8), "12:34:56");
    // The installer's cursor, at column 10, row 5, and not the clock's place at column 9, row 2. A
    // cursor left elsewhere would send later output of the installer to the wrong spot.
    EXPECT_EQ(pc->Sim().CursorColumn(), 10);
    EXPECT_EQ(pc->Sim().CursorRow(), 5);
    EXPECT_EQ(run.End.How, ProgramEnd::Kind::StayedResident);
}

class DrawnPlace : public testing::TestWithParam<Placement> {};

TEST_P(DrawnPlace, ShowsTheTimeThereAndPutsTheCursorBack) {
    const Placement& p = GetParam();
    auto pc = Booted({p.Adapter, p.Mode, p.Rows});
    // Set before the program starts, because the first tick must show the time the clock read
    // while installing.
    pc->Sim().SetTime(p.Hour, p.Minute, p.Second, 0);
    const RunReport run = Start(*pc, p.Tail);
    ASSERT_TRUE(run.Ended) << run.Fault;
    ASSERT_EQ(run.End.How, ProgramEnd::Kind::StayedResident);
    SimPc& sim = pc->Sim();
    // Put down after the installation, so the tick finds it in place. The Clock list then says
    // what must be there afterwards, in several pieces where a case needs more than one.
    for (const ScreenText& t : p.Before) sim.PutText(t.Column, t.Row, t.Characters, BackgroundAttribute);
    sim.SetCursor(0, p.CursorColumn, p.CursorRow);

    // Interval 0: the first tick draws.
    const TickReport tick = pc->DeliverTick(EmulatedPc::ArbitraryProgram(7));
    ASSERT_TRUE(tick.Returned) << tick.Fault;
    EXPECT_EQ(DescribeDifference(tick.Before, tick.After), "");
    for (const ScreenText& piece : p.Clock) {
        const uint8_t length = uint8_t(std::string(piece.Characters).size());
        EXPECT_EQ(sim.TextAt(piece.Column, piece.Row, length), piece.Characters);
        EXPECT_EQ(Attributes(sim, piece.Column, piece.Row, length), std::string(length, char(WrittenAttribute)));
    }
    EXPECT_EQ(sim.CursorColumn(), p.CursorColumn);
    EXPECT_EQ(sim.CursorRow(), p.CursorRow);
}

INSTANTIATE_TEST_SUITE_P(Screens, DrawnPlace, testing::ValuesIn(Placements),
                         [](const testing::TestParamInfo<Placement>& info) { return std::string(info.param.Name); });

class CrtcIndex : public testing::TestWithParam<CrtcCase> {};

TEST_P(CrtcIndex, IsPutBackOnAVgaAndNeverWrittenElsewhere) {
    constexpr uint8_t StartAddressHigh = 0x0C, Value = 0x5A;
    const CrtcCase& c = GetParam();
    auto pc = Booted({c.Adapter, c.Mode});
    const RunReport run = Start(*pc, " 10 3 0");
    ASSERT_TRUE(run.Ended) << run.Fault;
    ASSERT_EQ(run.End.How, ProgramEnd::Kind::StayedResident);
    SimPc& sim = pc->Sim();
    sim.SetCursor(0, 42, 17);

    // Leaves the adapter between two halves of an access: the register is chosen but its value not
    // yet written. The tick falls exactly there.
    sim.PortWrite(c.Port, StartAddressHigh);
    const TickReport tick = pc->DeliverTick(EmulatedPc::ArbitraryProgram(3));
    ASSERT_TRUE(tick.Returned) << tick.Fault;
    ASSERT_TRUE(tick.Drew());
    // Completes the access after the tick. The byte reaches register 0Ch if the index was put
    // back, and otherwise lands in whichever register was selected last.
    sim.PortWrite(uint16_t(c.Port + 1), Value);

    // Counts port writes during the installation and the tick. The test's own two writes are made
    // outside both traces and do not count.
    unsigned writes = 0;
    for (const std::vector<TraceEvent>* trace : {&run.Trace, &tick.Trace})
        for (const TraceEvent& e : *trace) writes += e.What == Kind::PortWrite;
    if (c.ReadsBack) {
        EXPECT_EQ(sim.CrtcRegister(StartAddressHigh), Value);
        // 17 * 80 + 42 is 1402, or 057Ah, so the register must hold 7Ah. The 5Ah written above
        // would show here if the index had been left on the cursor register.
        EXPECT_EQ(sim.CrtcRegister(0x0F), uint8_t(17 * 80 + 42)) << "the cursor's low byte, as the BIOS put it back";
        EXPECT_EQ(writes, 1u);
    } else {
        // Where the index cannot be read there is no value to restore, so the clock must not write
        // to a port at all.
        EXPECT_EQ(writes, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Adapters, CrtcIndex, testing::ValuesIn(CrtcCases),
                         [](const testing::TestParamInfo<CrtcCase>& info) { return std::string(info.param.Name); });

}  // namespace
