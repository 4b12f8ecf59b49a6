// Fuzz target: the COMTRADE configuration reader on any text. The first byte
// picks how names are decoded; an accepted configuration's derived numbers
// are computed as the data reader would.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "comtrade/Comtrade.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    comtrade::ReadOptions opt;
    opt.encoding = static_cast<comtrade::Encoding>(data[0] % 4);
    comtrade::Config cfg;
    std::string err;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (!comtrade::ParseConfig(text, "fuzz.cfg", opt, cfg, err)) return 0;
    std::vector<double> times;
    cfg.RateTimes(static_cast<std::size_t>(std::min<std::uint64_t>(cfg.Samples(), 4096)), times);
    volatile std::size_t sink = cfg.BinaryRecordSize() + static_cast<std::size_t>(cfg.RateAt(0) > 0);
    (void)sink;
    return 0;
}
