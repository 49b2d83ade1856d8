// Coverage-guided fuzzing of the command-line reading: the input is a DOS
// command tail; every word of it, and the raw input as one text, go through
// ParseNumber. Checked against an independent reading of the grammar with
// 64-bit arithmetic, not against the parser's own steps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "clock/clock_state.h"
#include "installer/command_line.h"
#include "platform/sim/current_pc.h"
#include "platform/sim/sim_pc.h"
#include "tests/command_words.h"

namespace {

constexpr uint16_t PrefixSegment = 0x1000;
constexpr uint16_t BlockParagraphs = 0x200;
constexpr size_t LargestTailBytes = 127;
constexpr size_t LargestTextBytes = 255;

[[noreturn]] void Violated(const char* what, const std::string& text) {
    std::string shown;
    for (unsigned char c : text) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", c);
        shown += hex;
    }
    std::fprintf(stderr, "invariant broken: %s\ntext: %s\n", what, shown.c_str());
    std::abort();
}

bool IsHexDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Optional spaces, one optional sign, then decimal digits or "$" and hex
// digits; the value as 64 bits, or nothing when the text is not of that form.
struct Reading {
    bool Matches = false;
    bool Fits = false;
    int64_t Value = 0;
};

Reading ReadIndependently(const std::string& text) {
    Reading r;
    size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos) return r;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    const bool hex = i < text.size() && text[i] == '$';
    if (hex) ++i;
    const std::string digits = text.substr(i);
    if (digits.empty() && (hex || i == text.size())) return r;
    for (unsigned char c : digits)
        if (hex ? !IsHexDigit(c) : !(c >= '0' && c <= '9')) return r;
    r.Matches = true;
    const std::string significant = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
    if (significant.size() > (hex ? 8u : 10u)) return r;
    const int64_t magnitude = significant.empty() ? 0 : std::strtoll(significant.c_str(), nullptr, hex ? 16 : 10);
    if (hex) {
        // The 32-bit pattern read as signed, then negated in two's complement.
        const uint32_t pattern = negative ? 0u - uint32_t(magnitude) : uint32_t(magnitude);
        r.Fits = true;
        r.Value = int32_t(pattern);
    } else {
        r.Value = negative ? -magnitude : magnitude;
        r.Fits = r.Value >= INT32_MIN && r.Value <= INT32_MAX;
    }
    return r;
}

void CheckParse(const ParameterString& text) {
    const std::string bytes(text.Bytes, text.Length);
    Clock.ParseCode = 0xDEAD;
    const int32_t value = ParseNumber(text);
    const uint16_t code = Clock.ParseCode;
    if (code != 0 && value != 0) Violated("a failed parse gives a value", bytes);
    if (code > text.Length + 1) Violated("failure position beyond the text", bytes);
    const Reading expected = ReadIndependently(bytes);
    if (code == 0 && !expected.Matches) Violated("accepted a text outside the grammar", bytes);
    if (code == 0 && value != expected.Value) Violated("accepted with the wrong value", bytes);
    if (code != 0 && expected.Matches && expected.Fits) Violated("rejected a number in range", bytes);
}


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SimPc pc;
    SetCurrentPc(&pc);

    const std::string tail(reinterpret_cast<const char*>(data), std::min(size, LargestTailBytes));
    pc.BuildPrefix(PrefixSegment, tail, BlockParagraphs);
    const std::vector<std::string> words = CommandWords(tail);
    ParameterString text;
    for (uint16_t index = 1; index <= words.size() + 1; ++index) {
        ParameterText(index, text);
        const std::string got(text.Bytes, text.Length);
        const std::string want = index <= words.size() ? words[index - 1] : std::string();
        if (got != want) Violated("ParameterText gave another word", tail);
        CheckParse(text);
    }

    text.Length = uint8_t(std::min(size, LargestTextBytes));
    std::memcpy(text.Bytes, data, text.Length);
    CheckParse(text);
    return 0;
}
