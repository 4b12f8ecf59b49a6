/*
 * Decodes an ESC/P byte stream into lines of text and bit-image runs, each with its head position,
 * plus the commands met and the paper advance that ends each line. DecodeEscp builds a one-use
 * Decoder whose Run walks the bytes: printable and two-byte characters go to Text, ESC and FS
 * sequences to Esc and Fs, and LF, FF and ESC J to Feed, which closes the current line and opens
 * the next. Font, two-byte mode, line spacing and position unit carry from command to command
 * until ESC @ resets them. The first failure is recorded with the offset of its command and ends
 * decoding.
 */
#include "support/EscpDecoder.h"

#include <cstdio>

namespace wfdtest {

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kFs = 0x1C;
constexpr int kSingleWidth = 27;  // 1/360 inch
constexpr int kDoubleWidth = 54;
constexpr int kDefaultSpacing = 60;  // 1/6 inch after ESC @
// ESC ( U stores its byte m directly, and later ESC $ positions are counted in that unit.
constexpr int kDefaultUnit = 60;     // ESC ( U m: m/3600 inch; 1/60 inch after ESC @

class Decoder {
public:
    explicit Decoder(std::string_view b) : m_b(b) { Reset(); }

    EscpDecoded Run();

private:
    void Reset() {
        m_font = EscpFont{};
        m_twoByte = false;
        m_unit = kDefaultUnit;
        m_spacing = kDefaultSpacing;
    }
    // Checks that n bytes remain from the current position; on a shortfall the error points at the
    // start of the command, not at the missing byte.
    bool Need(std::size_t n, const char* what) {
        if (m_pos + n <= m_b.size()) return true;
        Fail(m_start, std::string("truncated ") + what);
        return false;
    }
    unsigned char At(std::size_t i) const { return static_cast<unsigned char>(m_b[i]); }
    // Only the first failure is kept; Run's loop stops as soon as an error is set.
    void Fail(std::size_t at, const std::string& why) {
        if (m_out.error.empty()) m_out.error = "offset " + std::to_string(at) + ": " + why;
    }
    // Always valid: Run pushes the first line before decoding and Feed always pushes the next one.
    EscpLine& Line() { return m_out.lines.back(); }
    void Control(std::string c) { Line().controls.push_back(std::move(c)); }
    // Closes the current line with advance n and its form-feed flag, then opens a line n further
    // down, on the next page after a form feed, with the head back at 0. E.g. a line at y=120
    // ended by LF with spacing 60 is followed by one at y=180.
    void Feed(int n, bool ff) {
        Line().feed = n;
        Line().formFeed = ff;
        EscpLine next;
        next.y = Line().y + n;
        next.page = Line().page + (ff ? 1 : 0);
        m_out.lines.push_back(std::move(next));
        m_x = 0;
    }
    // A character joins the last run only if that run is text in the same font ending exactly at
    // the head; a CR, an ESC $ move, a font change or an image starts a new run. E.g. 'ab' from
    // x=0 is one run ending at 54; after CR, 'c' opens a new run at 0.
    void Text(std::string_view bytes, int width) {
        auto& runs = Line().runs;
        if (runs.empty() || runs.back().image || runs.back().font != m_font || m_x != m_runEnd) {
            EscpRun r;
            r.x = m_x;
            r.font = m_font;
            runs.push_back(std::move(r));
        }
        runs.back().text.append(bytes);
        m_x += width;
        m_runEnd = m_x;
    }
    bool Esc();
    bool Fs();

