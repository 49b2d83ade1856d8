/*
 * Checks the MZ parser on files built in memory, one that loads and several that are each refused
 * for one reason.
 */
#include <gtest/gtest.h>

#include "tests/emu/mz_executable.h"

namespace {

struct Header {
    uint16_t LastPageBytes = 100, Pages = 1, Relocations = 0, HeaderParagraphs = 2, MinExtra = 16, MaxExtra = 16;
};

// Needs at least 24 bytes, as twelve header words are written over the start. Each later byte
// holds its own offset modulo 256, so a test can tell from an image byte where it came from.
std::vector<uint8_t> File(const Header& h, size_t bytes) {
    std::vector<uint8_t> file(bytes);
    for (size_t i = 0; i < bytes; ++i) file[i] = uint8_t(i);
    const uint16_t words[] = {0x5A4D, h.LastPageBytes, h.Pages, h.Relocations, h.HeaderParagraphs,
                              h.MinExtra, h.MaxExtra, 0, 0x100, 0, 0, 0};
    for (size_t i = 0; i < std::size(words); ++i) {
        file[2 * i] = uint8_t(words[i]);
        file[2 * i + 1] = uint8_t(words[i] >> 8);
    }
    return file;
}

TEST(MzExecutable, ImageRunsFromTheHeaderToTheLastPageByteCountIgnoringWhatFollows) {
    std::string why;
    const auto exe = MzExecutable::Parse(File({}, 150), &why);
    ASSERT_TRUE(exe) << why;
    // One page with 100 bytes used, less a header of 2 paragraphs, leaves 68 bytes, which round up
    // to 5 paragraphs.
    ASSERT_EQ(exe->Image.size(), 100u - 32u);
    EXPECT_EQ(exe->Image.front(), 32);
    EXPECT_EQ(exe->Image.back(), 99);
    EXPECT_EQ(exe->ImageParagraphs(), 5);
}

TEST(MzExecutable, RefusesWhatItWouldLoadWrongly) {
    struct Case {
        const char* Name;
        Header H;
        size_t Bytes;
        const char* Reason;
    };
    // Fields left out become 0 or the Header defaults. Two full pages claim 1024 bytes of a
    // 1000-byte file; 8 header paragraphs are 128 bytes against a load size of 100.
    const Case cases[] = {
        {"relocations", {100, 1, 1}, 150, "relocations"},
        {"shorter than its header says", {0, 2}, 1000, "header says"},
        {"header past the load size", {100, 1, 0, 8}, 150, "header larger"},
        {"minimum above maximum", {100, 1, 0, 2, 17, 16}, 150, "minimum"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(MzExecutable::Parse(File(c.H, c.Bytes), &why)) << c.Name;
        EXPECT_NE(why.find(c.Reason), std::string::npos) << c.Name << ": " << why;
    }
}

}  // namespace
