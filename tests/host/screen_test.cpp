/*
 * Checks the screen routines by themselves, without installing the clock. StartScreen resets the
 * shared Screen state and measures the simulated PC, so the tests prepare mode, rows and fill
 * before it and place the cursor for writing after it. The tables cover start-up in various modes
 * and the effect of each control byte; the single tests cover line ends, the cursor's source and
 * the limits of MoveCursor. The PC's cursor counts from 0, while MoveCursor counts from 1.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clock/screen.h"
#include "tests/host/machine.h"

using namespace std::string_literals;

namespace {

struct StartCase {
    const char* Name;
    VideoAdapter Adapter;
    uint8_t Mode;
    uint8_t Rows;  // what the VGA reports; 0 leaves the mode's own
    // Planted only if the mode is a text mode; a graphics case ignores it.
    uint8_t AttributeUnderCursor;
    uint8_t ModeAfter, Width, Height, Attribute;
};

// The expected attribute is the planted one without bit 7, so 0x9F gives 0x1F. A graphics mode is
// replaced by mode 3, whose cleared screen gives 0x07. In 0x92, bit 7 lies on top of graphics mode
// 0x12, so that case changes mode too.
const StartCase StartCases[] = {
    {"CgaGraphicsBecomesColourText", VideoAdapter::Cga, 0x04, 0, 0x1E, 3, 80, 25, 0x07},
    {"VgaGraphicsBecomesColourText", VideoAdapter::Vga, 0x13, 0, 0x1E, 3, 80, 25, 0x07},
    {"CgaGivesNoRowCount", VideoAdapter::Cga, 0x03, 0, 0x9F, 3, 80, 25, 0x1F},
    {"Vga43Rows", VideoAdapter::Vga, 0x03, 43, 0x70, 3, 80, 43, 0x70},
    {"Vga50Rows", VideoAdapter::Vga, 0x03, 50, 0xFF, 3, 80, 50, 0x7F},
    {"FortyColumns", VideoAdapter::Cga, 0x01, 0, 0x2A, 1, 40, 25, 0x2A},
    {"MonochromeText", VideoAdapter::Mda, 0x07, 0, 0x8F, 7, 80, 25, 0x0F},
    // Set with bit 7, "keep the screen": text modes 3 and 7, not to be cleared.
    {"KeptColourText", VideoAdapter::Vga, 0x83, 0, 0x1E, 3, 80, 25, 0x1E},
    {"KeptMonochromeText", VideoAdapter::Vga, 0x87, 0, 0x9A, 7, 80, 25, 0x1A},
    {"KeptGraphicsBecomesColourText", VideoAdapter::Vga, 0x92, 0, 0x1E, 3, 80, 25, 0x07},
};

class InitScreenTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(InitScreenTest, SetsTextModeThenMeasuresThenTakesTheAttribute) {
    const StartCase& c = GetParam();
    Machine m(c.Adapter);
    m.pc.SetVideoMode(c.Mode);
    if (c.Rows != 0) m.pc.SetRows(c.Rows);
    if (m.pc.InTextMode()) m.pc.PutText(3, 2, "#", c.AttributeUnderCursor);
    // Start-up must read the attribute at the cursor, so the cursor goes onto the planted cell.
    m.pc.SetCursor(0, 3, 2);

    m.StartScreen();

    EXPECT_EQ(m.pc.Mode(), c.ModeAfter);
    EXPECT_EQ(Screen.ScreenWidth, c.Width);
    EXPECT_EQ(Screen.ScreenHeight, c.Height);
    EXPECT_EQ(Screen.ScreenAttribute, c.Attribute);

    // Text goes where the user sees the cursor, in that attribute.
    const uint8_t column = m.pc.CursorColumn(), row = m.pc.CursorRow();
    WriteText("X", 1);
    EXPECT_EQ(m.pc.TextAt(column, row, 1), "X");
    EXPECT_EQ(m.pc.AttributeAt(column, row), c.Attribute);

    // The bottom row is the measured one: a line end there scrolls, one
    // row higher it does not.
    MoveCursor(1, uint8_t(c.Height - 1));
    m.pc.ClearEvents();
    // With 43 rows the cursor starts on row 41, counted from 0; this line end takes it to 42, the
    // bottom, and the next one has to scroll.
    EndLine();
    EXPECT_EQ(Count(m.pc, SimEvent::Kind::Scroll), 0u);
    EndLine();
    EXPECT_EQ(Count(m.pc, SimEvent::Kind::Scroll), 1u);
    EXPECT_EQ(m.pc.CursorRow(), c.Height - 1);
}

INSTANTIATE_TEST_SUITE_P(Screens, InitScreenTest, ::testing::ValuesIn(StartCases),
                         [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.Name; });

// A run of characters expected on one row, its place counted from 0.
struct Cells {
    uint8_t Column, Row;
    // A std::string and not a C string, because some cases expect zero bytes on the screen.
    std::string Characters;
};

struct WriteCase {
    const char* Name;
    uint8_t Column, Row;
    std::string Bytes;
    std::vector<Cells> Shown;
    uint8_t ColumnAfter, RowAfter;
    unsigned Bells;
};

// The dots beside the text show that neighbouring cells are untouched. In the last case A and B
// fill columns 78 and 79 of row 24, the wrap scrolls them up to row 23, and C and D start the new
// bottom row, which is blank where the fill had dots.
const WriteCase WriteCases[] = {
    {"CarriageReturnGoesToColumnOne", 5, 2, "AB\rC", {{0, 2, "C....AB."}}, 1, 2, 0},
    {"LineFeedKeepsTheColumn", 5, 2, "A\nB", {{5, 2, "A."}, {5, 3, ".B."}}, 7, 3, 0},
    {"BackspaceMovesLeftWithoutErasing", 5, 2, "AB\bC", {{4, 2, ".AC."}}, 7, 2, 0},
    {"BackspaceAtColumnOneDoesNothing", 0, 2, "\bX", {{0, 2, "X."}}, 1, 2, 0},
    {"BellSoundsAndTheCursorStays", 5, 2, "A\aB", {{4, 2, ".AB."}}, 7, 2, 1},
    {"OtherControlBytesAreShown", 5, 2, "\0\t\x1a"s, {{4, 2, ".\0\t\x1a."s}}, 8, 2, 0},
    {"LastColumnMovesToTheNextRow", 78, 2, "AB", {{77, 2, ".AB"}, {0, 3, "."}}, 0, 3, 0},
    {"WrapOffTheBottomRowScrollsFirst", 78, 24, "ABCD", {{77, 23, ".AB"}, {0, 24, "CD "}}, 2, 24, 0},
};

class WriteTextTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteTextTest, ShowsCharactersAndActsOnControls) {
    const WriteCase& c = GetParam();
    Machine m;
    m.pc.FillScreen('.', 0x07);
    m.StartScreen();
    m.pc.SetCursor(0, c.Column, c.Row);
    // Leaves only the bells of the write itself to be counted.
    m.pc.ClearEvents();

    WriteText(c.Bytes.data(), uint8_t(c.Bytes.size()));

    for (const Cells& s : c.Shown)
        EXPECT_EQ(m.pc.TextAt(s.Column, s.Row, uint8_t(s.Characters.size())), s.Characters)
            << "at " << int(s.Column) << "," << int(s.Row);
    EXPECT_EQ(m.pc.CursorColumn(), c.ColumnAfter);
    EXPECT_EQ(m.pc.CursorRow(), c.RowAfter);
    EXPECT_EQ(Count(m.pc, SimEvent::Kind::Bell), c.Bells);
}

INSTANTIATE_TEST_SUITE_P(Bytes, WriteTextTest, ::testing::ValuesIn(WriteCases),
                         [](const ::testing::TestParamInfo<WriteCase>& info) { return info.param.Name; });

TEST(WriteText, EndLineAfterTheLastColumnLeavesTheRowBetweenEmpty) {
    Machine m;
    m.pc.FillScreen(' ', 0x07);
    m.StartScreen();
    m.pc.SetCursor(0, 70, 2);

    // Ten characters from column 70 end in column 79, so the cursor has already wrapped to row 3
    // and EndLine moves it on to row 4.
    WriteText("0123456789", 10);
    EndLine();
    WriteText("next", 4);

    EXPECT_EQ(m.pc.TextAt(70, 2, 10), "0123456789");
    EXPECT_EQ(m.pc.Row(3), std::string(80, ' '));
    EXPECT_EQ(m.pc.TextAt(0, 4, 4), "next");
}

TEST(WriteText, StartsWhereAProgramPutThePage0CursorByWritingTheBiosDataArea) {
    Machine m;
    m.pc.FillScreen('.', 0x07);
    m.StartScreen();
    m.pc.SetCursor(0, 5, 2);
    WriteText("A", 1);
    // A decoy: text that followed page 1's cursor would land at 60,20.
    m.pc.SetCursor(1, 60, 20);
    // Some programs move the cursor so, without the BIOS; 40:50 is page 0's,
    // column in the low byte.
    m.pc.SetWord(0x450, 17 << 8 | 33);

    WriteText("BC", 2);

    EXPECT_EQ(m.pc.TextAt(32, 17, 4), ".BC.");
    // Where the text would go if WriteText remembered the cursor from its last write.
    EXPECT_EQ(m.pc.TextAt(6, 2, 2), "..");
    EXPECT_EQ(m.pc.CursorColumn(), 35);
    EXPECT_EQ(m.pc.CursorRow(), 17);
}

TEST(MoveCursor, RefusesAnyPlaceOffTheScreen) {
    Machine m;
    m.StartScreen();
    // Places count from 1, so 80,25 is the last cell, and 0 is as far off the screen as 81 or 26.
    const struct {
        uint8_t Column, Row;
        bool Moves;
    } moves[] = {{1, 1, true}, {80, 25, true}, {0, 5, false}, {5, 0, false},
                 {81, 5, false}, {5, 26, false}, {255, 5, false}, {81, 26, false}};
    for (const auto& move : moves) {
        // None of the places in the table is this one, so a changed cursor means that the move was
        // made.
        m.pc.SetCursor(0, 40, 12);
        MoveCursor(move.Column, move.Row);
        const bool moved = m.pc.CursorColumn() != 40 || m.pc.CursorRow() != 12;
        EXPECT_EQ(moved, move.Moves) << int(move.Column) << "," << int(move.Row);
        if (move.Moves) {
            EXPECT_EQ(m.pc.CursorColumn(), move.Column - 1);
            EXPECT_EQ(m.pc.CursorRow(), move.Row - 1);
        }
    }
}

}  // namespace
