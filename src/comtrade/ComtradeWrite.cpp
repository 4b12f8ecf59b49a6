// The COMTRADE writer: a record into .cfg, .dat and .hdr texts or one .cff.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "comtrade/Comtrade.h"
#include "comtrade/ComtradeText.h"

namespace comtrade {

using namespace detail;

namespace {

// A text field: commas and line ends would split the line.
std::string Field(const std::string& utf8, Encoding enc) {
    // Encoding comes first, so the replacement of commas and line ends works on the bytes that
    // will actually be written.
    std::string s = EncodeText(utf8, enc);
    for (char& c : s)
        if (c == ',' || c == '\r' || c == '\n') c = ' ';
    return s;
}

// Up to 12 significant digits, shortest form: 0.01 gives "0.01", 1e-20 gives "1e-20".
std::string Num(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.12g", v);
    return buf;
}

// Microsecond stamps: the time stamps of the data are written in microseconds,
// and a 2013 reader takes nanosecond stamps as a nanosecond time base.
std::string StampText(const Stamp& s) {
    // The seconds field carries the whole seconds and six truncated decimals taken from nanos:
    // 12'345'678'901 gives sec 12 and micros 345678, written "12.345678".
    char buf[64];
    const std::int64_t sec = s.nanos / 1'000'000'000LL;
    const std::int64_t micros = s.nanos % 1'000'000'000LL / 1000;
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d,%02d:%02d:%02lld.%06lld", s.day, s.month, s.year, s.hour,
                  s.minute, static_cast<long long>(sec), static_cast<long long>(micros));
    return buf;
}

// The largest raw magnitude of each integer format (the most negative code
// is kept for "missing").
double RawRange(Format f) {
    // Float32 (and any other format) gives 0, which the caller reads as "no scaling": a stays 1
    // and lo/hi come from the peak. ASCII stops at 99998 so that 99999 stays free for the 1999
    // missing value.
    switch (f) {
        case Format::Binary:
            return 32767;
        case Format::Binary32:
            return 2147483647;
        case Format::Ascii:
            return 99998;
        default:
            return 0;
    }
}

// Both helpers append the value's bytes in the machine's byte order.
void Put16(std::string& out, std::uint16_t v) {
    out.append(reinterpret_cast<const char*>(&v), 2);
}
void Put32(std::string& out, std::uint32_t v) {
    out.append(reinterpret_cast<const char*>(&v), 4);
}

}  // namespace

