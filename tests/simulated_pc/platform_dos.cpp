// Interrupt 21h through the simulated PC.
#include "platform/dos.h"

#include "tests/simulated_pc/current_pc.h"
#include "tests/simulated_pc/program_ended.h"

namespace {

constexpr uint8_t DosInterrupt = 0x21;

SimRegisters Call(SimRegisters r) {
    return CallInterrupt(DosInterrupt, r);
}

}  // namespace

DosTime DosGetSystemTime() {
    const SimRegisters r = Call(RegistersWithAx(0x2C00));
    return {r.Ch(), r.Cl(), r.Dh(), r.Dl()};
}

FarAddress DosGetInterruptVector(uint8_t vector) {
    const SimRegisters r = Call(RegistersWithAx(uint16_t(0x3500 | vector)));
    // The service answers in ES:BX; a FarAddress keeps the segment in its high half.
    return FarAddress(r.Es) << 16 | r.Bx();
}

void DosSetInterruptVector(uint8_t vector, FarAddress handler) {
    SimRegisters r = RegistersWithAx(uint16_t(0x2500 | vector));
    // The handler goes in as DS:DX, so F000FEA5h is split into DS = F000h and DX = FEA5h.
    r.Ds = uint16_t(handler >> 16);
    r.SetDx(uint16_t(handler));
    Call(r);
}

void DosStayResident(uint8_t exitCode, uint16_t paragraphs) {
    SimRegisters r = RegistersWithAx(uint16_t(0x3100 | exitCode));
    r.SetDx(paragraphs);
    Call(r);
    // The real call never returns; without the throw, the installer would run on past its own end.
    throw ProgramEnded{};
}

void DosTerminate(uint8_t exitCode) {
    Call(RegistersWithAx(uint16_t(0x4C00 | exitCode)));
    throw ProgramEnded{};
}
