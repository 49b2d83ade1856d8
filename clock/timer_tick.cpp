#include "clock/timer_tick.h"

#include "clock/clock_state.h"
#include "clock/draw_clock.h"

namespace {

// 91 ticks of the PC timer make five counted seconds: 18 + 18 + 18 + 18 + 19.
constexpr uint16_t TicksToSecond1 = 18;
constexpr uint16_t TicksToSecond2 = 36;
constexpr uint16_t TicksToSecond3 = 54;
constexpr uint16_t TicksToSecond4 = 72;
constexpr uint16_t TicksPerFiveSeconds = 91;
constexpr uint16_t SecondsPerMinute = 60;
constexpr uint16_t MinutesPerHour = 60;
constexpr uint16_t HoursPerDay = 24;

void CountSecond() {
    ++Clock.Seconds;
    ++Clock.SecondsSinceSync;  // wraps from 65,535 to 0 by design
}

}  // namespace

extern "C" void TimerTick() {
    ++Clock.TickCount;

    // Tested before this tick's second is counted, so a drawing comes one
    // tick after the second that completed the interval.
    if (Clock.SecondsSinceSync == Clock.SyncInterval) {
        DrawClock();
        Clock.SecondsSinceSync = 0;
    }

    // The five tick counts that end a second differ, so at most one holds.
    switch (Clock.TickCount) {
    case TicksToSecond1:
    case TicksToSecond2:
    case TicksToSecond3:
    case TicksToSecond4:
        CountSecond();
        break;
    case TicksPerFiveSeconds:
        CountSecond();
        Clock.TickCount = 0;
        break;
    }

    if (Clock.Seconds == SecondsPerMinute) {
        Clock.Seconds = 0;
        ++Clock.Minutes;
    }
    if (Clock.Minutes == MinutesPerHour) {
        Clock.Minutes = 0;
        ++Clock.Hours;
    }
    if (Clock.Hours == HoursPerDay)
        Clock.Hours = 0;
}
