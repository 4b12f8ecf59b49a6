// The data (.dat) reader in its four forms, the sample times, and the
// reading of a whole record from a .cfg and its companions or from a .cff.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "comtrade/Comtrade.h"
#include "comtrade/ComtradeText.h"

namespace comtrade {

using namespace detail;

namespace {

// NaN stands for an analog value marked missing in the data, so callers must test with isnan
// rather than compare.
constexpr float kMissing = std::numeric_limits<float>::quiet_NaN();

// memcpy reads the bytes at any alignment, since sample fields need not be aligned.
std::uint16_t Le16(const char* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
std::uint32_t Le32(const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Sample numbers in messages are 1-based.
std::string SampleAt(const std::string& name, std::size_t i) {
    return name + ": sample " + std::to_string(i + 1);
}

// Turns a data file's bytes into a Record's analog, status and time columns according to an
// already parsed Config. Run picks the ASCII or the binary reader. Both scale analog values with
// the channel's a and b, mark missing values as NaN, then hand the time stamps to Finish. The
// first error goes to err; counts of missing values or dropped bytes go to the optional warning
// list.
class DataReader {
public:
    DataReader(const Config& cfg, const std::string& name, Record& rec, std::string& err,
               std::vector<std::string>* warnings)
        : m_cfg(cfg), m_name(name), m_rec(rec), m_err(err), m_warn(warnings) {}

    bool Run(std::string_view data);

private:
    bool Fail(const std::string& what) {
        m_err = what;
        return false;
    }
    void Warn(const std::string& what) {
        if (m_warn) m_warn->push_back(what);
    }
    // Empties the time column and makes one empty column per channel, reserved for n samples, for
    // the ASCII reader, which appends.
    void Reserve(std::size_t n) {
        m_rec.time.clear();
        m_rec.time.reserve(n);
        m_rec.analog.assign(m_cfg.analog.size(), {});
        m_rec.digital.assign(m_cfg.digital.size(), {});
        for (auto& v : m_rec.analog) v.reserve(n);
        for (auto& v : m_rec.digital) v.reserve(n);
    }
    // Appends one analog value scaled as a × raw + b, or NaN when missing. For the first missing
    // value it keeps the channel and the sample (1-based, from the column's current length) for
    // the warning.
    void Analog(std::size_t ch, double raw, bool missing) {
        if (missing) {
            ++m_missing;
            if (m_missing == 1)
                m_firstMissing = "channel " + std::to_string(ch + 1) + ", sample " +
                                 std::to_string(m_rec.analog[ch].size() + 1);
            m_rec.analog[ch].push_back(kMissing);
            return;
        }
        const AnalogChannel& a = m_cfg.analog[ch];
        m_rec.analog[ch].push_back(static_cast<float>(a.a * raw + a.b));
    }
    bool Binary(std::string_view data);
    bool Ascii(std::string_view data);
    bool Finish(std::size_t n, const std::vector<double>& stamps, const std::vector<bool>& stampMissing);

    const Config& m_cfg;
    const std::string& m_name;
    Record& m_rec;
    std::string& m_err;
    std::vector<std::string>* m_warn;
    std::size_t m_missing = 0;
    std::string m_firstMissing;
};

bool DataReader::Run(std::string_view data) {
    return m_cfg.format == Format::Ascii ? Ascii(data) : Binary(data);
}

// Sets the time column in seconds: from the sampling rates when every run has a rate, otherwise
// from the stamps. Stamps are microseconds, or nanoseconds in 2013 files whose start time has more
// than six fraction digits, and are scaled by timemult; stamp 1500 with timemult 1 gives 0.0015 s.
// A missing stamp then has nothing to replace it and fails.
bool DataReader::Finish(std::size_t n, const std::vector<double>& stamps,
                        const std::vector<bool>& stampMissing) {
    if (m_cfg.TimedByRates()) {
        m_cfg.RateTimes(n, m_rec.time);
    } else {
        // 2013 files whose time stamps carry nanoseconds count their time stamps in ns.
        const double unit = m_cfg.revision == 2013 && m_cfg.start.fracDigits > 6 ? 1e-9 : 1e-6;
        m_rec.time.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            if (stampMissing[i])
                return Fail(SampleAt(m_name, i) +
                            ": the time stamp is missing, and the configuration gives no "
                            "sampling rate to take its place");
            m_rec.time[i] = stamps[i] * m_cfg.timemult * unit;
        }
    }
    if (m_missing)
        Warn(m_name + ": " + std::to_string(m_missing) + " analog values are marked missing (the first at " +
             m_firstMissing + ")");
    return true;
}

// Decodes fixed-size binary samples. With a count from the configuration, more bytes than the
// announced samples fail and fewer warn. For example, with 18-byte samples and 100 announced, 1800
// bytes read all, 1810 fail, and 900 read 50 with a warning. Without a count, bytes after the last
// whole sample are ignored with a warning.
bool DataReader::Binary(std::string_view data) {
    const std::size_t size = m_cfg.BinaryRecordSize();
    const std::size_t whole = data.size() / size, rest = data.size() % size;
    std::size_t n = whole;
    if (m_cfg.hasCount) {
        const std::uint64_t want = m_cfg.Samples();
        if (whole > want || (whole == want && rest))
            return Fail(m_name + ": holds " + std::to_string(data.size()) + " bytes, more than the " +
                        std::to_string(want) + " samples of " + std::to_string(size) +
                        " bytes the configuration announces");
        if (whole < want)
            Warn(m_name + ": ends after " + std::to_string(whole) + " of " + std::to_string(want) +
                 " samples; read up to the last whole sample");
    } else if (rest) {
        Warn(m_name + ": " + std::to_string(rest) + " bytes after the last whole sample are ignored");
    }
    // Sized once and filled by index: the loop runs over every byte of the file.
    m_rec.time.clear();
    const std::size_t nA = m_cfg.analog.size(), nD = m_cfg.digital.size();
    m_rec.analog.assign(nA, std::vector<float>(n));
    m_rec.digital.assign(nD, std::vector<std::uint8_t>(n));
    // out holds each analog column's data pointer, and a and b copies of each channel's factors,
    // which put reads by channel index.
    std::vector<float*> out(nA);
    std::vector<double> a(nA), b(nA);
    for (std::size_t c = 0; c < nA; ++c) {
        out[c] = m_rec.analog[c].data();
        a[c] = m_cfg.analog[c].a;
        b[c] = m_cfg.analog[c].b;
    }
    std::vector<std::uint8_t*> dout(nD);
    for (std::size_t d = 0; d < nD; ++d) dout[d] = m_rec.digital[d].data();
    const bool stamps = !m_cfg.TimedByRates();
    std::vector<double> ts(stamps ? n : 0);
    std::vector<bool> tsMissing(stamps ? n : 0);
    const bool oldMissing = m_cfg.revision == 1991;
    // Same scaling and missing-value bookkeeping as Analog, but writes at sample index i into the
    // presized columns.
    auto put = [&](std::size_t c, std::size_t i, double raw, bool missing) {
        if (missing) {
            if (m_missing++ == 0)
                m_firstMissing = "channel " + std::to_string(c + 1) + ", sample " + std::to_string(i + 1);
            out[c][i] = kMissing;
        } else {
            out[c][i] = static_cast<float>(a[c] * raw + b[c]);
        }
    };
    for (std::size_t i = 0; i < n; ++i) {
        // Bytes 0–3 of a sample hold the sample number, which is not read. Bytes 4–7 hold the time
        // stamp; all bits set marks it missing.
        const char* p = data.data() + i * size;
        if (stamps) {
            const std::uint32_t t = Le32(p + 4);
            tsMissing[i] = t == 0xFFFFFFFFu;
            ts[i] = t;
        }
        p += 8;
        switch (m_cfg.format) {
            case Format::Binary:
                for (std::size_t c = 0; c < nA; ++c, p += 2) {
                    const auto v = static_cast<std::int16_t>(Le16(p));
                    // -32768 marks a missing value, except in 1991 files, where it is read as an
                    // ordinary value.
                    put(c, i, v, v == -32768 && !oldMissing);
                }
                break;
            case Format::Binary32:
                for (std::size_t c = 0; c < nA; ++c, p += 4) {
                    const auto v = static_cast<std::int32_t>(Le32(p));
                    put(c, i, v, v == std::numeric_limits<std::int32_t>::min());
                }
                break;
            default:
                for (std::size_t c = 0; c < nA; ++c, p += 4) {
                    float v;
                    std::memcpy(&v, p, 4);
                    // Any NaN or infinity counts as missing.
                    put(c, i, v, !std::isfinite(v));
                }
                break;
        }
        // Status bits sit least significant first, 16 per word: channel w*16+k is bit k of word w,
        // so status channel 18 (index 17) is bit 1 of word 1.
        for (std::size_t w = 0; w * 16 < nD; ++w) {
            const std::uint16_t bits = Le16(p + 2 * w);
            for (std::size_t k = 0; k < 16 && w * 16 + k < nD; ++k)
                dout[w * 16 + k][i] = static_cast<std::uint8_t>((bits >> k) & 1);
        }
    }
    return Finish(n, ts, tsMissing);
}

// Reads one sample per non-blank line: sample number, time stamp, analog values, then status
// values, separated by commas. Original line numbers are kept, so messages point at file lines
// even though blank lines are skipped.
bool DataReader::Ascii(std::string_view data) {
    while (!data.empty() && (data.back() == '\x1A' || data.back() == '\0')) data.remove_suffix(1);
    // Lines first, so that a count check can come before any work.
    std::vector<std::pair<std::string_view, std::size_t>> lines;  // text, line number
    std::size_t at = 0, lineNo = 0;
    while (at < data.size()) {
        std::size_t end = data.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = data.size();
        ++lineNo;
        const std::string_view line = data.substr(at, end - at);
        if (!Trim(line).empty()) lines.push_back({line, lineNo});
        if (end < data.size() && data[end] == '\r' && end + 1 < data.size() && data[end + 1] == '\n') ++end;
        at = end + 1;
    }
    const std::size_t fields = 2 + m_cfg.analog.size() + m_cfg.digital.size();
    std::size_t n = lines.size();
    if (m_cfg.hasCount) {
        const std::uint64_t want = m_cfg.Samples();
        // lines[want] is the first line past the announced count, so its number is the one
        // reported.
        if (n > want)
            return Fail(m_name + ":" + std::to_string(lines[static_cast<std::size_t>(want)].second) +
                        ": a sample beyond the " + std::to_string(want) + " the configuration announces");
    }
    // A last line cut short is a sample the recorder did not finish.
    bool cut = false;
    if (n > 0) {
        const std::string_view last = lines.back().first;
        const std::size_t commas = static_cast<std::size_t>(std::count(last.begin(), last.end(), ','));
        // A sample of fields values needs fields − 1 commas. With 3 analog and 2 status channels
        // there are 7 fields, so a last line with fewer than 6 commas is dropped.
        if (commas + 1 < fields) {
            --n;
            cut = true;
        }
    }
    // A short file gets the count warning; a dropped last line gets its own warning only when the
    // count is met or absent.
    if (m_cfg.hasCount && n < m_cfg.Samples())
        Warn(m_name + ": ends after " + std::to_string(n) + " of " + std::to_string(m_cfg.Samples()) +
             " samples; read up to the last whole sample");
    else if (cut)
        Warn(m_name + ":" + std::to_string(lines.back().second) + ": an unfinished last sample is ignored");

    Reserve(n);
    const bool stamps = !m_cfg.TimedByRates();
    std::vector<double> ts(stamps ? n : 0);
    std::vector<bool> tsMissing(stamps ? n : 0);
    const std::size_t nA = m_cfg.analog.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view line = lines[i].first;
        const std::string where = m_name + ":" + std::to_string(lines[i].second) + ": ";
        std::size_t pos = 0, k = 0;
        for (; k < fields; ++k) {
            // pos passes the line's size only after the last field was taken, so the loop stops
            // early when the line has too few fields.
            if (pos > line.size()) break;
            const std::size_t comma = line.find(',', pos);
            const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
            const std::string_view fld = Trim(line.substr(pos, end - pos));
            pos = end + 1;
            if (k == 0) {
                std::int64_t num = 0;
                // The sample number is checked to be a non-negative integer but is not stored; the
                // line's position gives the sample's order.
                if (!ParseInt(fld, num) || num < 0)
                    return Fail(where + "the sample number '" + std::string(fld) + "' is not a number");
            } else if (k == 1) {
                // An empty time stamp counts as missing, which Finish accepts only when the rates
                // give the times.
                if (fld.empty()) {
                    if (stamps) tsMissing[i] = true;
                } else {
                    double t = 0;
                    if (!ParseReal(fld, t))
                        return Fail(where + "the time stamp '" + std::string(fld) + "' is not a number");
                    if (stamps) ts[i] = t;
                }
            } else if (k < 2 + nA) {
                double v = 0;
                // An empty field or 99999 marks a missing analog value.
                if (fld.empty() || fld == "99999") {
                    Analog(k - 2, 0, true);
                } else if (!ParseReal(fld, v)) {
                    return Fail(where + "analog channel " + std::to_string(k - 1) + ": '" + std::string(fld) +
                                "' is not a number");
                } else {
                    Analog(k - 2, v, false);
                }
            } else {
                const std::size_t d = k - 2 - nA;
                // An empty status field is read as 0.
                if (fld != "0" && fld != "1" && !fld.empty())
                    return Fail(where + "status channel " + std::to_string(d + 1) + ": '" + std::string(fld) +
                                "' is neither 0 nor 1");
                m_rec.digital[d].push_back(fld == "1" ? 1 : 0);
            }
        }
        // k below fields means too few fields. pos not beyond the line means a comma remained
        // after the last expected field, so there are too many.
        if (k < fields || pos <= line.size())
            return Fail(where + "the sample has " +
                        std::to_string(std::count(line.begin(), line.end(), ',') + 1) +
                        " fields instead of " + std::to_string(fields));
    }
    return Finish(n, ts, tsMissing);
}

// Reads the whole file into out. The size found by seeking to the end lets one fread fill a buffer
// sized once. The loop after it appends anything past that size, and reads the whole file in 64
// KiB pieces when seeking fails. The unique_ptr closes the file on every return.
bool ReadFile(const std::string& path, std::string& out, std::string& err) {
    std::FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp) {
        err = path + ": " + std::strerror(errno);
        return false;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(fp, std::fclose);
    out.clear();
    // The size first, so that a large .dat is read in one piece.
    if (std::fseek(fp, 0, SEEK_END) == 0) {
        const long size = std::ftell(fp);
        std::rewind(fp);
        if (size > 0) {
            out.resize(static_cast<std::size_t>(size));
            out.resize(std::fread(out.data(), 1, out.size(), fp));
        }
    }
    char buf[1 << 16];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, fp)) > 0) out.append(buf, got);  // what grew meanwhile
    if (std::ferror(fp)) {
        err = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// True when the path can be opened for reading.
bool Exists(const std::string& path) {
    std::FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp) return false;
    std::fclose(fp);
    return true;
}

