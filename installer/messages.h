#pragma once
#include <cstdint>

struct Message {
    const char* Text;
    uint8_t Length;
};

// One message per command-line parameter, in code page 866.
extern const Message ParameterMessages[3];
