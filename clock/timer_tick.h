#pragma once

// The work of one timer tick, run by the interrupt 08h entry, which then
// hands the tick on to OldTimerHandler.
extern "C" void TimerTick();
