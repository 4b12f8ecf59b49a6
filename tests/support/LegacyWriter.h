// Writers of the two older configuration formats, for tests and fuzz seeds.
// Every field is placed by its byte offset in the file, independently of the
// library's readers. Texts are given as GBK bytes and cut to their field.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace wfdtest {

// --- define format ("HpjTvkDefine") ---

struct DefineBus {
    std::string name;
    double secondary = 100.0;
    double primary = 110000.0;
    std::uint8_t pos = 0;
};

struct DefineLine {
    std::string name;
    double ctPrimary = 600.0;
    double ctSecondary = 5.0;
    double ratedU = 110.0;
    std::uint8_t bus = 0;
    std::uint8_t type = 1;
    std::array<std::uint8_t, 8> data40{};   // bytes 40..47
    std::array<std::uint8_t, 64> data72{};  // bytes 72..135
};

struct DefineAChnl {
    std::string name;
    std::uint8_t phase = 0;
    std::uint8_t kind = 0;  // 17, 33, 34, 81, 97
    std::uint8_t index = 0;
    std::uint16_t rated100 = 0;
};

struct DefineDChnl {
    std::string name;
    std::uint8_t code = 0;
    std::uint8_t index = 0;
};

struct DefineFile {
    std::string magic = "HpjTvkDefine";
    std::string version = "1.00";
    std::string station;
    std::string devId;
    std::string recorder;
    double uoFull = 100.0;
    double uFull = 120.0;
    double freq = 50.0;
    double ratedI = 5.0;
    std::vector<DefineBus> buses;
    std::vector<DefineLine> lines;
    std::uint8_t boards = 0;
    // Records 0.. of the analog (16 per board) and digital (32 per board)
    // areas; the other records are empty: zero, with unit index `emptyIndex`.
    std::vector<DefineAChnl> achnls;
    std::vector<DefineDChnl> dchnls;
    std::uint8_t emptyIndex = 255;
};

// The whole file: header with consistent offsets, then the records.
std::string WriteDefine(const DefineFile& f);

// --- compact format ---

struct CompactAChnl {
    std::uint8_t phase = 0;
    std::string name;
    std::uint8_t number = 0;  // 1-based among the analog channels
    std::uint8_t present = 1;
};

struct CompactDChnl {
    std::uint8_t code = 0;
    std::string name;
    std::uint8_t number = 0;  // 1-based among the digital channels
};

struct CompactFeeder {
    float datum = 0.0f;
    float ratedU = 110.0f;
    float ctRatio = 120.0f;
    float ctSecondary = 5.0f;  // 0: the header's rated secondary current
    std::array<float, 8> data{};
    std::uint8_t bus = 1;  // 1-based
    std::string name;
    std::array<CompactAChnl, 4> volt{};  // phase 0: absent
    std::array<CompactAChnl, 4> cur{};
    std::vector<CompactDChnl> dig;  // count byte = size unless digCount >= 0
    std::vector<CompactAChnl> hf;   // count byte = size unless hfCount >= 0
    int digCount = -1;
    int hfCount = -1;
};

struct CompactFile {
    float freq = 50.0f;
    float uoPeak = 28.28427f;
    float uPeak = 33.94113f;
    float iPeak = 28.28427f;  // integer part 28: rated 5 A
    std::uint16_t len28 = 0;
    std::string station;
    std::uint16_t devNo = 1;
    std::uint16_t field72 = 0;
    std::uint16_t buses = 0;
    std::array<float, 4> busPrimary{};
    std::uint8_t boards = 1;
    std::vector<CompactFeeder> feeders;
    int feederCount = -1;  // count byte = feeders.size() unless >= 0
};

std::string WriteCompact(const CompactFile& f);

// Puts the bytes of `v` (little-endian on this machine) at `off` of `s`,
// growing it as needed.
template <class T>
void PutAt(std::string& s, std::size_t off, const T& v) {
    if (s.size() < off + sizeof v) s.resize(off + sizeof v, '\0');
    std::memcpy(s.data() + off, &v, sizeof v);
}

}  // namespace wfdtest