bool BuildFiles(const Record& rec, const WriteOptions& opt, Files& out, std::string& err) {
    // The output is cleared first, so on any failure it holds nothing.
    out = Files{};
    const Config& c = rec.cfg;
    if (opt.revision != 2013 && opt.revision != 1999) {
        err = "the revision is 2013 or 1999";
        return false;
    }
    if (opt.revision == 1999 && opt.format != Format::Ascii && opt.format != Format::Binary) {
        err = std::string("the 1999 revision knows ASCII and BINARY data, not ") + FormatName(opt.format);
        return false;
    }
    const std::size_t n = rec.Samples();
    const std::size_t nA = c.analog.size(), nD = c.digital.size();
    if (rec.analog.size() != nA || rec.digital.size() != nD) {
        err = "the record's samples do not match its channels";
        return false;
    }
    for (const auto& v : rec.analog)
        if (v.size() != n) return err = "an analog channel does not hold a value for every sample", false;
    for (const auto& v : rec.digital)
        if (v.size() != n) return err = "a status channel does not hold a value for every sample", false;
    if (n == 0) {
        err = "the record holds no sample";
        return false;
    }
    // Any encoding other than Gbk, Auto included, is written as UTF-8.
    const Encoding enc = opt.encoding == Encoding::Gbk ? Encoding::Gbk : Encoding::Utf8;
    const double range = RawRange(opt.format);

    // a per channel: the largest magnitude at the top of the range.
    std::vector<double> a(nA, 1.0), peak(nA, 0.0);
    for (std::size_t ch = 0; ch < nA; ++ch) {
        double m = 0;
        for (float v : rec.analog[ch])
            if (std::isfinite(v) && std::fabs(v) > m) m = std::fabs(v);
        peak[ch] = m;
        if (range > 0 && m > 0) a[ch] = m / range;
    }

    // Time stamps in microseconds, times timemult when they would not fit 32 bits.
    double maxT = 0;
    for (double t : rec.time) maxT = std::max(maxT, std::fabs(t));
    double timemult = 1;
    if (maxT * 1e6 > 4e9) timemult = std::ceil(maxT * 1e6 / 4e9);

    std::string& cfg = out.cfg;
    const char* nl = "\r\n";
    cfg += Field(c.station, enc) + "," + Field(c.device, enc) + "," + std::to_string(opt.revision) + nl;
    cfg += std::to_string(nA + nD) + "," + std::to_string(nA) + "A," + std::to_string(nD) + "D" + nl;
    for (std::size_t ch = 0; ch < nA; ++ch) {
        const AnalogChannel& ac = c.analog[ch];
        // Integer formats declare the whole raw range; Float32 declares ±peak, or ±1 for a channel
        // of zeros.
        const double lo = range > 0 ? -range : (peak[ch] > 0 ? -peak[ch] : -1);
        const double hi = -lo;
        // The ",0,0," fields are the offset b and the skew, both zero, so a value is a * raw.
        cfg += std::to_string(ch + 1) + "," + Field(ac.id, enc) + "," + Field(ac.phase, enc) + "," +
               Field(ac.circuit, enc) + "," + Field(ac.unit, enc) + "," + Num(a[ch]) + ",0,0," + Num(lo) +
               "," + Num(hi) + "," + Num(ac.primary) + "," + Num(ac.secondary) + "," +
               (ac.ps == 'P' ? "P" : "S") + nl;
    }
    for (std::size_t d = 0; d < nD; ++d) {
        const DigitalChannel& dc = c.digital[d];
        cfg += std::to_string(d + 1) + "," + Field(dc.id, enc) + "," + Field(dc.phase, enc) + "," +
               Field(dc.circuit, enc) + "," + (dc.normal ? "1" : "0") + nl;
    }
    cfg += Num(c.lineFreq) + nl;
    if (c.TimedByRates()) {
        cfg += std::to_string(c.rates.size()) + nl;
        for (const RateRun& r : c.rates) cfg += Num(r.samp) + "," + std::to_string(r.endsamp) + nl;
    } else {
        // Without rate runs, one rate of 0 ending at sample n tells a reader to time samples by
        // their stamps.
        cfg += std::string("0") + nl + "0," + std::to_string(n) + nl;
    }
    cfg += StampText(c.start) + nl + StampText(c.trigger) + nl;
    cfg += std::string(FormatName(opt.format)) + nl;
    cfg += Num(timemult) + nl;
    // Only 2013 configurations carry the time code and leap-second lines.
    if (opt.revision == 2013) {
        cfg += c.timeCode + "," + c.localCode + nl;
        cfg += c.tmqCode + "," + std::to_string(c.leapSec) + nl;
    }

    std::string& dat = out.dat;
    // One 16-bit word per 16 status channels, rounded up: 17 channels take 2 words.
    const std::size_t words = (nD + 15) / 16;
    if (opt.format == Format::Ascii) {
        // A missing value is an empty field in 2013 and 99999 in 1999, one above the ASCII range.
        const char* missing = opt.revision == 2013 ? "" : "99999";
        char buf[48];
        for (std::size_t i = 0; i < n; ++i) {
            dat += std::to_string(i + 1);
            dat += ',';
            dat += std::to_string(std::llround(rec.time[i] * 1e6 / timemult));
            for (std::size_t ch = 0; ch < nA; ++ch) {
                dat += ',';
                const float v = rec.analog[ch][i];
                if (!std::isfinite(v)) {
                    dat += missing;
                    continue;
                }
                // The raw value is rounded, then clamped so that a value outside the peak cannot
                // reach the missing code.
                double raw = std::round(v / a[ch]);
                raw = std::clamp(raw, -range, range);
                std::snprintf(buf, sizeof buf, "%.0f", raw);
                dat += buf;
            }
            for (std::size_t d = 0; d < nD; ++d) dat += rec.digital[d][i] ? ",1" : ",0";
            dat += nl;
        }
    } else {
        // Each sample holds 8 bytes of number and stamp, then the analog values, then the status
        // words.
        dat.reserve(n * (8 + nA * (opt.format == Format::Binary ? 2 : 4) + words * 2));
        for (std::size_t i = 0; i < n; ++i) {
            Put32(dat, static_cast<std::uint32_t>(i + 1));
            Put32(dat, static_cast<std::uint32_t>(std::llround(rec.time[i] * 1e6 / timemult)));
            for (std::size_t ch = 0; ch < nA; ++ch) {
                const float v = rec.analog[ch][i];
                const bool ok = std::isfinite(v);
                if (opt.format == Format::Float32) {
                    // Float32 values are written as they are, unscaled; a missing value becomes a
                    // quiet NaN.
                    const float f = ok ? v : std::numeric_limits<float>::quiet_NaN();
                    out.dat.append(reinterpret_cast<const char*>(&f), 4);
                    continue;
                }
                // Missing values in Binary and Binary32 take the most negative code, 0x8000 or
                // 0x80000000, which the clamp to ±range never produces.
                const double raw = ok ? std::clamp(std::round(v / a[ch]), -range, range) : 0;
                if (opt.format == Format::Binary)
                    Put16(dat, ok ? static_cast<std::uint16_t>(static_cast<std::int16_t>(raw)) : 0x8000);
                else
                    Put32(dat, ok ? static_cast<std::uint32_t>(static_cast<std::int32_t>(raw)) : 0x80000000u);
            }
            for (std::size_t w = 0; w < words; ++w) {
                std::uint16_t bits = 0;
                // Bit b of word w is status channel w * 16 + b; the bits past the last channel
                // stay 0.
                for (std::size_t b = 0; b < 16 && w * 16 + b < nD; ++b)
                    if (rec.digital[w * 16 + b][i]) bits = static_cast<std::uint16_t>(bits | (1u << b));
                Put16(dat, bits);
            }
        }
    }
    out.hdr = EncodeText(rec.header, enc);
    return true;
}

