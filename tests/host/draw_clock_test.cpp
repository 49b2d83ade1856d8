/*
 * Installs the clock on a simulated PC, delivers one timer tick and checks what that tick did to
 * the screen, the cursor and the video controller's registers. Both tests take their cases from
 * tables and set the video mode before the program runs, then place the cursor where an
 * interrupted program would have it. Machine::Tick clears the recorded events first, so those read
 * afterwards belong to that tick alone.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clock/screen.h"
#include "tests/host/machine.h"
#include "tests/tables/screen_cases.h"

namespace {

class DrawClockTest : public ::testing::TestWithParam<Placement> {};

TEST_P(DrawClockTest, DrawsInThreePiecesAndPutsTheCursorBack) {
    const Placement& c = GetParam();
    Machine m(c.Adapter);
    m.pc.SetVideoMode(c.Mode);
    if (c.Rows != 0) m.pc.SetRows(c.Rows);
    m.pc.FillScreen('.', 0x07);
    // The clock is expected to take this attribute without its blink bit: 0xCE with bit 7 cleared
    // is the 0x4E checked below.
    m.pc.PutText(0, 0, ".", 0xCE);  // under the cursor at start-up: blink bit set
    m.pc.SetTime(c.Hour, c.Minute, c.Second, 0);
    ASSERT_EQ(m.Run(c.Tail).How, ProgramEnd::Kind::StayedResident);

    for (const ScreenText& t : c.Before) m.pc.PutText(t.Column, t.Row, t.Characters, 0x07);
    m.pc.SetCursor(0, c.CursorColumn, c.CursorRow);
    const uint8_t columns = m.pc.Columns(), rows = m.pc.Rows();
    std::vector<std::string> expected(rows, std::string(columns, '.'));
    for (const ScreenText& t : c.Before) expected[t.Row].replace(t.Column, std::string(t.Characters).size(), t.Characters);
    // The scroll is applied before the clock's text because the table gives the clock's rows as
    // they are after it.
    if (c.Scrolls) {
        expected.erase(expected.begin());
        expected.push_back(std::string(columns, ' '));
    }
    for (const ScreenText& t : c.Clock) expected[t.Row].replace(t.Column, std::string(t.Characters).size(), t.Characters);

    ASSERT_TRUE(m.Tick());

    for (uint8_t row = 0; row < rows; ++row) EXPECT_EQ(m.pc.Row(row), expected[row]) << "row " << int(row);
    for (const ScreenText& t : c.Clock)
        for (uint8_t i = 0; t.Characters[i] != 0; ++i)
            EXPECT_EQ(m.pc.AttributeAt(uint8_t(t.Column + i), t.Row), 0x4E) << "column " << int(t.Column + i);
    if (c.Scrolls) {
        // The line scrolled in must have the clock's attribute up to its last column.
        EXPECT_EQ(m.pc.AttributeAt(79, uint8_t(rows - 1)), 0x4E);
    }
    EXPECT_EQ(m.pc.CursorColumn(), c.CursorColumn);
    EXPECT_EQ(m.pc.CursorRow(), c.CursorRow);

    // One write for each character of hh:mm:ss; a second drawing in the same tick would make it
    // 16.
    EXPECT_EQ(Count(m.pc, SimEvent::Kind::TextWrite), 8u);
}

INSTANTIATE_TEST_SUITE_P(Places, DrawClockTest, ::testing::ValuesIn(Placements),
                         [](const ::testing::TestParamInfo<Placement>& info) { return info.param.Name; });

class CrtcIndexTest : public ::testing::TestWithParam<CrtcCase> {};

TEST_P(CrtcIndexTest, OnAVgaTheValueReachesTheProgramsRegisterElsewhereTheIndexIsNeverWritten) {
    constexpr uint8_t StartAddressHigh = 0x0C, CursorLow = 0x0F, Value = 0x5A;
    const CrtcCase& c = GetParam();
    Machine m(c.Adapter);
    m.pc.SetVideoMode(c.Mode);
    // Interval 0 makes the first tick draw.
    ASSERT_EQ(m.Run(" 10 5 0").How, ProgramEnd::Kind::StayedResident);
    std::vector<SimEvent> writes;
    for (const SimEvent& e : m.pc.Events())
        if (e.What == SimEvent::Kind::PortWrite) writes.push_back(e);
    EXPECT_TRUE(writes.empty()) << "the installation wrote port " << std::hex << writes.front().Address;

    m.pc.SetCursor(0, 30, 12);
    // The tick comes between the program's index write and its data write, and the value must
    // still reach the register selected here.
    m.pc.PortWrite(c.Port, StartAddressHigh);
    ASSERT_TRUE(m.Tick());
    for (const SimEvent& e : m.pc.Events())
        if (e.What == SimEvent::Kind::PortWrite) writes.push_back(e);
    m.pc.PortWrite(uint16_t(c.Port + 1), Value);

    if (c.ReadsBack) {
        EXPECT_EQ(m.pc.CrtcRegister(StartAddressHigh), Value);
        // 12 * 80 + 30 is 990, or 0x3DE, so the low byte is 0xDE; a value gone astray into this
        // register would read 0x5A.
        EXPECT_EQ(m.pc.CrtcRegister(CursorLow), uint8_t(12 * 80 + 30)) << "not the cursor as the BIOS put it back";
    } else {
        EXPECT_TRUE(writes.empty()) << "the drawing wrote port " << std::hex << writes.front().Address;
    }
}

INSTANTIATE_TEST_SUITE_P(Adapters, CrtcIndexTest, ::testing::ValuesIn(CrtcCases),
                         [](const ::testing::TestParamInfo<CrtcCase>& info) { return info.param.Name; });

}  // namespace
