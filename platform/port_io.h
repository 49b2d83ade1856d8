#pragma once
#include <cstdint>

// The processor's I/O ports, a byte at a time.
uint8_t PortReadByte(uint16_t port);
void PortWriteByte(uint16_t port, uint8_t value);
