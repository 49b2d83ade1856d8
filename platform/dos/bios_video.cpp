#include "platform/bios_video.h"

// Every call is on display page 0 (BH = 0). Some BIOSes change BP inside
// interrupt 10h (the original PC's scroll, teletype output when it scrolls),
// so every call keeps EBP itself, not only where the change is documented;
// saving it in the asm works whether or not EBP is the frame pointer. AX is
// taken as changed on every call too: some BIOSes return 0 in it from
// functions that document no result.
//
// Function numbers are loaded inside the asm as byte or word moves: the
// compiler would load them as 32-bit constants, twice the bytes.

VideoModeInfo BiosGetVideoMode() {
    uint16_t modeAndColumns;
    asm volatile("movb $0x0F, %%ah\n\t"
                 "pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "=a"(modeAndColumns)
                 :
                 : "ebx", "cc");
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
                 : "eax", "ebx", "ecx", "cc");
    return uint8_t(lastRow);
}

CursorPlace BiosGetCursor() {
    uint16_t rowAndColumn;
    asm volatile("movb $0x03, %%ah\n\t"
                 "xorw %%bx, %%bx\n\t"
                 "pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "=d"(rowAndColumn)
                 :
                 : "eax", "ebx", "ecx", "cc");
    return {uint8_t(rowAndColumn), uint8_t(rowAndColumn >> 8)};
}

void BiosSetCursor(uint8_t column, uint8_t row) {
    asm volatile("movb $0x02, %%ah\n\t"
                 "xorw %%bx, %%bx\n\t"
                 "pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 :
                 : "d"(uint16_t(row << 8 | column))
                 : "eax", "ebx", "cc");
}

uint8_t BiosReadAttribute() {
    uint16_t attributeAndCharacter;
    asm volatile("movb $0x08, %%ah\n\t"
                 "xorw %%bx, %%bx\n\t"
                 "pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "=a"(attributeAndCharacter)
                 :
                 : "ebx", "cc");
    return uint8_t(attributeAndCharacter >> 8);
}

void BiosScrollUp(uint8_t attribute, uint8_t lastColumn, uint8_t lastRow) {
    asm volatile("movw $0x0601, %%ax\n\t"
                 "xorw %%cx, %%cx\n\t"
                 "pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 :
                 : "b"(uint16_t(attribute << 8)), "d"(uint16_t(lastRow << 8 | lastColumn))
                 : "eax", "ecx", "cc", "memory");
}

void BiosBell() {
    asm volatile("movw $0x0E07, %%ax\n\t"
                 "xorw %%bx, %%bx\n\t"
                 "pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 :
                 :
                 : "eax", "ebx", "cc");
}
