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
    // Halved at the middle one, so that no count goes through every test;
    // each test that decides is still one of equality.
    const uint16_t ticks = Clock.TickCount;
    if (ticks == TicksPerFiveSeconds) {
        Clock.TickCount = 0;
    } else if (ticks < TicksToSecond3 ? ticks != TicksToSecond1 && ticks != TicksToSecond2
                                      : ticks != TicksToSecond3 && ticks != TicksToSecond4) {
        // Between ticks Seconds and Minutes stay below 60 and Hours below
        // 24, so only a tick that counts a second can bring one to its carry.
        return;
    }
    ++Clock.Seconds;
    ++Clock.SecondsSinceSync;  // wraps from 65,535 to 0 by design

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

extern "C" void CountPendingTick() {
    // TimerTick draws only when SecondsSinceSync equals SyncInterval as it
    // starts, and adds at most 1 to it. One short of a due drawing, it
    // keeps the time and does not draw; set back, the drawing stays due:
    // past SyncInterval, it would come round again only after 65,536
    // seconds.
    const bool drawingDue = Clock.SecondsSinceSync == Clock.SyncInterval;
    if (drawingDue) --Clock.SecondsSinceSync;
    TimerTick();
    if (drawingDue) Clock.SecondsSinceSync = Clock.SyncInterval;
}
