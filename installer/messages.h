#pragma once
#include <cstdint>

struct Message {
    const char* Text;
    uint8_t Length;
};

// One message per command-line parameter, in code page 866: MessageStart,
// then the parameter's own end, so that "Ошибка параметра 1 (X)" is
// MessageStart and "1 (X)".
extern const char MessageStart[];
extern const uint8_t MessageStartLength;
extern const Message ParameterMessages[3];
