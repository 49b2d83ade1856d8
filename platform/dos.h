#pragma once
#include <cstdint>

// Interrupt 21h. Never called from the resident path.

struct DosTime {
    uint8_t Hour;
    uint8_t Minute;
    uint8_t Second;
    uint8_t Hundredths;
};

// Offset in the low word, segment in the high word, as the vector table holds it.
using FarAddress = uint32_t;

DosTime DosGetSystemTime();                                     // 2Ch
FarAddress DosGetInterruptVector(uint8_t vector);               // 35h
void DosSetInterruptVector(uint8_t vector, FarAddress handler); // 25h
[[noreturn]] void DosStayResident(uint8_t exitCode, uint16_t paragraphs);  // 31h
[[noreturn]] void DosTerminate(uint8_t exitCode);               // 4Ch
