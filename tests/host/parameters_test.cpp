#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "clock/clock_state.h"
#include "tests/host/case_name.h"
#include "tests/expected_messages.h"
#include "tests/host/machine.h"

namespace {

struct ParameterCase {
    const char* CommandTail;
    int RejectedParameter;  // 0 when the clock installs
    uint8_t Column;
    uint8_t Row;
    uint16_t Interval;
};

const ParameterCase ParameterCases[] = {
    {" 73 24 5", 0, 73, 24, 5},
    {" 0 0 0", 0, 0, 0, 0},
    {" 74 1 1", 1, 0, 0, 0},
    {" $49 1 1", 0, 73, 1, 1},
    {" $4A 1 1", 1, 0, 0, 0},
    {" $4a 1 1", 1, 0, 0, 0},
    {" 256 1 1", 0, 0, 1, 1},
    {" 329 1 1", 0, 73, 1, 1},
    {" 330 1 1", 1, 0, 0, 0},
    {" -1 1 1", 1, 0, 0, 0},
    {" -183 1 1", 0, 73, 1, 1},
    {" 5 25 1", 2, 0, 0, 0},
    {" 5 -232 1", 0, 5, 24, 1},
    {" + 1 1", 1, 0, 0, 0},
    {" 1 - 1", 2, 0, 0, 0},
    {" 1 1 $", 3, 0, 0, 0},
    {" 12a 1 1", 1, 0, 0, 0},
    {" 1 a12 1", 2, 0, 0, 0},
    {" 1 1 1.5", 3, 0, 0, 0},
    {" 0x10 1 1", 1, 0, 0, 0},
    {" 1 1 2147483648", 3, 0, 0, 0},
    {" 1 1 -2147483648", 0, 1, 1, 0},
    {" 1 1 9999999999", 3, 0, 0, 0},
    {" 1 1 4294967296", 3, 0, 0, 0},
    {" 1 1 $100000000", 3, 0, 0, 0},
    {" 1 1 $FFFFFFFF", 0, 1, 1, 65535},
    {" 1 1 -1", 0, 1, 1, 65535},
    {" 1 1 65536", 0, 1, 1, 0},
    {" 1 1 65537", 0, 1, 1, 1},
    {" 1 1 70000", 0, 1, 1, 4464},
    {"\t7\t\t8 \t 9\t", 0, 7, 8, 9},
    {"   10     11   12   ", 0, 10, 11, 12},
    {" 1 2 3 x $ -1.5", 0, 1, 2, 3},
    {" x y z", 1, 0, 0, 0},
    {" 99 y z", 1, 0, 0, 0},
    {" 5 5 z", 3, 0, 0, 0},
    {"", 1, 0, 0, 0},
    {" 5 5", 3, 0, 0, 0},
};

class ParameterTest : public ::testing::TestWithParam<ParameterCase> {};

TEST_P(ParameterTest, InstallsOrReportsTheFirstBadParameter) {
    const ParameterCase& c = GetParam();
    Machine m;
    m.pc.FillScreen(' ', 0x07);
    m.pc.SetCursor(0, 0, 3);
    const uint32_t timerBefore = m.pc.Vector(0x08);

    const ProgramEnd end = m.Run(c.CommandTail);

    if (c.RejectedParameter == 0) {
        EXPECT_EQ(end.How, ProgramEnd::Kind::StayedResident);
        EXPECT_EQ(end.ExitCode, 0);
        EXPECT_EQ(Clock.ClockColumn, c.Column);
        EXPECT_EQ(Clock.ClockRow, c.Row);
        EXPECT_EQ(Clock.SyncInterval, c.Interval);
        for (uint8_t row = 0; row < m.pc.Rows(); ++row)
            EXPECT_EQ(m.pc.Row(row), std::string(80, ' ')) << "row " << int(row);
        return;
    }
    EXPECT_EQ(end.How, ProgramEnd::Kind::Terminated);
    EXPECT_EQ(end.ExitCode, 1);
    EXPECT_EQ(m.pc.Vector(0x08), timerBefore);
    // Exactly one message on the whole screen, on the cursor's row.
    const std::string& message = ExpectedMessages[c.RejectedParameter - 1];
    for (uint8_t row = 0; row < m.pc.Rows(); ++row) {
        const std::string expected = row == 3 ? message + std::string(80 - message.size(), ' ') : std::string(80, ' ');
        EXPECT_EQ(m.pc.Row(row), expected) << "row " << int(row);
    }
}

INSTANTIATE_TEST_SUITE_P(CommandTails, ParameterTest, ::testing::ValuesIn(ParameterCases),
                         [](const ::testing::TestParamInfo<ParameterCase>& info) {
                             return CaseName(info.param.CommandTail);
                         });

}  // namespace