// The companion of a .cfg with extension `ext` (lower case), tried in the
// case of the .cfg's extension first.
std::string Companion(const std::string& cfg, const char* ext) {
    // stem drops the four-character extension, and only the new extension is upper-cased. So
    // "REC.CFG" with ".dat" tries "REC.DAT", then "REC.dat". An empty result means neither exists.
    const std::string stem = cfg.substr(0, cfg.size() - 4);
    // Only the last letter of the extension decides which case is tried first.
    const bool upper = cfg[cfg.size() - 1] == 'G';
    std::string lo = stem + ext, up = stem + ext;
    for (std::size_t i = stem.size(); i < up.size(); ++i)
        up[i] = static_cast<char>(up[i] >= 'a' && up[i] <= 'z' ? up[i] - 32 : up[i]);
    if (upper) std::swap(lo, up);
    if (Exists(lo)) return lo;
    if (Exists(up)) return up;
    return std::string();
}

// Upper-cases ASCII letters only; other bytes stay as they are.
std::string Upper(std::string_view s) {
    std::string u(s);
    for (char& c : u) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return u;
}

// A .cff: "--- file type: CFG ---" and its text, then INF, HDR and DAT
// sections; a binary DAT section gives its byte count after a colon.
bool SplitCff(std::string_view all, const std::string& name, std::string_view& cfg, std::string_view& inf,
              std::string_view& hdr, std::string_view& dat, std::string& datType, std::size_t& cfgLine,
              std::string& err) {
    // Walks the .cff line by line. A heading is a trimmed line longer than six characters that
    // starts and ends with "---" and reads "file type: X" in between. Each heading closes the
    // section before it at the heading's first byte and opens the next section at the line after.
    // The views point into all, and a repeated type replaces the earlier view.
    bool haveCfg = false, haveDat = false;
    std::size_t at = 0, line = 1;
    std::string_view* open = nullptr;
    std::size_t openStart = 0;
    auto close = [&](std::size_t end) {
        if (open) *open = all.substr(openStart, end - openStart);
        open = nullptr;
    };
    while (at < all.size()) {
        std::size_t end = all.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = all.size();
        const std::string_view text = Trim(all.substr(at, end - at));
        std::size_t next = end;
        if (next < all.size() && all[next] == '\r' && next + 1 < all.size() && all[next + 1] == '\n') ++next;
        ++next;
        if (text.size() > 6 && text.substr(0, 3) == "---" && text.substr(text.size() - 3) == "---") {
            const std::string head = Upper(Trim(text.substr(3, text.size() - 6)));
            if (head.rfind("FILE TYPE:", 0) != 0) {
                err =
                    name + ":" + std::to_string(line) + ": '" + std::string(text) + "' is no section heading";
                return false;
            }
            close(at);
            const std::string type(Trim(std::string_view(head).substr(10)));
            // next can be one past the end when the last line has no break, so the body start is
            // clamped to the size.
            const std::size_t body = next > all.size() ? all.size() : next;
            if (type == "CFG") {
                open = &cfg;
                haveCfg = true;
                // This is the heading's line number. The CFG text starts on the next line, which
                // ParseCff passes as the configuration's first line.
                cfgLine = line;
            } else if (type == "INF") {
                open = &inf;
            } else if (type == "HDR") {
                open = &hdr;
            } else if (type.rfind("DAT", 0) == 0) {
                haveDat = true;
                // For "DAT BINARY: 5400", rest is "BINARY: 5400", which gives type BINARY and a
                // byte count of 5400. ASCII data needs no count and runs to the next heading or
                // the end.
                std::string rest(Trim(std::string_view(type).substr(3)));
                const std::size_t colon = rest.find(':');
                datType = std::string(Trim(std::string_view(rest).substr(0, colon)));
                if (datType == "ASCII") {
                    open = &dat;
                } else {
                    std::int64_t bytes = -1;
                    if (colon == std::string::npos ||
                        !ParseInt(std::string_view(rest).substr(colon + 1), bytes) || bytes < 0) {
                        err = name + ":" + std::to_string(line) + ": the data section '" + std::string(text) +
                              "' gives no byte count";
                        return false;
                    }
                    // Compared with the bytes left after the heading line, so the count never
                    // reaches past the end of all.
                    if (static_cast<std::uint64_t>(bytes) > all.size() - body) {
                        err = name + ":" + std::to_string(line) + ": the data section announces " +
                              std::to_string(bytes) + " bytes but " + std::to_string(all.size() - body) +
                              " follow";
                        return false;
                    }
                    dat = all.substr(body, static_cast<std::size_t>(bytes));
                    // Binary bytes could look like line breaks or headings, so scanning stops
                    // here.
                    break;  // the binary data ends the file
                }
            } else {
                err = name + ":" + std::to_string(line) + ": unknown section type '" + type + "'";
                return false;
            }
            openStart = body;
        }
        at = next;
        ++line;
    }
    close(all.size());
    // CFG and DAT sections are required; INF and HDR may be absent, which leaves their views
    // empty.
    if (!haveCfg || !haveDat) {
        err = name + ": not a COMTRADE .cff (no " + std::string(haveCfg ? "DAT" : "CFG") + " section)";
        return false;
    }
    return true;
}

}  // namespace

