// Coverage-guided fuzzing of the command-line reading: the input is a DOS
// command tail; every word of it, and the raw input as one text, go through
// ParseNumber. Checked against the tests' reference reading of the grammar,
// not against the parser's own steps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "clock/clock_state.h"
#include "installer/command_line.h"
#include "tests/simulated_pc/current_pc.h"
#include "tests/simulated_pc/sim_pc.h"
#include "tests/tables/command_words.h"
#include "tests/tables/reference_number.h"

namespace {

constexpr uint16_t PrefixSegment = 0x1000;
constexpr uint16_t BlockParagraphs = 0x200;
// The tail area of a DOS program prefix is 128 bytes: a count byte and at most 127 characters.
constexpr size_t LargestTailBytes = 127;
constexpr size_t LargestTextBytes = 255;

// Prints the text as hex, since fuzzed bytes may be control characters, then aborts so that the
// fuzzer records the input as a crash.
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

void CheckParse(const ParameterString& text) {
    const std::string bytes(text.Bytes, text.Length);
    // A parse that leaves ParseCode unset is caught: 0xDEAD is 57005, far beyond the largest
    // position allowed, 255 + 1.
    Clock.ParseCode = 0xDEAD;
    const int32_t value = ParseNumber(text);
    const uint16_t code = Clock.ParseCode;
    if (code != 0 && value != 0) Violated("a failed parse gives a value", bytes);
    if (code > text.Length + 1) Violated("failure position beyond the text", bytes);
    const std::optional<int32_t> expected = ReferenceNumber(bytes);
    if (code == 0 && !expected) Violated("accepted a text that is no number in range", bytes);
    // Violated does not return, so expected holds a value whenever this line dereferences it.
    if (code == 0 && value != *expected) Violated("accepted with the wrong value", bytes);
    if (code != 0 && expected) Violated("rejected a number in range", bytes);
}


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SimPc pc;
    SetCurrentPc(&pc);

    const std::string tail(reinterpret_cast<const char*>(data), std::min(size, LargestTailBytes));
    pc.BuildPrefix(PrefixSegment, tail, BlockParagraphs);
    const std::vector<std::string> words = CommandWords(tail);
    ParameterString text;
    // Goes one index past the last word, where ParameterText must give an empty text: with two
    // words, index 3. That empty text is parsed as well.
    for (uint16_t index = 1; index <= words.size() + 1; ++index) {
        ParameterText(index, text);
        const std::string got(text.Bytes, text.Length);
        const std::string want = index <= words.size() ? words[index - 1] : std::string();
        if (got != want) Violated("ParameterText gave another word", tail);
        CheckParse(text);
    }

    // The raw input skips the splitting into words, so ParseNumber also meets separators and texts
    // longer than a tail can hold. Length is one byte, hence the cut at 255 before the cast.
    text.Length = uint8_t(std::min(size, LargestTextBytes));
    std::memcpy(text.Bytes, data, text.Length);
    CheckParse(text);
    return 0;
}
