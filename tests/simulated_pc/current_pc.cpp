/*
 * Holds one pointer, not owned, to the PC that platform calls reach; that PC must outlive the
 * calls made while it is set.
 */
#include "tests/simulated_pc/current_pc.h"

#include <stdexcept>

namespace {

SimPc* Current = nullptr;

}  // namespace

SimPc& CurrentPc() {
    if (Current == nullptr) throw std::logic_error("no simulated PC to run on");
    return *Current;
}

void SetCurrentPc(SimPc* pc) {
    Current = pc;
}

SimRegisters CallInterrupt(uint8_t vector, SimRegisters r) {
    CurrentPc().Interrupt(vector, r);
    return r;
}

SimRegisters RegistersWithAx(uint16_t ax) {
    SimRegisters r;
    r.SetAx(ax);
    return r;
}
