#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A DOS MZ executable as DOS's loader reads it. Only what a program with no
// relocations needs is kept: the loader refuses anything else rather than
// load it wrongly.
struct MzExecutable {
    uint16_t HeaderParagraphs = 0;
    uint16_t MinExtraParagraphs = 0;
    uint16_t MaxExtraParagraphs = 0;
    uint16_t InitialSs = 0, InitialSp = 0;   // SS relative to the load segment
    uint16_t InitialCs = 0, InitialIp = 0;   // CS relative to the load segment
    uint32_t FileBytes = 0;
    std::vector<uint8_t> Image;              // what DOS copies to the load segment

    uint16_t ImageParagraphs() const { return uint16_t((Image.size() + 15) / 16); }

    // Empty with the reason in *why when the file is not one we can load.
    static std::optional<MzExecutable> Parse(const std::vector<uint8_t>& file, std::string* why);
    static std::optional<MzExecutable> Read(const std::string& path, std::string* why);
};
