/*
 * Feeds command tails to the program and checks one of two outcomes. An accepted tail leaves it
 * resident with the parsed values in Clock; a rejected one ends it with exit code 1 and the timer
 * vector as it was.
 */
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "clock/clock_state.h"
#include "tests/host/case_name.h"
#include "tests/tables/expected_messages.h"
#include "tests/host/machine.h"
#include "tests/tables/parameter_cases.h"

namespace {

class ParameterTest : public ::testing::TestWithParam<ParameterRow> {};

TEST_P(ParameterTest, InstallsOrReportsTheFirstBadParameter) {
    const ParameterRow& c = GetParam();
    Machine m;
    m.pc.FillScreen(' ', 0x07);
    m.pc.SetCursor(0, 0, 3);
    const uint32_t timerBefore = m.pc.Vector(0x08);

    const ProgramEnd end = m.Run(c.Tail);

    // Rejects is 0 for a good tail, otherwise the 1-based number of the bad parameter, hence the
    // index one lower below.
    if (c.Rejects == 0) {
        EXPECT_EQ(end.How, ProgramEnd::Kind::StayedResident);
        EXPECT_EQ(end.ExitCode, 0);
        EXPECT_EQ(Clock.ClockColumn, c.Column);
        EXPECT_EQ(Clock.ClockRow, c.Row);
        EXPECT_EQ(Clock.SyncInterval, c.Interval);
        // The test delivers no tick, so installing alone must draw nothing.
        for (uint8_t row = 0; row < m.pc.Rows(); ++row)
            EXPECT_EQ(m.pc.Row(row), std::string(80, ' ')) << "row " << int(row);
        return;
    }
    EXPECT_EQ(end.How, ProgramEnd::Kind::Terminated);
    EXPECT_EQ(end.ExitCode, 1);
    EXPECT_EQ(m.pc.Vector(0x08), timerBefore);
    // Exactly one message on the whole screen, on the cursor's row.
    const std::string& message = ExpectedMessages[c.Rejects - 1];
    for (uint8_t row = 0; row < m.pc.Rows(); ++row) {
        // Padding makes the comparison cover the rest of the row. A message over 80 bytes would
        // wrap the unsigned count.
        const std::string expected = row == 3 ? message + std::string(80 - message.size(), ' ') : std::string(80, ' ');
        EXPECT_EQ(m.pc.Row(row), expected) << "row " << int(row);
    }
}

INSTANTIATE_TEST_SUITE_P(CommandTails, ParameterTest, ::testing::ValuesIn(ParameterRows),
                         [](const ::testing::TestParamInfo<ParameterRow>& info) {
                             return CaseName(info.param.Tail);
                         });

}  // namespace
