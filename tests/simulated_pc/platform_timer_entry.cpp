/*
 * Plays the processor's part in a timer interrupt: looks up vector 8 and runs what it names, the
 * clock's TimerTick or another handler.
 */
#include "platform/timer_entry.h"

#include "clock/clock_state.h"
#include "clock/timer_tick.h"
#include "tests/simulated_pc/current_pc.h"
#include "tests/simulated_pc/sim_timer.h"

namespace {

constexpr uint8_t TimerVector = 0x08;

void CallHandler(SimPc& pc, FarAddress handler) {
    // Any other address has no code to run here, so the hand-over is only recorded.
    if (handler == SimPc::BiosTimerAddress)
        pc.BiosTimerHandler();
    else
        pc.Record({SimEvent::Kind::OldTimerHandler, 0, handler});
}

}  // namespace

FarAddress TimerEntryAddress() {
    const uint16_t codeSegment = uint16_t(CurrentPc().PrefixSegment() + SimCodeSegmentAfterPrefix);
    return FarAddress(codeSegment) << 16 | SimTimerEntryOffset;
}

void DeliverTimerTick() {
    SimPc& pc = CurrentPc();
    const FarAddress handler = pc.Vector(TimerVector);
    if (handler != TimerEntryAddress()) {
        CallHandler(pc, handler);
        return;
    }
    TimerTick();
    // The clock's work comes first, then the handler it replaced gets the tick.
    CallHandler(pc, Clock.OldTimerHandler);
}
