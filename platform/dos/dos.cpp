#include "platform/dos.h"

DosTime DosGetSystemTime() {
    uint16_t function = 0x2C00, hourAndMinute, secondAndHundredths;
    asm volatile("int $0x21"
                 : "+a"(function), "=c"(hourAndMinute), "=d"(secondAndHundredths)
                 :
                 : "cc");
    return {uint8_t(hourAndMinute >> 8), uint8_t(hourAndMinute), uint8_t(secondAndHundredths >> 8),
            uint8_t(secondAndHundredths)};
}

FarAddress DosGetInterruptVector(uint8_t vector) {
    // The answer comes in ES:BX, and compiled code needs ES = DS back.
    uint16_t offset, segment;
    asm volatile("pushw %%es\n\t"
                 "int $0x21\n\t"
                 "movw %%es, %w1\n\t"
                 "popw %%es"
                 : "=b"(offset), "=r"(segment)
                 : "a"(uint16_t(0x3500 | vector))
                 : "cc");
    return FarAddress(segment) << 16 | offset;
}

void DosSetInterruptVector(uint8_t vector, FarAddress handler) {
    asm volatile("pushw %%ds\n\t"
                 "movw %w1, %%ds\n\t"
                 "int $0x21\n\t"
                 "popw %%ds"
                 :
                 : "a"(uint16_t(0x2500 | vector)), "r"(uint16_t(handler >> 16)), "d"(uint16_t(handler))
                 : "cc", "memory");
}

void DosStayResident(uint8_t exitCode, uint16_t paragraphs) {
    asm volatile("int $0x21" : : "a"(uint16_t(0x3100 | exitCode)), "d"(paragraphs) : "memory");
    __builtin_unreachable();
}

void DosTerminate(uint8_t exitCode) {
    asm volatile("int $0x21" : : "a"(uint16_t(0x4C00 | exitCode)) : "memory");
    __builtin_unreachable();
}
