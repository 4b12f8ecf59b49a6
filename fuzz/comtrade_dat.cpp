// Fuzz target: the COMTRADE data reader. With the first byte odd the rest is a
// whole .cff; otherwise two bytes give the length of a configuration text that
// precedes the .dat bytes. An accepted small record is written again in every
// format and read back, so the writer meets what the reader lets through.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "comtrade/Comtrade.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const char* p = reinterpret_cast<const char*>(data);
    comtrade::Record rec;
    std::string err;
    if (data[0] & 1) {
        if (!comtrade::ParseCff(std::string_view(p + 1, size - 1), "fuzz.cff", {}, rec, err)) return 0;
    } else {
        if (size < 3) return 0;
        const std::size_t len = data[1] | static_cast<std::size_t>(data[2]) << 8;
        if (len > size - 3) return 0;
        if (!comtrade::ParseConfig(std::string_view(p + 3, len), "fuzz.cfg", {}, rec.cfg, err)) return 0;
        if (!comtrade::ParseData(rec.cfg, std::string_view(p + 3 + len, size - 3 - len), "fuzz.dat", rec,
                                 err))
            return 0;
    }
    const std::size_t cells = rec.Samples() * (rec.cfg.analog.size() + rec.cfg.digital.size() + 1);
    if (cells == 0 || cells > 20000) return 0;
    for (comtrade::Format f : {comtrade::Format::Ascii, comtrade::Format::Binary, comtrade::Format::Binary32,
                               comtrade::Format::Float32}) {
        comtrade::Files files;
        if (!comtrade::BuildFiles(rec, {f, 2013, comtrade::Encoding::Utf8}, files, err)) continue;
        comtrade::Record back;
        if (comtrade::ParseConfig(files.cfg, "back.cfg", {}, back.cfg, err))
            comtrade::ParseData(back.cfg, files.dat, "back.dat", back, err);
    }
    return 0;
}
