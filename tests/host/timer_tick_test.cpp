/*
 * Checks on which timer ticks the resident clock draws and what time it then shows. The tests
 * start the program on a fresh Machine, with the interval as third parameter, and deliver ticks
 * one by one; Tick tells whether that tick drew. A counted second changes Clock at once, but the
 * drawing it makes due comes one tick later. Clock is shared by the tests, so it is read only
 * after Run.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clock/clock_state.h"
#include "tests/host/machine.h"
#include "tests/tables/tick_model.h"

namespace {

// Delivers `ticks` ticks to a clock installed at column 1, row 1 and lists
// every drawing with the time it showed.
std::vector<Drawing> Drawings(Machine& m, uint64_t ticks) {
    // Ticks are numbered from 1 within this call, so the numbers match the tick model only if none
    // was delivered since Run.
    std::vector<Drawing> drawings;
    for (uint64_t tick = 1; tick <= ticks; ++tick)
        if (m.Tick()) drawings.push_back({tick, m.ShownAt(1, 1)});
    return drawings;
}

struct SeedCase {
    uint8_t Hundredths;
    uint16_t Seed;
};

class TickSeedTest : public ::testing::TestWithParam<SeedCase> {};

TEST_P(TickSeedTest, SeedsFromHundredthsAndCountsTheFirstSecondAt18) {
    Machine m;
    m.pc.SetTime(12, 34, 56, GetParam().Hundredths);
    m.Run(" 1 1 100");
    EXPECT_EQ(Clock.TickCount, GetParam().Seed);

    unsigned tick = 0;
    // The limit of 100 makes a clock that never advances fail the check below instead of looping
    // forever.
    while (Clock.Seconds == 56 && tick < 100) {
        m.Tick();
        ++tick;
    }
    // The seed counts as ticks already passed: with 99 hundredths it is 6, and the second is full
    // after 12 ticks.
    EXPECT_EQ(tick, 18u - GetParam().Seed);
}

// The values sit on both sides of the rounding steps and fit (hundredths + 9) / 18 in whole
// numbers: 26 gives 35 / 18 = 1, 27 gives 36 / 18 = 2.
INSTANTIATE_TEST_SUITE_P(Hundredths, TickSeedTest,
                         ::testing::Values(SeedCase{0, 0}, SeedCase{8, 0}, SeedCase{9, 1}, SeedCase{26, 1},
                                           SeedCase{27, 2}, SeedCase{98, 5}, SeedCase{99, 6}),
                         [](const ::testing::TestParamInfo<SeedCase>& info) {
                             return "Hundredths" + std::to_string(info.param.Hundredths);
                         });

TEST(TimerTick, FollowsTheWorkedExampleForIntervalTwo) {
    Machine m;
    m.Run(" 1 1 2");

    struct Row {
        unsigned Tick;
        uint16_t TickCount;
        bool Drawn;
        uint16_t SecondsSinceSync;
    };
    // TickCount runs from 0 to 90 and starts over, so five seconds take 91 ticks. Four of them
    // take 18 ticks; the fifth, from tick 72 to tick 91, takes 19.
    const Row rows[] = {
        {1, 1, false, 0},   {17, 17, false, 0}, {18, 18, false, 1}, {36, 36, false, 2},
        {37, 37, true, 0},  {54, 54, false, 1}, {72, 72, false, 2}, {73, 73, true, 0},
        {91, 0, false, 1},  {92, 1, false, 1},  {109, 18, false, 2}, {110, 19, true, 0},
    };
    std::vector<Drawing> drawings;
    const Row* next = rows;
    for (unsigned tick = 1; tick <= 110; ++tick) {
        const bool drawn = m.Tick();
        if (drawn) drawings.push_back({tick, m.ShownAt(1, 1)});
        // Rows must be in ascending tick order, and the loop must end at the last row's tick:
        // after that, next points past the array.
        if (tick == next->Tick) {
            EXPECT_EQ(Clock.TickCount, next->TickCount) << "tick " << tick;
            EXPECT_EQ(drawn, next->Drawn) << "tick " << tick;
            EXPECT_EQ(Clock.SecondsSinceSync, next->SecondsSinceSync) << "tick " << tick;
            ++next;
        }
    }
    EXPECT_EQ(drawings, IntervalTwoDrawings);
}

TEST(TimerTick, IntervalOneDrawsAfterEveryCountedSecond) {
    Machine m;
    m.Run(" 1 1 1");

    std::vector<Drawing> expected;
    const char* const shown[] = {"12:34:57", "12:34:58", "12:34:59", "12:35:00", "12:35:01",
                                 "12:35:02", "12:35:03", "12:35:04", "12:35:05", "12:35:06"};
    for (unsigned n = 1; n <= 10; ++n) expected.push_back({TickCountingSecond(n, 0) + 1, shown[n - 1]});
    // Stops on the tick that counts the eleventh second, one before its drawing, so exactly ten
    // are listed.
    EXPECT_EQ(Drawings(m, TickCountingSecond(11, 0)), expected);
}

class IntervalZeroTest : public ::testing::TestWithParam<uint8_t> {};

// Slow-ish: runs the 65,536 counted seconds (about 1.2 million ticks) to the wrap.
TEST_P(IntervalZeroTest, DrawsEveryTickUpToTheFirstSecondAndAgainAfterTheWrap) {
    Machine m;
    m.pc.SetTime(12, 34, 56, GetParam());
    m.Run(" 1 1 0");
    const unsigned seed = Clock.TickCount;

    std::vector<Drawing> expected;
    // With interval 0 a drawing is due while SecondsSinceSync is 0. The tick that counts the first
    // second still draws, with the old time; the 16-bit count then has to wrap to 0 before drawing
    // resumes.
    for (uint64_t tick = 1; tick <= TickCountingSecond(1, seed); ++tick) expected.push_back({tick, "12:34:56"});
    // 12:34:56 plus 65,536 seconds (18:12:16).
    for (uint64_t tick = TickCountingSecond(65536, seed) + 1; tick <= TickCountingSecond(65537, seed); ++tick)
        expected.push_back({tick, "06:47:12"});

    EXPECT_EQ(expected.front().Tick, 1u);
    // Seed 0 gives 18 + 18 = 36 drawings, seed 6 gives 12 + 18 = 30.
    EXPECT_EQ(expected.size(), (18 - seed) + 18);
    // The 500 extra ticks show that drawing stops again after the second run.
    EXPECT_EQ(Drawings(m, TickCountingSecond(65537, seed) + 500), expected);
}

INSTANTIATE_TEST_SUITE_P(Seeds, IntervalZeroTest, ::testing::Values(0, 99),
                         [](const ::testing::TestParamInfo<uint8_t>& info) {
                             return "Hundredths" + std::to_string(info.param);
                         });

TEST(TimerTick, IntervalOfAllOnesFirstDrawsAfter65535Seconds) {
    Machine m;
    m.Run(" 1 1 65535");

    // 12:34:56 plus 65,535 seconds.
    const std::vector<Drawing> expected = {{TickCountingSecond(65535, 0) + 1, "06:47:11"}};
    EXPECT_EQ(Drawings(m, TickCountingSecond(65535, 0) + 100), expected);
}

// Hour, Minute and Second are the time at the start; Hours, Minutes and Seconds are what Clock
// must hold one second later.
struct CarryCase {
    uint8_t Hour, Minute, Second;
    const char* ShownAfterASecond;
    uint16_t Hours, Minutes, Seconds;
};

class CarryTest : public ::testing::TestWithParam<CarryCase> {};

TEST_P(CarryTest, ACountedSecondCarriesOnTheSameTick) {
    const CarryCase& c = GetParam();
    Machine m;
    m.pc.SetTime(c.Hour, c.Minute, c.Second, 0);
    m.Run(" 1 1 1");

    // Zero hundredths give seed 0, so the 18th tick counts the second. All carries must be done by
    // then, before the 19th tick draws.
    for (unsigned tick = 1; tick <= 18; ++tick) EXPECT_FALSE(m.Tick());
    EXPECT_EQ(Clock.Hours, c.Hours);
    EXPECT_EQ(Clock.Minutes, c.Minutes);
    EXPECT_EQ(Clock.Seconds, c.Seconds);
    EXPECT_TRUE(m.Tick());
    EXPECT_EQ(m.ShownAt(1, 1), c.ShownAfterASecond);
}

INSTANTIATE_TEST_SUITE_P(Times, CarryTest,
                         ::testing::Values(CarryCase{23, 59, 59, "00:00:00", 0, 0, 0},
                                           CarryCase{12, 59, 59, "13:00:00", 13, 0, 0},
                                           CarryCase{9, 5, 6, "09:05:07", 9, 5, 7},
                                           CarryCase{0, 0, 0, "00:00:01", 0, 0, 1},
                                           CarryCase{23, 58, 59, "23:59:00", 23, 59, 0},
                                           // Each field at 9 and 10, and at 59 and 23 before they wrap.
                                           CarryCase{9, 9, 8, "09:09:09", 9, 9, 9},
                                           CarryCase{10, 10, 9, "10:10:10", 10, 10, 10},
                                           CarryCase{9, 59, 59, "10:00:00", 10, 0, 0},
                                           CarryCase{10, 9, 59, "10:10:00", 10, 10, 0},
                                           CarryCase{23, 59, 58, "23:59:59", 23, 59, 59}),
                         [](const ::testing::TestParamInfo<CarryCase>& info) {
                             return std::string("From") + std::to_string(info.param.Hour) + "h" +
                                    std::to_string(info.param.Minute) + "m" + std::to_string(info.param.Second) + "s";
                         });

}  // namespace
