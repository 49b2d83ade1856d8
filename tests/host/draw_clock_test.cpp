#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clock/screen.h"
#include "tests/host/machine.h"

namespace {

// Positions here are the simulated PC's, 0-based.
struct Text {
    uint8_t Column, Row;
    const char* Characters;
};

struct DrawCase {
    const char* Name;
    VideoAdapter Adapter;
    uint8_t Mode;
    const char* CommandTail;
    uint8_t CursorColumn, CursorRow;  // where the interrupted program left it
    std::vector<Text> Before;         // on the screen before the tick
    bool Scrolls;
    std::vector<Text> Clock;
    uint8_t CursorColumnAfter, CursorRowAfter;
    uint8_t Hour = 12, Minute = 34, Second = 56;  // at start-up, drawn on the first tick
};

const DrawCase DrawCases[] = {
    {"Column73FillsToTheLastColumn", VideoAdapter::Vga, 3, " 73 5 0", 10, 10, {}, false,
     {{72, 4, "09:10:09"}}, 10, 10, 9, 10, 9},
    {"Column0WrapsOffTheBottomRow", VideoAdapter::Vga, 3, " 0 5 0", 74, 24,
     {{0, 0, "TOP"}, {10, 24, "MARK"}}, true,
     {{74, 23, "12:34:"}, {0, 24, "56"}}, 74, 24},
    {"Row0DrawsAtTheCursor", VideoAdapter::Vga, 3, " 10 0 0", 3, 3, {}, false,
     {{3, 3, "12:34:56"}}, 3, 3},
    {"FortyColumnsAt33EndsInTheLastColumn", VideoAdapter::Cga, 1, " 33 3 0", 0, 20, {}, false,
     {{32, 2, "12:34:56"}}, 0, 20},
    {"FortyColumnsAt38Wraps", VideoAdapter::Cga, 1, " 38 3 0", 0, 20, {}, false,
     {{37, 2, "10:"}, {0, 3, "09:10"}}, 0, 20, 10, 9, 10},
    {"FortyColumnsAt41DrawsAtTheCursor", VideoAdapter::Cga, 1, " 41 3 0", 5, 10, {}, false,
     {{5, 10, "12:34:56"}}, 5, 10},
    // A program hides its cursor off the screen; it stays hidden.
    {"CursorBelowTheScreenComesBack", VideoAdapter::Vga, 3, " 73 5 0", 10, 25, {}, false,
     {{72, 4, "12:34:56"}}, 10, 25},
    {"CursorRightOfTheScreenComesBack", VideoAdapter::Vga, 3, " 20 5 0", 80, 10, {}, false,
     {{19, 4, "12:34:56"}}, 80, 10},
    // Read as column and row 0, once 1 is added in 8 bits.
    {"CursorAtTheLastBiosPlaceComesBack", VideoAdapter::Vga, 3, " 20 5 0", 255, 255, {}, false,
     {{19, 4, "12:34:56"}}, 255, 255},
    {"MonochromeText", VideoAdapter::Mda, 7, " 73 5 0", 10, 10, {}, false,
     {{72, 4, "23:59:59"}}, 10, 10, 23, 59, 59},
};

class DrawClockTest : public ::testing::TestWithParam<DrawCase> {};

TEST_P(DrawClockTest, DrawsInThreePiecesAndPutsTheCursorBack) {
    const DrawCase& c = GetParam();
    Machine m(c.Adapter);
    m.pc.SetVideoMode(c.Mode);
    m.pc.FillScreen('.', 0x07);
    m.pc.PutText(0, 0, ".", 0xCE);  // under the cursor at start-up: blink bit set
    m.pc.SetTime(c.Hour, c.Minute, c.Second, 0);
    ASSERT_EQ(m.Run(c.CommandTail).How, ProgramEnd::Kind::StayedResident);

    for (const Text& t : c.Before) m.pc.PutText(t.Column, t.Row, t.Characters, 0x07);
    m.pc.SetCursor(0, c.CursorColumn, c.CursorRow);
    const uint8_t columns = m.pc.Columns(), rows = m.pc.Rows();
    std::vector<std::string> expected(rows, std::string(columns, '.'));
    for (const Text& t : c.Before) expected[t.Row].replace(t.Column, std::string(t.Characters).size(), t.Characters);
    if (c.Scrolls) {
        expected.erase(expected.begin());
        expected.push_back(std::string(columns, ' '));
    }
    for (const Text& t : c.Clock) expected[t.Row].replace(t.Column, std::string(t.Characters).size(), t.Characters);

    ASSERT_TRUE(m.Tick());

    for (uint8_t row = 0; row < rows; ++row) EXPECT_EQ(m.pc.Row(row), expected[row]) << "row " << int(row);
    for (const Text& t : c.Clock)
        for (uint8_t i = 0; t.Characters[i] != 0; ++i)
            EXPECT_EQ(m.pc.AttributeAt(uint8_t(t.Column + i), t.Row), 0x4E) << "column " << int(t.Column + i);
    if (c.Scrolls) {
        EXPECT_EQ(m.pc.AttributeAt(79, 24), 0x4E);
    }
    EXPECT_EQ(m.pc.CursorColumn(), c.CursorColumnAfter);
    EXPECT_EQ(m.pc.CursorRow(), c.CursorRowAfter);

    unsigned writes = 0;
    for (const SimEvent& e : m.pc.Events()) writes += e.What == SimEvent::Kind::TextWrite;
    EXPECT_EQ(writes, 8u);
}

INSTANTIATE_TEST_SUITE_P(Places, DrawClockTest, ::testing::ValuesIn(DrawCases),
                         [](const ::testing::TestParamInfo<DrawCase>& info) { return info.param.Name; });


// A program writes the CRT controller's index, a drawing tick comes, then
// the program writes the value to the data port.
struct CrtcCase {
    const char* Name;
    VideoAdapter Adapter;
    uint8_t Mode;
    uint16_t Port;
    bool ReadsBack;
};

class CrtcIndexTest : public ::testing::TestWithParam<CrtcCase> {};

TEST_P(CrtcIndexTest, OnAVgaTheValueReachesTheProgramsRegisterElsewhereTheIndexIsNeverWritten) {
    constexpr uint8_t StartAddressHigh = 0x0C, CursorLow = 0x0F, Value = 0x5A;
    const CrtcCase& c = GetParam();
    Machine m(c.Adapter);
    m.pc.SetVideoMode(c.Mode);
    ASSERT_EQ(m.Run(" 10 5 0").How, ProgramEnd::Kind::StayedResident);
    std::vector<SimEvent> writes;
    for (const SimEvent& e : m.pc.Events())
        if (e.What == SimEvent::Kind::PortWrite) writes.push_back(e);
    EXPECT_TRUE(writes.empty()) << "the installation wrote port " << std::hex << writes.front().Address;

    m.pc.SetCursor(0, 30, 12);
    m.pc.PortWrite(c.Port, StartAddressHigh);
    ASSERT_TRUE(m.Tick());
    for (const SimEvent& e : m.pc.Events())
        if (e.What == SimEvent::Kind::PortWrite) writes.push_back(e);
    m.pc.PortWrite(uint16_t(c.Port + 1), Value);

    if (c.ReadsBack) {
        EXPECT_EQ(m.pc.CrtcRegister(StartAddressHigh), Value);
        EXPECT_EQ(m.pc.CrtcRegister(CursorLow), uint8_t(12 * 80 + 30)) << "not the cursor as the BIOS put it back";
    } else {
        EXPECT_TRUE(writes.empty()) << "the drawing wrote port " << std::hex << writes.front().Address;
    }
}

INSTANTIATE_TEST_SUITE_P(Adapters, CrtcIndexTest,
                         ::testing::Values(CrtcCase{"VgaColour", VideoAdapter::Vga, 3, 0x3D4, true},
                                           CrtcCase{"VgaMonochrome", VideoAdapter::Vga, 7, 0x3B4, true},
                                           CrtcCase{"Ega", VideoAdapter::Ega, 3, 0x3D4, false},
                                           CrtcCase{"Cga", VideoAdapter::Cga, 3, 0x3D4, false},
                                           CrtcCase{"Mda", VideoAdapter::Mda, 7, 0x3B4, false}),
                         [](const ::testing::TestParamInfo<CrtcCase>& info) { return info.param.Name; });

}  // namespace
