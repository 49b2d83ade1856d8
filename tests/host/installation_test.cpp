/*
 * Checks how the clock installs itself on the timer interrupt and passes ticks on. Each test runs
 * the program on a fresh simulated PC and then reads the vector table, the saved handler or the
 * recorded events. A handler to be chained to must be set before Run, because the installation
 * saves the one it finds.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "clock/clock_state.h"
#include "tests/host/machine.h"

namespace {

constexpr uint8_t TimerVector = 0x08;
// Segment in the high half and offset in the low, as 0x1234:0x5678 reads 0x12345678.
constexpr uint32_t ClockEntry = uint32_t(Machine::PrefixSegment + SimCodeSegmentAfterPrefix) << 16 | SimTimerEntryOffset;

TEST(Installation, HooksTheTimerAndKeepsTheWholeBlock) {
    Machine m;
    m.pc.SetVector(TimerVector, 0x1234, 0x5678);  // another resident program's handler

    const ProgramEnd end = m.Run(" 10 5 3");

    EXPECT_EQ(end.How, ProgramEnd::Kind::StayedResident);
    EXPECT_EQ(end.ExitCode, 0);
    EXPECT_EQ(end.ParagraphsKept, Machine::BlockParagraphs);
    EXPECT_EQ(Clock.OldTimerHandler, 0x12345678u);
    EXPECT_EQ(m.pc.Vector(TimerVector), ClockEntry);
    // The old vector is read before the new one is set.
    EXPECT_EQ(DosCalls(m.pc), (std::vector<uint16_t>{0x2C00, 0x3508, 0x2508, 0x3100}));
}

TEST(Installation, EveryTickGoesOnToThePreviousHandlerOnceAndLast) {
    Machine m;
    m.Run(" 10 5 1");

    unsigned drawingTicks = 0;
    for (unsigned tick = 1; tick <= 200; ++tick) {
        drawingTicks += m.Tick();
        const std::vector<SimEvent>& events = m.pc.Events();
        // Stops the test when the count is wrong, so back() below has an event to return.
        ASSERT_EQ(Count(m.pc, SimEvent::Kind::OldTimerHandler), 1u) << "tick " << tick;
        ASSERT_EQ(events.back().What, SimEvent::Kind::OldTimerHandler) << "tick " << tick;
        EXPECT_EQ(events.back().Address, SimPc::BiosTimerAddress);
    }
    EXPECT_GT(drawingTicks, 0u);  // so some of those ticks drew before handing on
    EXPECT_EQ(m.pc.TimerAcknowledgements(), 200u);
    EXPECT_EQ(m.pc.Bios().TimerTicks, 200u);
}

TEST(Installation, ChainsToAHandlerOtherThanTheBios) {
    Machine m;
    m.pc.SetVector(TimerVector, 0x1234, 0x5678);
    m.Run(" 10 5 0");

    EXPECT_TRUE(m.Tick());
    EXPECT_EQ(m.pc.Events().back().What, SimEvent::Kind::OldTimerHandler);
    EXPECT_EQ(m.pc.Events().back().Address, 0x12345678u);
    // The BIOS handler is not reached here, so a count of 0 shows that the clock sends no
    // acknowledgement itself.
    EXPECT_EQ(m.pc.TimerAcknowledgements(), 0u);
}

}  // namespace
