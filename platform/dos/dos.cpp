#include "platform/dos.h"

// Function numbers go into AH inside the asm, as byte moves; the compiler
// would load AX as a 32-bit constant, three times the bytes.

DosTime DosGetSystemTime() {
    uint16_t hourAndMinute, secondAndHundredths;
    asm volatile("movb $0x2C, %%ah\n\tint $0x21"
                 : "=c"(hourAndMinute), "=d"(secondAndHundredths)
                 :
                 : "eax", "cc");
    return {uint8_t(hourAndMinute >> 8), uint8_t(hourAndMinute), uint8_t(secondAndHundredths >> 8),
            uint8_t(secondAndHundredths)};
}

FarAddress DosGetInterruptVector(uint8_t vector) {
    // The answer comes in ES:BX, and compiled code needs ES = DS back.
    uint16_t offset, segment;
    uint8_t function = vector;
    asm volatile("movb $0x35, %%ah\n\t"
                 "pushw %%es\n\t"
                 "int $0x21\n\t"
                 "movw %%es, %w1\n\t"
                 "popw %%es"
                 : "=b"(offset), "=r"(segment), "+a"(function)
                 :
                 : "cc");
    return FarAddress(segment) << 16 | offset;
}

void DosSetInterruptVector(uint8_t vector, FarAddress handler) {
    uint8_t function = vector;
    asm volatile("movb $0x25, %%ah\n\t"
                 "pushw %%ds\n\t"
                 "movw %w1, %%ds\n\t"
                 "int $0x21\n\t"
                 "popw %%ds"
                 : "+a"(function)
                 : "r"(uint16_t(handler >> 16)), "d"(uint16_t(handler))
                 : "cc", "memory");
}

void DosStayResident(uint8_t exitCode, uint16_t paragraphs) {
    asm volatile("movb $0x31, %%ah\n\tint $0x21" : : "a"(exitCode), "d"(paragraphs) : "memory");
    __builtin_unreachable();
}

void DosTerminate(uint8_t exitCode) {
    asm volatile("movb $0x4C, %%ah\n\tint $0x21" : : "a"(exitCode) : "memory");
    __builtin_unreachable();
}
