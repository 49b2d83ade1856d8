#pragma once
#include <cstdint>

// Real-mode memory outside our own segment: text memory, the program
// segment prefix, the interrupt vector table.
uint8_t FarPeekByte(uint16_t segment, uint16_t offset);
uint16_t FarPeekWord(uint16_t segment, uint16_t offset);
void FarPokeWord(uint16_t segment, uint16_t offset, uint16_t value);