bool BuildCff(const Record& rec, const WriteOptions& opt, std::string& cff, std::string& err) {
    cff.clear();
    // The .cff form is built from the same texts as the separate files, so every check of
    // BuildFiles applies here too.
    if (opt.revision != 2013) {
        err = "a single .cff file exists in the 2013 revision only";
        return false;
    }
    Files f;
    if (!BuildFiles(rec, opt, f, err)) return false;
    // A section is its head line, then its body, then a line end unless the body already ends with
    // '\n'. An empty body leaves only the head line.
    auto section = [&](const char* head, const std::string& body) {
        cff += head;
        cff += "\r\n";
        cff += body;
        if (!body.empty() && body.back() != '\n') cff += "\r\n";
    };
    section("--- file type: CFG ---", f.cfg);
    // The info text follows the same encoding rule as the other texts: Gbk, or else UTF-8.
    section("--- file type: INF ---",
            EncodeText(rec.info, opt.encoding == Encoding::Gbk ? Encoding::Gbk : Encoding::Utf8));
    section("--- file type: HDR ---", f.hdr);
    if (opt.format == Format::Ascii) {
        section("--- file type: DAT ASCII ---", f.dat);
    } else {
        // A binary data section gives its byte count in the head and is appended raw, with no line
        // end after it.
        cff += std::string("--- file type: DAT ") + FormatName(opt.format) + ": " +
               std::to_string(f.dat.size()) + " ---\r\n";
        cff += f.dat;
    }
    return true;
}

}  // namespace comtrade
