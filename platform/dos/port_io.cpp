#include "platform/port_io.h"

// The port goes in DX: in and out take an immediate port only below 100h.

uint8_t PortReadByte(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

void PortWriteByte(uint16_t port, uint8_t value) {
    asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port));
}