    std::string_view m_b;
    std::size_t m_pos = 0;
    std::size_t m_start = 0;  // offset of the command being decoded
    EscpDecoded m_out;
    EscpFont m_font;
    bool m_twoByte = false;
    int m_unit = kDefaultUnit;
    int m_spacing = kDefaultSpacing;
    int m_x = 0;
    // Where the last text run ends; -1 after an image so the next text never joins an older run.
    int m_runEnd = -1;
};

bool Decoder::Esc() {
    if (!Need(2, "ESC command")) return false;
    unsigned char c = At(m_pos + 1);
    char buf[64];
    switch (c) {
        case '@':
            // ESC @ resets font, two-byte mode, unit and spacing to their defaults; the head
            // position and the current line stay as they are.
            m_pos += 2;
            Reset();
            Control("ESC @");
            return true;
        case 'c':  // horizontal motion index
            if (!Need(4, "ESC c")) return false;
            std::snprintf(buf, sizeof buf, "ESC c %u %u", At(m_pos + 2), At(m_pos + 3));
            Control(buf);
            m_pos += 4;
            return true;
        case '+':
            if (!Need(3, "ESC +")) return false;
            // The parameter byte is kept as it stands and used as the advance of every later LF.
            m_spacing = At(m_pos + 2);
            std::snprintf(buf, sizeof buf, "ESC + %d", m_spacing);
            Control(buf);
            m_pos += 3;
            return true;
        case 'J':
            if (!Need(3, "ESC J")) return false;
            {
                int n = At(m_pos + 2);
                m_pos += 3;
                // The parameter is doubled into 1/360 inch units, and the line ends as with LF but
                // without a form feed.
                Feed(2 * n, false);
            }
            return true;
        case '$': {
            if (!Need(4, "ESC $")) return false;
            // Little-endian 16-bit count: bytes 0x2C 0x01 give 300.
            int n = At(m_pos + 2) + 256 * At(m_pos + 3);
            m_pos += 4;
            // unit m/3600 inch -> 1/360 inch
            if ((n * m_unit) % 10 != 0) {
                Fail(m_start, "ESC $ position not on a 1/360 inch column");
                return false;
            }
            m_x = n * m_unit / 10;
            return true;
        }
        case '(': {
            if (!Need(5, "ESC (")) return false;
            unsigned char which = At(m_pos + 2);
            std::size_t len = At(m_pos + 3) + 256u * At(m_pos + 4);
            m_pos += 5;
            // The data length comes from the command's own header, so the check follows consuming
            // those 5 bytes and still reports the command's start.
            if (!Need(len, "ESC ( data")) return false;
            // Only ESC ( U with one byte and ESC ( V with two are accepted; any other letter or
            // length fails. A zero unit is refused because every ESC $ position would then land on
            // column 0.
            if (which == 'U' && len == 1) {
                m_unit = At(m_pos);
                if (m_unit == 0) {
                    Fail(m_start, "ESC ( U with unit 0");
                    return false;
                }
            } else if (which == 'V' && len == 2) {
                // Absolute vertical position: the layout only ever asks for 0 and
                // relies on the horizontal position; the paper is not moved here.
                std::snprintf(buf, sizeof buf, "ESC ( V %d", At(m_pos) + 256 * At(m_pos + 1));
                Control(buf);
            } else {
                Fail(m_start, "unknown ESC ( command");
                return false;
            }
            m_pos += len;
            return true;
        }
        case '*': {
            if (!Need(5, "ESC *")) return false;
            unsigned char m = At(m_pos + 2);
            std::size_t n = At(m_pos + 3) + 256u * At(m_pos + 4);
            // Density 40 is the only mode accepted; each column takes 3 bytes (24 pins), so 2
            // columns need 6 data bytes after the 5-byte header.
            if (m != 40) {
                Fail(m_start, "bit image density other than 40");
                return false;
            }
            m_pos += 5;
            if (!Need(3 * n, "bit image data")) return false;
            EscpRun r;
            r.x = m_x;
            r.image = true;
            r.cols.resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                for (int k = 0; k < 3; ++k) r.cols[i][k] = At(m_pos + 3 * i + k);
            }
            m_pos += 3 * n;
            Line().runs.push_back(std::move(r));
            m_x += static_cast<int>(n);
            // The head moves by one 1/360 inch column per image column, and the next text always
            // opens a new run.
            m_runEnd = -1;
            return true;
        }
        default:
            std::snprintf(buf, sizeof buf, "unknown command ESC 0x%02X", c);
            Fail(m_start, buf);
            return false;
    }
}

