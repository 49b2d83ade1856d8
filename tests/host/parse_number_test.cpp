/*
 * Feeds single texts to ParseNumber and compares both the returned value and the code left in the
 * shared Clock state.
 */
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "clock/clock_state.h"
#include "installer/command_line.h"
#include "tests/host/case_name.h"

namespace {

struct ParseCase {
    const char* Text;
    int32_t Value;
    uint16_t Code;  // 0, or the 1-based position of the failure
};

// Taken from the limits because -2147483648 would be a minus applied to a literal too large for a
// 32-bit int.
constexpr int32_t Smallest = std::numeric_limits<int32_t>::min();

// Positions count leading spaces, signs and the $. A text that ends too early fails one past its
// end. So does 2147483648, at 11, since its digits still fit 32 unsigned bits and only the signed
// range is exceeded; 4294967296 does not fit them and fails at its last digit, 10.
const ParseCase ParseCases[] = {
    {"0", 0, 0},
    {"+5", 5, 0},
    {"-0", 0, 0},
    {"00073", 73, 0},
    {"000000000000000000073", 73, 0},
    {"  12", 12, 0},
    {"2147483647", 2147483647, 0},
    {"-2147483648", Smallest, 0},
    {"268435455", 268435455, 0},
    {"$49", 73, 0},
    {"$4a", 74, 0},
    {"$FFFFFFFF", -1, 0},
    {"$80000000", Smallest, 0},
    {"-$80000000", Smallest, 0},
    {"-$1", -1, 0},
    {"$0000000000ff", 255, 0},
    {"", 0, 1},
    {"   ", 0, 4},
    {"+", 0, 2},
    {"-", 0, 2},
    {"$", 0, 2},
    {"-$", 0, 3},
    {"+-1", 0, 2},
    {"$-1", 0, 2},
    {"12a", 0, 3},
    {"a12", 0, 1},
    {"1.5", 0, 2},
    {"0x10", 0, 2},
    {"12 ", 0, 3},
    {"$12G", 0, 4},
    {"2147483648", 0, 11},
    {"-2147483649", 0, 12},
    {"9999999999", 0, 10},
    {"2684354560", 0, 10},  // nine digits reach 2^28: the tenth fails
    {"4294967296", 0, 10},
    {"  9999999999", 0, 12},
    {"$100000000", 0, 10},
    {"$123456789", 0, 10},
};

class ParseNumberTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseNumberTest, GivesValueAndCode) {
    const ParseCase& c = GetParam();
    ParameterString text{};
    // The length stops at the first zero byte, so a case cannot contain one.
    text.Length = uint8_t(std::strlen(c.Text));
    std::memcpy(text.Bytes, c.Text, text.Length);
    Clock.ParseCode = 0xBEEF;  // every parse must overwrite it

    EXPECT_EQ(ParseNumber(text), c.Value);
    EXPECT_EQ(Clock.ParseCode, c.Code);
}

INSTANTIATE_TEST_SUITE_P(Texts, ParseNumberTest, ::testing::ValuesIn(ParseCases),
                         [](const ::testing::TestParamInfo<ParseCase>& info) {
                             return CaseName(info.param.Text);
                         });

}  // namespace
