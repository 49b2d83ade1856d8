#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/entry_layout.h"

// Every variable of the clock. The installer fills it before the timer is
// hooked; from then on only the tick touches it (TimerTick, CountPendingTick,
// DrawClock and the timer entry, which
// reaches OldTimerHandler through Clock's address: platform/entry_layout.h).
struct ClockState {
    uint32_t OldTimerHandler;   // offset in the low word, segment in the high word
    uint16_t ParseCode;
    uint8_t ClockColumn;        // 1-based; 0 draws at the cursor
    uint8_t ClockRow;
    uint8_t SavedColumn;
    uint8_t SavedRow;
    uint16_t Hours;
    uint16_t Minutes;
    uint16_t Seconds;
    uint16_t Hundredths;
    uint16_t TickCount;         // ticks into the current 91-tick, five-second cycle
    uint16_t SecondsSinceSync;  // wraps at 65,536
    uint16_t SyncInterval;
};

extern "C" ClockState Clock;

static_assert(offsetof(ClockState, OldTimerHandler) == OldTimerHandlerOffsetBytes,
              "timer_entry.S chains through Clock + OldTimerHandlerOffsetBytes");