bool Decoder::Fs() {
    if (!Need(2, "FS command")) return false;
    unsigned char c = At(m_pos + 1);
    char buf[64];
    // Reads the single parameter byte, records 'NAME v' as a control and returns v, or -1 when the
    // byte is missing, so callers can tell a failure from an argument of 0.
    auto oneArg = [&](const char* name) -> int {
        if (!Need(3, name)) return -1;
        int v = At(m_pos + 2);
        std::snprintf(buf, sizeof buf, "%s %d", name, v);
        Control(buf);
        m_pos += 3;
        return v;
    };
    switch (c) {
        case '&':
            m_twoByte = true;
            Control("FS &");
            m_pos += 2;
            return true;
        case '.':
            m_twoByte = false;
            Control("FS .");
            m_pos += 2;
            return true;
        case 'U':
            Control("FS U");
            m_pos += 2;
            return true;
        case 0x0F:
            Control("FS SI");
            m_pos += 2;
            return true;
        case 0x12:
            Control("FS DC2");
            m_pos += 2;
            return true;
        case 'J':
            m_font.vertical = true;
            Control("FS J");
            m_pos += 2;
            return true;
        case 'K':
            m_font.vertical = false;
            Control("FS K");
            m_pos += 2;
            return true;
        case 'W': {
            int v = oneArg("FS W");
            if (v < 0) return false;
            // Only the low bit counts: FS W 3 turns quad on, FS W 2 turns it off.
            m_font.quad = (v & 1) != 0;
            return true;
        }
        case 'r': {
            int v = oneArg("FS r");
            if (v < 0) return false;
            // Only the low bit is kept, so after the first FS r the style is never -1 again.
            m_font.style = v & 1;
            return true;
        }
        case 'x':
            // FS x is recorded as a control but changes no decoder state.
            return oneArg("FS x") >= 0;
        case 'S':
            if (!Need(4, "FS S")) return false;
            std::snprintf(buf, sizeof buf, "FS S %u %u", At(m_pos + 2), At(m_pos + 3));
            Control(buf);
            m_pos += 4;
            return true;
        case 'D':
            if (!Need(4, "FS D")) return false;
            // The two parameter bytes are printed as characters, not as numbers.
            std::snprintf(buf, sizeof buf, "FS D %c%c", At(m_pos + 2), At(m_pos + 3));
            Control(buf);
            m_pos += 4;
            return true;
        default:
            std::snprintf(buf, sizeof buf, "unknown command FS 0x%02X", c);
            Fail(m_start, buf);
            return false;
    }
}

EscpDecoded Decoder::Run() {
    m_out.lines.emplace_back();
    // The first line exists before any byte is read, so an empty stream gives one empty line and
    // no error.
    while (m_pos < m_b.size() && m_out.error.empty()) {
        m_start = m_pos;
        unsigned char c = At(m_pos);
        if (c == kEsc) {
            if (!Esc()) break;
        } else if (c == kFs) {
            if (!Fs()) break;
        } else if (c == 0x00) {
            ++m_pos;  // padding of fixed-size command entries; the printer ignores it
        } else if (c == 0x0D) {
            // CR only returns the head; the paper stays, so later text lands on the same line and
            // starts a new run.
            m_x = 0;
            ++m_pos;
        } else if (c == 0x0A) {
            ++m_pos;
            Feed(m_spacing, false);
        } else if (c == 0x0C) {
            ++m_pos;
            Feed(0, true);
        } else if (c >= 0x20 && c < 0x7F) {
            ++m_pos;
            Text(m_b.substr(m_start, 1), kSingleWidth);
        } else if (c >= 0x81 && c <= 0xFE) {
            // A lead byte 0x81 to 0xFE is accepted only after FS &, and its trail byte must be at
            // least 0x40 and neither 0x7F nor 0xFF.
            if (!m_twoByte) {
                Fail(m_start, "two-byte character outside two-byte mode");
                break;
            }
            if (!Need(2, "two-byte character")) break;
            unsigned char t = At(m_pos + 1);
            if (t < 0x40 || t == 0x7F || t == 0xFF) {
                Fail(m_start, "broken two-byte character");
                break;
            }
            m_pos += 2;
            // Two-byte characters advance 54, or 108 with quad; e.g. two quad characters from x=0
            // end at 216.
            Text(m_b.substr(m_start, 2), m_font.quad ? 2 * kDoubleWidth : kDoubleWidth);
        } else {
            char buf[48];
            std::snprintf(buf, sizeof buf, "unexpected byte 0x%02X", c);
            // No break is needed here: the error now set ends the loop at its condition.
            Fail(m_start, buf);
        }
    }
    // m_out is moved out, so a Decoder yields its result only once; DecodeEscp builds a fresh one
    // for each call.
    return std::move(m_out);
}

}  // namespace

