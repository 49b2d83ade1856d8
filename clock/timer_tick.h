#pragma once

// The work of one timer tick, run by the interrupt 08h entry, which then
// hands the tick on to OldTimerHandler.
extern "C" void TimerTick();

// The time keeping of TimerTick without its drawing, for a tick that came in
// while another was still running and is counted once that one is done. A
// drawing that falls due on it is left due for the next tick that enters,
// which then shows the newest time.
extern "C" void CountPendingTick();
