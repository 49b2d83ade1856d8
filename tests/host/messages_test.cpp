/*
 * Runs the program with command tails it rejects and checks the screen cell by cell: the message
 * starts at the cursor, and the cursor ends at the start of the next row.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tables/expected_messages.h"
#include "tests/host/machine.h"

namespace {

struct MessageCase {
    const char* CommandTail;
    int Parameter;
    std::size_t Bytes;
};

const MessageCase MessageCases[] = {
    {"", 1, 22},
    {" 5 25 1", 2, 22},
    {" 5 5", 3, 60},
};

class MessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MessageTest, AppearsAtTheCursorInItsColoursAndEndsTheLine) {
    const MessageCase& c = GetParam();
    Machine m;
    m.pc.FillScreen('.', 0x07);
    // 0x9E is 0x1E with the blink bit (bit 7) set. The message must come out in 0x1E: same
    // colours, no blinking.
    m.pc.PutText(4, 7, "#", 0x9E);
    m.pc.SetCursor(0, 4, 7);

    m.Run(c.CommandTail);

    const std::string& message = ExpectedMessages[c.Parameter - 1];
    // An ASSERT, because the checks below work out their columns from this length: 60 bytes fill
    // columns 4 to 63, and column 64 must still hold its dot.
    ASSERT_EQ(message.size(), c.Bytes);
    EXPECT_EQ(m.pc.TextAt(0, 7, 4), "....");
    EXPECT_EQ(m.pc.TextAt(4, 7, uint8_t(c.Bytes)), message);
    EXPECT_EQ(m.pc.TextAt(uint8_t(4 + c.Bytes), 7, 1), ".");
    for (uint8_t column = 4; column < 4 + c.Bytes; ++column)
        EXPECT_EQ(m.pc.AttributeAt(column, 7), 0x1E) << "column " << int(column);
    EXPECT_EQ(m.pc.Row(8), std::string(80, '.'));
    EXPECT_EQ(m.pc.CursorColumn(), 0);
    EXPECT_EQ(m.pc.CursorRow(), 8);

    // Straight to the screen: DOS is asked for the time and the end only.
    EXPECT_EQ(DosCalls(m.pc), (std::vector<uint16_t>{0x2C00, 0x4C01}));
    EXPECT_EQ(m.pc.StandardOutput(), "");
}

INSTANTIATE_TEST_SUITE_P(Parameters, MessageTest, ::testing::ValuesIn(MessageCases),
                         [](const ::testing::TestParamInfo<MessageCase>& info) {
                             return "Parameter" + std::to_string(info.param.Parameter);
                         });

}  // namespace
