// Interrupt 10h through the simulated PC, register for register as the DOS
// build makes the calls.
#include "platform/bios_video.h"

#include "tests/simulated_pc/current_pc.h"

namespace {

constexpr uint8_t VideoInterrupt = 0x10;

SimRegisters Call(SimRegisters r) {
    return CallInterrupt(VideoInterrupt, r);
}

}  // namespace

VideoModeInfo BiosGetVideoMode() {
    const SimRegisters r = Call(RegistersWithAx(0x0F00));
    return {r.Al(), r.Ah()};
}

void BiosSetVideoMode(uint8_t mode) {
    Call(RegistersWithAx(mode));
}

uint8_t BiosLastTextRow() {
    // DL stays 0 when the BIOS does not know the function.
    SimRegisters r = RegistersWithAx(0x1130);
    r.SetDx(0);
    return Call(r).Dl();
}

DisplayCombination BiosReadDisplayCombination() {
    const SimRegisters r = Call(RegistersWithAx(0x1A00));
    return {r.Al(), r.Bl()};
}

CursorPlace BiosGetCursor() {
    const SimRegisters r = Call(RegistersWithAx(0x0300));
    return {r.Dl(), r.Dh()};
}

void BiosSetCursor(uint8_t column, uint8_t row) {
    SimRegisters r = RegistersWithAx(0x0200);
    r.SetDx(uint16_t(row << 8 | column));
    Call(r);
}

uint8_t BiosReadAttribute() {
    return Call(RegistersWithAx(0x0800)).Ah();
}

void BiosScrollUp(uint8_t attribute, uint8_t lastColumn, uint8_t lastRow) {
    SimRegisters r = RegistersWithAx(0x0601);
    r.SetBx(uint16_t(attribute << 8));
    r.SetCx(0);
    r.SetDx(uint16_t(lastRow << 8 | lastColumn));
    Call(r);
}

void BiosBell() {
    Call(RegistersWithAx(0x0E07));
}