bool ParseData(const Config& cfg, std::string_view data, const std::string& name, Record& rec,
               std::string& err, std::vector<std::string>* warnings) {
    DataReader r(cfg, name, rec, err, warnings);
    return r.Run(data);
}

// Splits the .cff and parses its CFG section with line numbers counted from the .cff. It then
// checks that the DAT section's type matches the configured format, decodes the header and info
// text, and reads the data.
bool ParseCff(std::string_view all, const std::string& path, const ReadOptions& opt, Record& rec,
              std::string& err, std::vector<std::string>* warnings) {
    rec = Record{};
    std::string_view cfgText, inf, hdr, dat;
    std::string datType;
    std::size_t cfgLine = 0;
    if (!SplitCff(all, path, cfgText, inf, hdr, dat, datType, cfgLine, err)) return false;
    if (!ParseConfigAt(cfgText, path, opt, rec.cfg, err, cfgLine + 1)) return false;
    if (datType != FormatName(rec.cfg.format)) {
        err = path + ": the data section is " + datType + " but the configuration says " +
              FormatName(rec.cfg.format);
        return false;
    }
    rec.header = DecodeText(hdr, opt.encoding);
    rec.info = DecodeText(inf, opt.encoding);
    return ParseData(rec.cfg, dat, path + " (DAT section)", rec, err, warnings);
}

