#include "platform/bios_video.h"

// Every call is on display page 0 (BH = 0). Video BIOSes change more than
// they document: BP (the original PC's scroll, teletype output when it
// scrolls), the upper halves of the 32-bit registers, AX where no result
// comes back in it. EBP is kept in the asm, which works whether or not it is
// the frame pointer; every other register the BIOS may touch is declared
// changed. The calls that WriteText and the drawing make keep all eight
// registers with pushal instead, the same two bytes as a pushl of EBP:
// declared changed, ESI and EDI, where WriteText holds its text, would cost
// a save and a restore around every call. A result goes into the frame that
// popal reloads.
//
// Function numbers are loaded inside the asm as byte or word moves: the
// compiler would load them as 32-bit constants, twice the bytes.

VideoModeInfo BiosGetVideoMode() {
    uint16_t modeAndColumns;
    asm volatile("movb $0x0F, %%ah\n\t"
                 "pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "=a"(modeAndColumns)
                 :
                 : "ebx", "ecx", "edx", "esi", "edi", "cc");
    return {uint8_t(modeAndColumns), uint8_t(modeAndColumns >> 8)};
}

void BiosSetVideoMode(uint8_t mode) {
    // Run once at start-up; a mode set is where old BIOSes are least careful
    // with registers, so nothing is trusted to survive it.
    uint8_t function = mode;
    asm volatile("movb $0x00, %%ah\n\t"
                 "pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "+a"(function)
                 :
                 : "ebx", "ecx", "edx", "esi", "edi", "cc", "memory");
}

uint8_t BiosLastTextRow() {
    // A BIOS without function 1130h returns with DL as it was; a real answer
    // is at least 1 for any text mode, so an unchanged 0 means "no answer".
    // The call also loads ES:BP with a font pointer and CX with its height.
    uint16_t lastRow;
    asm volatile("movw $0x1130, %%ax\n\t"
                 "xorw %%bx, %%bx\n\t"
                 "xorw %%dx, %%dx\n\t"
                 "pushw %%es\n\t"
                 "pushl %%ebp\n\t"
                 "int $0x10\n\t"
                 "popl %%ebp\n\t"
                 "popw %%es"
                 : "=d"(lastRow)
                 :
                 : "eax", "ebx", "ecx", "esi", "edi", "cc");
    return uint8_t(lastRow);
}

DisplayCombination BiosReadDisplayCombination() {
    // A BIOS without the function returns with AL as it was, 00h, not 1Ah.
    uint16_t answer, displays;
    asm volatile("movw $0x1A00, %%ax\n\t"
                 "pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "=a"(answer), "=b"(displays)
                 :
                 : "ecx", "edx", "esi", "edi", "cc");
    return {uint8_t(answer), uint8_t(displays)};
}

CursorPlace BiosGetCursor() {
    uint16_t rowAndColumn;
    asm volatile("pushal\n\t"
                 "movb $0x03, %%ah\n\t"
                 "xorw %%bx, %%bx\n\t"
                 "int $0x10\n\t"
                 "movw %%dx, 20(%%esp)\n\t"  // where popal reloads DX from
                 "popal"
                 : "=d"(rowAndColumn)
                 :
                 : "cc");
    return {uint8_t(rowAndColumn), uint8_t(rowAndColumn >> 8)};
}

void BiosSetCursor(uint8_t column, uint8_t row) {
    asm volatile("pushal\n\t"
                 "movb $0x02, %%ah\n\t"
                 "xorw %%bx, %%bx\n\t"
                 "int $0x10\n\t"
                 "popal"
                 :
                 : "d"(uint16_t(row << 8 | column))
                 : "cc");
}

uint8_t BiosReadAttribute() {
    uint16_t attributeAndCharacter;
    asm volatile("movb $0x08, %%ah\n\t"
                 "xorw %%bx, %%bx\n\t"
                 "pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "=a"(attributeAndCharacter)
                 :
                 : "ebx", "ecx", "edx", "esi", "edi", "cc");
    return uint8_t(attributeAndCharacter >> 8);
}

void BiosScrollUp(uint8_t attribute, uint8_t lastColumn, uint8_t lastRow) {
    asm volatile("pushal\n\t"
                 "movw $0x0601, %%ax\n\t"
                 "xorw %%cx, %%cx\n\t"
                 "int $0x10\n\t"
                 "popal"
                 :
                 : "b"(uint16_t(attribute << 8)), "d"(uint16_t(lastRow << 8 | lastColumn))
                 : "cc", "memory");
}

void BiosBell() {
    asm volatile("pushal\n\t"
                 "movw $0x0E07, %%ax\n\t"
                 "xorw %%bx, %%bx\n\t"
                 "int $0x10\n\t"
                 "popal"
                 :
                 :
                 : "cc");
}