bool EscpRun::Dot(int col, int row) const {
    if (!image || col < 0 || col >= Width() || row < 0 || row > 23) return false;
    // row/8 picks one of the column's three bytes, and the top pin is that byte's high bit: row 10
    // reads byte 1 with mask 0x20. Text runs and out-of-range positions read as unset.
    return (cols[col][row / 8] & (0x80 >> (row % 8))) != 0;
}

std::vector<int> EscpRun::DotsInRow(int row) const {
    std::vector<int> v;
    for (int c = 0; c < Width(); ++c)
        if (Dot(c, row)) v.push_back(c);
    return v;
}

std::vector<int> EscpRun::DotsInCol(int col) const {
    std::vector<int> v;
    for (int r = 0; r < 24; ++r)
        if (Dot(col, r)) v.push_back(r);
    return v;
}

bool EscpRun::Blank() const {
    for (const auto& c : cols)
        if (c[0] || c[1] || c[2]) return false;
    return true;
}

std::string EscpLine::Text() const {
    std::string s;
    for (const auto& r : runs)
        if (!r.image) s += r.text;
    return s;
}

std::vector<const EscpRun*> EscpLine::TextRuns() const {
    std::vector<const EscpRun*> v;
    for (const auto& r : runs)
        if (!r.image) v.push_back(&r);
    return v;
}

std::vector<const EscpRun*> EscpLine::Images() const {
    std::vector<const EscpRun*> v;
    for (const auto& r : runs)
        if (r.image) v.push_back(&r);
    return v;
}

long EscpDecoded::TotalFeed() const {
    long n = 0;
    for (const auto& l : lines) n += l.feed;
    return n;
}

int EscpDecoded::ImageCount() const {
    int n = 0;
    for (const auto& l : lines)
        for (const auto& r : l.runs) n += r.image ? 1 : 0;
    return n;
}

// Each row starts with y, then the controls in brackets, then the runs: an image shows its column
// count and the total of set dots, a text run its font flags, where style -1 prints no r flag.
std::string EscpDecoded::Dump() const {
    std::string s;
    char buf[96];
    for (const auto& l : lines) {
        std::snprintf(buf, sizeof buf, "y=%ld", l.y);
        s += buf;
        for (const auto& c : l.controls) s += " [" + c + "]";
        for (const auto& r : l.runs) {
            if (r.image) {
                int dots = 0;
                for (int c = 0; c < r.Width(); ++c) dots += static_cast<int>(r.DotsInCol(c).size());
                std::snprintf(buf, sizeof buf, " @%d image %d cols %d dots", r.x, r.Width(), dots);
                s += buf;
            } else {
                std::snprintf(buf, sizeof buf, " @%d%s%s%s \"", r.x, r.font.quad ? " quad" : "",
                              r.font.style >= 0 ? (r.font.style ? " r1" : " r0") : "",
                              r.font.vertical ? " vert" : "");
                s += buf + r.text + "\"";
            }
        }
        // A line ended by a form feed shows 'feed 0 FF'; the last line of the stream, never ended,
        // shows no feed.
        if (l.feed || l.formFeed) {
            std::snprintf(buf, sizeof buf, " feed %d%s", l.feed, l.formFeed ? " FF" : "");
            s += buf;
        }
        s += "\n";
    }
    if (!error.empty()) s += "error: " + error + "\n";
    return s;
}

EscpDecoded DecodeEscp(std::string_view bytes) {
    return Decoder(bytes).Run();
}

}  // namespace wfdtest