// Reads a record from a .cfg with its companion files, or from a single .cff. The .dat is
// required; .hdr and .inf are read when found.
bool ReadRecord(const std::string& path, const ReadOptions& opt, Record& rec, std::string& err,
                std::vector<std::string>* warnings) {
    rec = Record{};
    if (!IsComtradePath(path)) {
        err = path + ": not a COMTRADE file name (.cfg or .cff)";
        return false;
    }
    // IsComtradePath already accepted only .cfg or .cff, so a last letter f or F means .cff.
    const bool cff = path[path.size() - 1] == 'f' || path[path.size() - 1] == 'F';
    if (cff) {
        std::string all;
        if (!ReadFile(path, all, err)) return false;
        return ParseCff(all, path, opt, rec, err, warnings);
    }
    std::string cfgText;
    if (!ReadFile(path, cfgText, err)) return false;
    if (!ParseConfig(cfgText, path, opt, rec.cfg, err)) return false;
    const std::string datPath = Companion(path, ".dat");
    if (datPath.empty()) {
        err = path.substr(0, path.size() - 4) + ".dat: no data file beside the configuration";
        return false;
    }
    std::string dat;
    if (!ReadFile(datPath, dat, err)) return false;
    // Read errors for these optional files are written to err but do not stop the read.
    for (const char* ext : {".hdr", ".inf"}) {
        const std::string p = Companion(path, ext);
        std::string text;
        if (!p.empty() && ReadFile(p, text, err))
            (ext[1] == 'h' ? rec.header : rec.info) = DecodeText(text, opt.encoding);
    }
    // Clears any message left by a failed .hdr or .inf read, so err holds only data-file errors.
    err.clear();
    return ParseData(rec.cfg, dat, datPath, rec, err, warnings);
}

}  // namespace comtrade
