#pragma once
#include <cstdint>

// A word of the command tail; a DOS tail is never longer than 127 bytes.
struct ParameterString {
    uint8_t Length;
    char Bytes[255];
};

// The index-th word (from 1) of the command tail, empty when there are fewer.
void ParameterText(uint16_t index, ParameterString& text);

// The whole text as one number, decimal or hexadecimal after "$". Sets
// Clock.ParseCode to 0, or to the 1-based position where the parse failed,
// and then gives 0.
int32_t ParseNumber(const ParameterString& text);
