#include "platform/bios_video.h"

// Every call is on display page 0 (BH = 0). Some BIOSes change BP inside
// interrupt 10h (the original PC's scroll, teletype output when it scrolls),
// so every call keeps EBP itself, not only where the change is documented;
// saving it in the asm works whether or not EBP is the frame pointer. AX is
// taken as changed on every call too: some BIOSes return 0 in it from
// functions that document no result.

VideoModeInfo BiosGetVideoMode() {
    uint16_t modeAndColumns = 0x0F00;
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "+a"(modeAndColumns)
                 :
                 : "ebx", "cc");
    return {uint8_t(modeAndColumns), uint8_t(modeAndColumns >> 8)};
}

void BiosSetVideoMode(uint8_t mode) {
    // Run once at start-up; a mode set is where old BIOSes are least careful
    // with registers, so nothing is trusted to survive it.
    uint16_t function = mode;
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "+a"(function)
                 :
                 : "ebx", "ecx", "edx", "esi", "edi", "cc", "memory");
}

uint8_t BiosLastTextRow() {
    // A BIOS without function 1130h returns with DL as it was; a real answer
    // is at least 1 for any text mode, so an unchanged 0 means "no answer".
    // The call also loads ES:BP with a font pointer and CX with its height.
    uint16_t function = 0x1130, lastRow = 0;
    asm volatile("pushw %%es\n\t"
                 "pushl %%ebp\n\t"
                 "int $0x10\n\t"
                 "popl %%ebp\n\t"
                 "popw %%es"
                 : "+a"(function), "+d"(lastRow)
                 : "b"(uint16_t(0))
                 : "ecx", "cc");
    return uint8_t(lastRow);
}

CursorPlace BiosGetCursor() {
    uint16_t function = 0x0300, rowAndColumn;
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "+a"(function), "=d"(rowAndColumn)
                 : "b"(uint16_t(0))
                 : "ecx", "cc");
    return {uint8_t(rowAndColumn), uint8_t(rowAndColumn >> 8)};
}

void BiosSetCursor(uint8_t column, uint8_t row) {
    uint16_t function = 0x0200;
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "+a"(function)
                 : "b"(uint16_t(0)), "d"(uint16_t(row << 8 | column))
                 : "cc");
}

uint8_t BiosReadAttribute() {
    uint16_t attributeAndCharacter = 0x0800;
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "+a"(attributeAndCharacter)
                 : "b"(uint16_t(0))
                 : "cc");
    return uint8_t(attributeAndCharacter >> 8);
}

void BiosScrollUp(uint8_t attribute, uint8_t lastColumn, uint8_t lastRow) {
    uint16_t function = 0x0601;
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "+a"(function)
                 : "b"(uint16_t(attribute << 8)), "c"(uint16_t(0)),
                   "d"(uint16_t(lastRow << 8 | lastColumn))
                 : "cc", "memory");
}

void BiosBell() {
    uint16_t function = 0x0E07;
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "+a"(function)
                 : "b"(uint16_t(0))
                 : "cc");
}
