// I/O ports of the simulated PC.
#include "platform/port_io.h"

#include "tests/simulated_pc/current_pc.h"

uint8_t PortReadByte(uint16_t port) {
    return CurrentPc().PortRead(port);
}

void PortWriteByte(uint16_t port, uint8_t value) {
    CurrentPc().PortWrite(port, value);
}
