// The configuration (.cfg) reader: every line and field checked, a failure
// named by file, line and field.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include "comtrade/Comtrade.h"
#include "comtrade/ComtradeText.h"
#include "platform/Gbk.h"

namespace comtrade {

namespace detail {

// Checks that s is well-formed UTF-8. Each lead byte fixes how many continuation bytes follow:
// 0xC2–0xDF one, 0xE0–0xEF two, 0xF0–0xF4 three. The code point is built six bits at a time, and
// any stray, truncated or out-of-range sequence fails the whole string. Lead bytes 0xC0, 0xC1 and
// 0xF5 and above fall to the else branch, which rules out two-byte overlong forms without a range
// check. An empty string counts as valid.
bool IsValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int more = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The sequence needs bytes i+1 to i+more, so i+more must be below the size. For example, a
        // three-byte lead as the last but one byte gives i = size−2 and more = 2, so i+more equals
        // the size and the string is rejected.
        if (i + static_cast<std::size_t>(more) >= s.size()) return false;
        for (int k = 1; k <= more; ++k) {
            const auto d = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF.
        if ((more == 2 && cp < 0x800) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += static_cast<std::size_t>(more) + 1;
    }
    return true;
}

// Returns s as UTF-8. Auto picks UTF-8 when the bytes are valid UTF-8 and GBK otherwise. Latin-1
// maps each byte to the code point of the same value.
std::string DecodeText(std::string_view s, Encoding enc) {
    if (enc == Encoding::Auto) enc = IsValidUtf8(s) ? Encoding::Utf8 : Encoding::Gbk;
    switch (enc) {
        case Encoding::Gbk:
            return GbkToUtf8(s);
        case Encoding::Latin1: {
            std::string out;
            out.reserve(s.size());
            for (char ch : s) {
                const auto c = static_cast<unsigned char>(ch);
                if (c < 0x80) {
                    out += ch;
                } else {
                    // Bytes 0x80–0xFF become two UTF-8 bytes. For example, 0xE9 gives 0xC0|3 =
                    // 0xC3 and 0x80|0x29 = 0xA9.
                    out += static_cast<char>(0xC0 | (c >> 6));
                    out += static_cast<char>(0x80 | (c & 0x3F));
                }
            }
            return out;
        }
        // Utf8, and any other value, passes valid text through unchanged and otherwise falls back
        // to the GBK conversion.
        default:
            if (IsValidUtf8(s)) return std::string(s);
            return GbkToUtf8(s);  // a UTF-8 file with broken bytes: keep what can be read
    }
}

// Only GBK is converted on output; every other encoding writes the UTF-8 bytes as they are.
std::string EncodeText(std::string_view utf8, Encoding enc) {
    if (enc == Encoding::Gbk) return Utf8ToGbk(utf8);
    return std::string(utf8);
}

}  // namespace detail

using namespace detail;

// Gives the upper-case keyword of the data file type. ParseCff compares it with the type named in
// a .cff data section heading, so these spellings must match the ones the parser accepts. Any
// value other than the first three maps to FLOAT32.
const char* FormatName(Format f) {
    switch (f) {
        case Format::Ascii:
            return "ASCII";
        case Format::Binary:
            return "BINARY";
        case Format::Binary32:
            return "BINARY32";
        default:
            return "FLOAT32";
    }
}

// Counts nanoseconds since 1970-01-01 00:00. Years are shifted to start in March so the leap day
// comes last. era and yoe split the year into 400-year cycles of 146097 days, and 719468 is the
// day count from 0000-03-01 to 1970-01-01. Trace for 1970-01-01: y=1969, era=4, yoe=369, mp=10,
// doy=306, doe=135080, days = 584388 + 135080 − 719468 = 0.
std::int64_t Stamp::Nanos() const {
    // Days from the civil date (proleptic Gregorian), then the clock.
    const int y = year - (month <= 2 ? 1 : 0);
    // Floors the division for negative years, so era stays correct before year 0.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int mp = (month + 9) % 12;
    const int doy = (153 * mp + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + doe - 719468;
    // nanos already holds the seconds (seconds × 1e9 plus the fraction), so only days, hours and
    // minutes are scaled here; a minute is 60'000'000'000 ns.
    return ((days * 24 + hour) * 60 + minute) * 60'000'000'000LL + nanos;
}

// endsamp is cumulative and strictly rising, so the last run's end is the total sample count; with
// no runs the result is 0.
std::uint64_t Config::Samples() const {
    return rates.empty() ? 0 : rates.back().endsamp;
}

// True only when there is at least one run and every run has a positive rate. A run with rate 0,
// or NaN through the negated comparison, means the data file's time stamps give the times instead.
bool Config::TimedByRates() const {
    if (rates.empty()) return false;
    for (const RateRun& r : rates)
        if (!(r.samp > 0)) return false;
    return true;
}

// Rate of the run that holds sample i (0-based). Past the last run the last rate is reused; with
// no runs the result is 0.
double Config::RateAt(std::uint64_t i) const {
    for (const RateRun& r : rates)
        if (i < r.endsamp) return r.samp;
    return rates.empty() ? 0 : rates.back().samp;
}

// Fills time with n sample times in seconds from the run rates. Trace for runs {1000 Hz to 3, 500
// Hz to 5} and n=5: samples 0–2 get 0, 0.001 and 0.002; base becomes 0.002; samples 3 and 4 get
// 0.004 and 0.006. A run whose rate is not above 0 stops the fill and leaves later times at 0.
void Config::RateTimes(std::size_t n, std::vector<double>& time) const {
    // Each run continues from the last sample of the one before it.
    time.assign(n, 0.0);
    std::size_t first = 0;
    double base = 0;
    for (std::size_t r = 0; r < rates.size() && first < n; ++r) {
        const double samp = rates[r].samp;
        // Clamps the run's end to n, so a data file shorter than announced never writes past
        // time's size.
        const std::size_t end = rates[r].endsamp < n ? static_cast<std::size_t>(rates[r].endsamp) : n;
        if (!(samp > 0)) break;
        for (std::size_t i = first; i < end; ++i)
            time[i] =
                r == 0 ? static_cast<double>(i) / samp : base + static_cast<double>(i - first + 1) / samp;
        // base is the last time of this run, so the next run's first sample lands one of its own
        // periods later.
        if (end > first) base = time[end - 1];
        first = end;
    }
}

// Bytes per binary sample: a 4-byte sample number and a 4-byte time stamp, then one value per
// analog channel (2 bytes for BINARY, 4 for BINARY32 and FLOAT32), then status bits packed 16 to a
// 2-byte word. For example, 3 analog BINARY channels and 20 status channels give 8 + 6 + 2×2 = 18.
// The size is never below 8, so dividing by it cannot divide by zero.
std::size_t Config::BinaryRecordSize() const {
    const std::size_t width = format == Format::Binary ? 2 : 4;
    return 8 + analog.size() * width + (digital.size() + 15) / 16 * 2;
}

// Seconds from the start stamp to the trigger stamp; negative when the trigger comes first.
double Record::TriggerOffset() const {
    return static_cast<double>(cfg.trigger.Nanos() - cfg.start.Nanos()) / 1e9;
}

// Factor that takes a channel's values to the secondary side. It is secondary/primary when the
// channel is recorded as primary and both ratios are positive, and 1 otherwise; a channel index
// out of range also gives 1.
double Record::ToSecondary(std::size_t ch) const {
    if (ch >= cfg.analog.size()) return 1;
    const AnalogChannel& c = cfg.analog[ch];
    if ((c.ps == 'P' || c.ps == 'p') && c.primary > 0 && c.secondary > 0) return c.secondary / c.primary;
    return 1;
}

// Compares the last four characters, ASCII case-folded, with .cfg and .cff; paths shorter than
// four characters fail.
bool IsComtradePath(std::string_view path) {
    if (path.size() < 4) return false;
    std::string ext(path.substr(path.size() - 4));
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return ext == ".cfg" || ext == ".cff";
}

namespace {

// Reads a configuration text line by line in the fixed order of the format, filling a Config. On
// the first problem it writes one message of the form name:line: text into err and returns false.
// The line views point into the text given to the constructor, so that text must outlive the
// parser.
class Parser {
public:
    Parser(std::string_view text, const std::string& name, Config& cfg, std::string& err,
           std::size_t firstLine)
        : m_name(name), m_cfg(cfg), m_err(err), m_first(firstLine) {
        // A UTF-8 byte order mark and trailing Ctrl-Z or NUL padding are dropped before the text
        // is split.
        if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
        while (!text.empty() && (text.back() == '\x1A' || text.back() == '\0')) text.remove_suffix(1);
        std::size_t at = 0;
        while (at < text.size()) {
            // Lines end at CR, LF or CRLF, and a CR directly followed by LF counts as one break,
            // so "a\r\nb" gives two lines, not three. Blank lines inside the text stay and are
            // read as fields.
            std::size_t end = text.find_first_of("\r\n", at);
            if (end == std::string_view::npos) end = text.size();
            m_lines.push_back(text.substr(at, end - at));
            if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
                ++end;
            at = end + 1;
        }
        // Blank lines at the end are no content.
        while (!m_lines.empty() && Trim(m_lines.back()).empty()) m_lines.pop_back();
    }

    bool Run(Encoding enc);

private:
    // The line reported is m_line (1-based within this text) shifted by m_first, so a
    // configuration inside a .cff reports line numbers of the whole .cff.
    bool Fail(const std::string& what) {
        m_err = m_name + ":" + std::to_string(m_line + m_first - 1) + ": " + what;
        return false;
    }
    // Takes the next line split into fields and sets m_line to it. At the end of the text it
    // fails, naming what was expected, with m_line one past the last line.
    bool Next(std::vector<std::string_view>& f, const char* what) {
        if (m_next >= m_lines.size()) {
            m_line = m_next + 1;
            return Fail(std::string("the file ends where ") + what + " should be");
        }
        m_line = m_next + 1;
        f = Split(m_lines[m_next++]);
        return true;
    }
    bool HasNext() const { return m_next < m_lines.size(); }
    std::string Text(std::string_view s) const { return DecodeText(s, m_enc); }
    // Quotes at most the first 40 bytes of s, decoded, and adds an ellipsis when more followed.
    std::string Show(std::string_view s) const {
        std::string out = Text(s.substr(0, 40));
        return "'" + out + (s.size() > 40 ? "...'" : "'");
    }
    bool Count(std::string_view s, char kind, std::int64_t& n);
    bool Real(std::string_view s, const std::string& field, double& v, bool allowEmpty = false,
              double def = 0);
    bool Date(const std::vector<std::string_view>& f, const char* what, Stamp& st);
    bool TimeCode(std::string_view s, const char* what, bool allowX);

    const std::string& m_name;
    Config& m_cfg;
    std::string& m_err;
    std::vector<std::string_view> m_lines;
    std::size_t m_first;  // file line of the text's first line
    std::size_t m_next = 0, m_line = 0;
    Encoding m_enc = Encoding::Utf8;
};

// Parses a channel count such as "12A" or "4d". The last character must be kind or its lower case
// (kind + 32), and the digits before it must form a number from 0 to 999999.
bool Parser::Count(std::string_view s, char kind, std::int64_t& n) {
    s = Trim(s);
    if (s.empty() || (s.back() != kind && s.back() != kind + 32))
        return Fail(std::string("the ") + (kind == 'A' ? "analog" : "status") + " channel count " + Show(s) +
                    " is not a number followed by " + kind);
    if (!ParseInt(s.substr(0, s.size() - 1), n) || n < 0 || n > 999999)
        return Fail(std::string("the ") + (kind == 'A' ? "analog" : "status") + " channel count " + Show(s) +
                    " is not a number from 0 to 999999");
    return true;
}

// An empty field is accepted only when allowEmpty is set, and then takes def.
bool Parser::Real(std::string_view s, const std::string& field, double& v, bool allowEmpty, double def) {
    if (allowEmpty && Trim(s).empty()) {
        v = def;
        return true;
    }
    if (!ParseReal(s, v)) return Fail(field + " " + Show(s) + " is not a number");
    return true;
}

// Fills st from a date field and a time field. 1991 files write mm/dd/yy and later ones
// dd/mm/yyyy, which decides the order of the parts in p.
bool Parser::Date(const std::vector<std::string_view>& f, const char* what, Stamp& st) {
    if (f.size() != 2)
        return Fail(std::string("the ") + what + " needs a date and a time, separated by a comma");
    const std::string_view d = f[0], t = f[1];
    std::int64_t p[3] = {};
    std::size_t at = 0;
    for (int k = 0; k < 3; ++k) {
        // The first two parts end at a slash; the third runs to the end of the field.
        const std::size_t slash = k < 2 ? d.find('/', at) : d.size();
        if (slash == std::string_view::npos || !ParseInt(d.substr(at, slash - at), p[k]))
            return Fail(std::string("the ") + what + " date " + Show(d) +
                        (m_cfg.revision == 1991 ? " is not mm/dd/yy" : " is not dd/mm/yyyy"));
        at = slash + 1;
    }
    const std::int64_t day = m_cfg.revision == 1991 ? p[1] : p[0];
    const std::int64_t month = m_cfg.revision == 1991 ? p[0] : p[1];
    std::int64_t year = p[2];
    // Two-digit years below 70 go to the 2000s and 70–99 to the 1900s, so "05" is 2005 and "95" is
    // 1995.
    if (year >= 0 && year < 100) year += year < 70 ? 2000 : 1900;
    if (day < 1 || day > 31 || month < 1 || month > 12 || year < 1900 || year > 9999)
        return Fail(std::string("the ") + what + " date " + Show(d) + " is no valid date");
    st.day = static_cast<int>(day);
    st.month = static_cast<int>(month);
    st.year = static_cast<int>(year);
    // hh:mm:ss[.fraction]
    std::int64_t hh = 0, mm = 0, ss = 0;
    // c1 and c2 are the two colons and dot is the optional dot after the seconds. Each search runs
    // only if the one before found something, so a missing colon leaves the later positions at
    // npos.
    const std::size_t c1 = t.find(':'), c2 = c1 == std::string_view::npos ? c1 : t.find(':', c1 + 1);
    const std::size_t dot = c2 == std::string_view::npos ? c2 : t.find('.', c2 + 1);
    if (c1 == std::string_view::npos || c2 == std::string_view::npos || !ParseInt(t.substr(0, c1), hh) ||
        !ParseInt(t.substr(c1 + 1, c2 - c1 - 1), mm) ||
        !ParseInt(t.substr(c2 + 1, dot == std::string_view::npos ? std::string_view::npos : dot - c2 - 1),
                  ss))
        return Fail(std::string("the ") + what + " time " + Show(t) + " is not hh:mm:ss.ssssss");
    std::int64_t frac = 0;
    int digits = 0;
    if (dot != std::string_view::npos) {
        const std::string_view fs = t.substr(dot + 1);
        if (fs.empty() || fs.size() > 9)
            return Fail(std::string("the ") + what + " time " + Show(t) + " has a fraction of 1 to 9 digits");
        for (char c : fs) {
            if (c < '0' || c > '9')
                return Fail(std::string("the ") + what + " time " + Show(t) + " is not hh:mm:ss.ssssss");
            frac = frac * 10 + (c - '0');
            ++digits;
        }
        // Pads the fraction to nanoseconds: ".123" gives 123 with three digits, then × 10^6 =
        // 123000000.
        for (int k = digits; k < 9; ++k) frac *= 10;
    }
    // Seconds up to 60 are allowed so that a leap second can be written.
    if (hh < 0 || hh > 23 || mm < 0 || mm > 59 || ss < 0 || ss > 60)
        return Fail(std::string("the ") + what + " time " + Show(t) + " is out of range");
    st.hour = static_cast<int>(hh);
    st.minute = static_cast<int>(mm);
    st.nanos = ss * 1'000'000'000LL + frac;
    // fracDigits records how precisely the stamp was written. The data reader uses it to choose
    // between microsecond and nanosecond time stamps in 2013 files.
    st.fracDigits = digits;
    return true;
}

// [+|-]hh[hmm], or x where allowed.
bool Parser::TimeCode(std::string_view s, const char* what, bool allowX) {
    // Accepts an optional sign, hours up to 24, and an optional h or H followed by minutes below
    // 60, such as "-5h30" or "+8". allowX also lets "x" or "X" through. Only the form is checked;
    // nothing is stored here.
    s = Trim(s);
    if (allowX && (s == "x" || s == "X")) return true;
    std::string_view v = s;
    if (!v.empty() && (v.front() == '+' || v.front() == '-')) v.remove_prefix(1);
    const std::size_t h = v.find_first_of("hH");
    std::int64_t hours = 0, mins = 0;
    const bool ok = ParseInt(v.substr(0, h), hours) && hours <= 24 &&
                    (h == std::string_view::npos || (ParseInt(v.substr(h + 1), mins) && mins < 60));
    // After one sign is removed, a second sign at the front (as in "+-5") or an empty value is
    // rejected.
    if (!ok || v.empty() || v.front() == '-' || v.front() == '+')
        return Fail(std::string("the ") + what + " " + Show(s) + " is not an offset like -5h30 or +8");
    return true;
}

// Reads the sections in the order the format fixes: station line, channel counts, analog then
// status channel lines, line frequency, sampling rates, start and trigger times, and data file
// type. Later revisions may add the time multiplier, time codes and time quality. Text fields are
// decoded with one encoding chosen for the whole file.
bool Parser::Run(Encoding enc) {
    m_enc = enc;
    if (m_enc == Encoding::Auto) {
        std::string all;
        // The lines are joined without their breaks. The breaks are ASCII, so leaving them out
        // does not change whether the bytes are valid UTF-8.
        for (auto l : m_lines) all.append(l);
        m_enc = IsValidUtf8(all) ? Encoding::Utf8 : Encoding::Gbk;
    }
    std::vector<std::string_view> f;

    // station_name,rec_dev_id,rev_year
    if (!Next(f, "the station line")) return false;
    if (f.size() > 3) return Fail("the station line has more than station, recorder and revision year");
    m_cfg.station = Text(f[0]);
    m_cfg.device = f.size() > 1 ? Text(f[1]) : std::string();
    // A missing or empty revision field means 1991. 2001 is stored as 1999, so later checks only
    // compare against 1991 and 2013.
    m_cfg.revision = 1991;
    if (f.size() > 2 && !f[2].empty()) {
        std::int64_t y = 0;
        if (!ParseInt(f[2], y) || (y != 1991 && y != 1999 && y != 2001 && y != 2013))
            return Fail("the revision year " + Show(f[2]) + " is none of 1991, 1999, 2013");
        m_cfg.revision = y == 2001 ? 1999 : static_cast<int>(y);
    }
    // The 1991 revision allows shorter channel lines, uses month-first dates and has no time
    // multiplier line.
    const bool old = m_cfg.revision == 1991;

    // TT,##A,##D
    if (!Next(f, "the channel counts")) return false;
    if (f.size() != 3) return Fail("the channel counts line is not TT,##A,##D");
    std::int64_t tt = 0, na = 0, nd = 0;
    if (!ParseInt(f[0], tt) || tt < 0) return Fail("the channel total " + Show(f[0]) + " is not a number");
    if (!Count(f[1], 'A', na) || !Count(f[2], 'D', nd)) return false;
    if (tt != na + nd)
        return Fail("the channel total " + std::to_string(tt) + " is not " + std::to_string(na) +
                    " analog + " + std::to_string(nd) + " status channels");
    if (tt < 1) return Fail("the file has no channel");
    // A line per channel must follow; a count beyond the lines left is a lie.
    if (static_cast<std::uint64_t>(tt) > m_lines.size())
        return Fail("the file announces " + std::to_string(tt) + " channels but has only " +
                    std::to_string(m_lines.size()) + " lines");

    m_cfg.analog.clear();
    m_cfg.digital.clear();
    // Indexed by the 1-based channel index, so a repeated index is caught. Channels are still
    // stored in the order of their lines, not by index.
    std::vector<bool> seen(static_cast<std::size_t>(na) + 1);
    for (std::int64_t k = 0; k < na; ++k) {
        if (!Next(f, "an analog channel")) return false;
        const std::string ch = "analog channel " + std::to_string(k + 1);
        // 13 fields, or 10 in a 1991 file, which has no primary, secondary or P/S fields.
        if (f.size() != 13 && !(old && f.size() == 10))
            return Fail(ch + " has " + std::to_string(f.size()) + " fields instead of " +
                        (old ? "10" : "13"));
        AnalogChannel a;
        std::int64_t idx = 0;
        if (!ParseInt(f[0], idx) || idx < 1 || idx > na || seen[static_cast<std::size_t>(idx)])
            return Fail(ch + ": the index " + Show(f[0]) + " is not a new number from 1 to " +
                        std::to_string(na));
        seen[static_cast<std::size_t>(idx)] = true;
        a.index = static_cast<int>(idx);
        a.id = Text(f[1]);
        a.phase = Text(f[2]);
        a.circuit = Text(f[3]);
        a.unit = Text(f[4]);
        if (!Real(f[5], ch + ": a", a.a) || !Real(f[6], ch + ": b", a.b) ||
            !Real(f[7], ch + ": skew", a.skew, true) || !Real(f[8], ch + ": min", a.min) ||
            !Real(f[9], ch + ": max", a.max))
            return false;
        // The data reader converts each raw value as a × raw + b, so a = 0 is refused.
        if (a.a == 0) return Fail(ch + ": the multiplier a is 0, which would make every value b");
        if (a.min > a.max) return Fail(ch + ": min " + Show(f[8]) + " is above max " + Show(f[9]));
        if (f.size() == 13) {
            if (!Real(f[10], ch + ": primary", a.primary) || !Real(f[11], ch + ": secondary", a.secondary))
                return false;
            if (a.primary < 0 || a.secondary < 0)
                return Fail(ch + ": the primary and secondary factors must not be negative");
            const std::string_view ps = f[12];
            if (ps.size() != 1 || (ps[0] != 'P' && ps[0] != 'p' && ps[0] != 'S' && ps[0] != 's'))
                return Fail(ch + ": the P/S field " + Show(ps) + " is neither P nor S");
            // Stored as upper-case P or S, whatever case the file used.
            a.ps = static_cast<char>(ps[0] == 'p' || ps[0] == 'P' ? 'P' : 'S');
        }
        m_cfg.analog.push_back(std::move(a));
    }
    // Reset for the status channel indexes and sized to nd + 1.
    seen.assign(static_cast<std::size_t>(nd) + 1, false);
    for (std::int64_t k = 0; k < nd; ++k) {
        if (!Next(f, "a status channel")) return false;
        const std::string ch = "status channel " + std::to_string(k + 1);
        // 5 fields, or 3 in a 1991 file, which has no phase or circuit; the normal state is always
        // the last field.
        if (f.size() != 5 && !(old && f.size() == 3))
            return Fail(ch + " has " + std::to_string(f.size()) + " fields instead of " + (old ? "3" : "5"));
        DigitalChannel d;
        std::int64_t idx = 0, y = 0;
        if (!ParseInt(f[0], idx) || idx < 1 || idx > nd || seen[static_cast<std::size_t>(idx)])
            return Fail(ch + ": the index " + Show(f[0]) + " is not a new number from 1 to " +
                        std::to_string(nd));
        seen[static_cast<std::size_t>(idx)] = true;
        d.index = static_cast<int>(idx);
        d.id = Text(f[1]);
        if (f.size() == 5) {
            d.phase = Text(f[2]);
            d.circuit = Text(f[3]);
        }
        const std::string_view ys = f.back();
        if (!ParseInt(ys, y) || (y != 0 && y != 1))
            return Fail(ch + ": the normal state " + Show(ys) + " is neither 0 nor 1");
        d.normal = static_cast<int>(y);
        m_cfg.digital.push_back(std::move(d));
    }

    // lf
    if (!Next(f, "the line frequency")) return false;
    // With more than one field, Real is never called, so this branch writes its own message;
    // otherwise Real has already written err.
    if (f.size() != 1 || !Real(f[0], "the line frequency", m_cfg.lineFreq)) {
        if (f.size() != 1) return Fail("the line frequency line has more than one field");
        return false;
    }
    if (m_cfg.lineFreq < 0) return Fail("the line frequency is negative");

    // nrates, then samp,endsamp per rate
    if (!Next(f, "the number of sampling rates")) return false;
    std::int64_t nrates = 0;
    if (f.size() != 1 || !ParseInt(f[0], nrates) || nrates < 0 || nrates > 999)
        return Fail("the number of sampling rates " + Show(m_lines[m_next - 1]) +
                    " is not a number from 0 to 999");
    m_cfg.rates.clear();
    m_cfg.hasCount = true;
    // With nrates 0 one "0,endsamp" line gives the count; some writers leave it out.
    const std::int64_t lines =
        nrates == 0 ? (HasNext() && m_lines[m_next].find('/') == std::string_view::npos ? 1 : 0) : nrates;
    if (nrates == 0 && lines == 0) m_cfg.hasCount = false;
    std::uint64_t last = 0;
    for (std::int64_t r = 0; r < lines; ++r) {
        if (!Next(f, "a sampling rate")) return false;
        RateRun run;
        std::int64_t end = 0;
        const std::string what = "sampling rate " + std::to_string(r + 1);
        if (f.size() != 2) return Fail(what + " is not samp,endsamp");
        if (!Real(f[0], what + ": samp", run.samp)) return false;
        if (run.samp < 0) return Fail(what + ": samp is negative");
        if (!ParseInt(f[1], end) || end < 1)
            return Fail(what + ": endsamp " + Show(f[1]) + " is not a sample number from 1");
        // endsamp counts from the start of the file, so each run's end must exceed the previous
        // one; runs ending at 1000 and then 800 fail.
        if (static_cast<std::uint64_t>(end) <= last)
            return Fail(what + ": endsamp " + std::to_string(end) + " does not follow the previous run's " +
                        std::to_string(last));
        last = static_cast<std::uint64_t>(end);
        run.endsamp = last;
        m_cfg.rates.push_back(run);
    }
    // With nrates 0 the line only carried a count. Setting its rate to 0 keeps TimedByRates false,
    // so the time stamps in the data are used.
    if (nrates == 0 && !m_cfg.rates.empty()) m_cfg.rates.back().samp = 0;

    if (!Next(f, "the start time") || !Date(f, "start", m_cfg.start)) return false;
    if (!Next(f, "the trigger time") || !Date(f, "trigger", m_cfg.trigger)) return false;

    if (!Next(f, "the data file type")) return false;
    // Upper-cased so that the type is accepted in any case.
    std::string ft(f.empty() ? std::string_view() : f[0]);
    for (char& c : ft) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (f.size() != 1 || (ft != "ASCII" && ft != "BINARY" && ft != "BINARY32" && ft != "FLOAT32"))
        return Fail("the data file type " + Show(m_lines[m_next - 1]) +
                    " is none of ASCII, BINARY, BINARY32, FLOAT32");
    m_cfg.format = ft == "ASCII"      ? Format::Ascii
                   : ft == "BINARY"   ? Format::Binary
                   : ft == "BINARY32" ? Format::Binary32
                                      : Format::Float32;

    // Stays 1 unless a later-revision file supplies the line; a 1991 file never reads it.
    m_cfg.timemult = 1;
    if (!old && HasNext()) {
        if (!Next(f, "the time multiplier")) return false;
        if (f.size() != 1 || !Real(f[0], "the time multiplier", m_cfg.timemult)) {
            if (f.size() != 1) return Fail("the time multiplier line has more than one field");
            return false;
        }
        // Written as a negated comparison so that a NaN multiplier fails too.
        if (!(m_cfg.timemult > 0)) return Fail("the time multiplier must be above 0");
    }
    // In 2013 files the time code and time quality lines may be missing; the fields then keep
    // their defaults.
    if (m_cfg.revision == 2013 && HasNext()) {
        if (!Next(f, "the time codes")) return false;
        if (f.size() != 2) return Fail("the time code line is not time_code,local_code");
        if (!TimeCode(f[0], "time code", false) || !TimeCode(f[1], "local code", true)) return false;
        m_cfg.timeCode = std::string(f[0]);
        m_cfg.localCode = std::string(f[1]);
    }
    if (m_cfg.revision == 2013 && HasNext()) {
        if (!Next(f, "the time quality")) return false;
        std::int64_t leap = 0;
        if (f.size() != 2) return Fail("the time quality line is not tmq_code,leapsec");
        const std::string_view q = f[0];
        // The quality code must be one hexadecimal digit and the leap second indicator 0 to 3.
        if (q.size() != 1 || !std::isxdigit(static_cast<unsigned char>(q[0])))
            return Fail("the time quality code " + Show(q) + " is not one hexadecimal digit");
        if (!ParseInt(f[1], leap) || leap < 0 || leap > 3)
            return Fail("the leap second indicator " + Show(f[1]) + " is not 0 to 3");
        m_cfg.tmqCode = std::string(q);
        m_cfg.leapSec = static_cast<int>(leap);
    }
    // Any line left over is an error; trailing blank lines were already dropped by the
    // constructor.
    if (HasNext()) {
        m_line = m_next + 1;
        return Fail("unexpected text after the last configuration line: " + Show(m_lines[m_next]));
    }
    return true;
}

}  // namespace

bool ParseConfig(std::string_view text, const std::string& name, const ReadOptions& opt, Config& cfg,
                 std::string& err) {
    return detail::ParseConfigAt(text, name, opt, cfg, err, 1);
}

// Starts from a default Config, so nothing from an earlier parse remains. firstLine is the file
// line of the text's first line, 1 for a plain .cfg. On failure cfg holds whatever was read before
// the error.
bool detail::ParseConfigAt(std::string_view text, const std::string& name, const ReadOptions& opt,
                           Config& cfg, std::string& err, std::size_t firstLine) {
    cfg = Config{};
    Parser p(text, name, cfg, err, firstLine);
    return p.Run(opt.encoding);
}

}  // namespace comtrade
