// The ESC/P interpreter: the commands our renderer sends are followed to the
// dot; the rest of the 24-pin command set is skipped by its length with one
// warning per kind, so that a stream from elsewhere still shows what it can.
#include <algorithm>
#include <cstdio>
#include <map>

#include "preview/EscpPrintout.h"

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kFs = 0x1C;

// Bit-image densities of ESC * m: columns per inch and dots per column.
struct Density {
    // The density byte m of ESC * m that this row stands for.
    int m;
    int dpi;
    int rows;  // 0: known length (6 bytes a column) but not drawn
};
// A column holds rows/8 bytes, so 8-dot densities take 1 byte a column and 24-dot ones take 3. A
// density missing from this table ends the interpretation, since the length of its data cannot be
// known.
constexpr Density kDensities[] = {
    {0, 60, 8},    {1, 120, 8},  {2, 120, 8},   {3, 240, 8},   {4, 80, 8},   {6, 90, 8},   {32, 60, 24},
    {33, 120, 24}, {38, 90, 24}, {39, 180, 24}, {40, 360, 24}, {71, 180, 0}, {72, 360, 0}, {73, 360, 0},
};

// Whole lengths of the ESC commands that are skipped without effect on the
// picture (ESC and the command byte included).
int SkippedEscLength(unsigned char c) {
    switch (c) {
        case '#':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
        case '<':
        case '=':
        case '>':
        case 'E':
        case 'F':
        case 'G':
        case 'H':
        case 'M':
        case 'O':
        case 'P':
        case 'T':
        case 'g':
        case 0x0E:
        case 0x0F:
            return 2;
        case ' ':
        case '!':
        case '%':
        case '-':
        case '/':
        case 'I':
        case 'N':
        case 'Q':
        case 'R':
        case 'S':
        case 'U':
        case 'W':
        case 'a':
        case 'k':
        case 'l':
        case 'p':
        case 'q':
        case 'r':
        case 't':
        case 'w':
        case 'x':
        case 'i':
        case 0x19:
        case 'j':
            return 3;
        case '?':
            return 4;
        case ':':
        case 'X':
            return 5;
        // 0 means not a known command; the caller then warns and steps over 2 bytes.
        default:
            return 0;
    }
}

int SkippedFsLength(unsigned char c) {
    switch (c) {
        case 0x0E:
        case 0x14:
            return 2;
        case '!':
        case '-':
        case 'C':
        case 'I':
        case 'v':
        case 'k':
            return 3;
        case 'T':
            return 4;
        case '2':
            return 76;  // FS 2 c1 c2 and a 24 x 24 pattern
        default:
            // 0 has the same meaning as in SkippedEscLength.
            return 0;
    }
}

std::string Name(unsigned char lead, unsigned char c) {
    char buf[32];
    const char* l = lead == kEsc ? "ESC" : "FS";
    // Only 0x21 to 0x7E are shown as characters; a space or a control byte is shown in hex, e.g.
    // "FS 0x0E".
    if (c > 0x20 && c < 0x7F)
        std::snprintf(buf, sizeof buf, "%s %c", l, c);
    else
        std::snprintf(buf, sizeof buf, "%s 0x%02X", l, c);
    return buf;
}

// Walks the stream once from m_pos, keeping the head position (m_x, m_y) and the print state, and
// appends glyphs, images and warnings to m_out. Each command handler checks its length with Need
// before reading, then advances m_pos past the whole command.
class CInterpreter {
public:
    // m_b refers to out.stream, so the stream has to be in place before construction, as
    // InterpretEscp does.
    CInterpreter(CEscpPrintout& out, const EscpOptions& o) : m_out(out), m_b(out.stream) {
        m_out.pageLength = o.pageLength > 0 ? o.pageLength : escp::kPageLength;
        m_out.strip = o.strip;
        Reset();
    }
    void Run();

private:
    // Restores the print state the way ESC @ does; m_y, m_inkBottom and m_pos stay, so a reset in
    // mid-stream keeps the vertical position.
    void Reset() {
        m_unit = escp::kDefaultUnit;
        m_unitSet = false;
        m_spacing = escp::kDefaultSpacing;
        m_twoByte = false;
        m_quad = false;
        m_script = 0;
        m_vertical = false;
        m_left = 0;
        m_right = escp::kDoubleRight;
        m_x = 0;
    }
    std::size_t Left() const { return m_b.size() - m_pos; }
    // No bounds check: callers establish with Need that the byte exists.
    unsigned At(std::size_t i) const { return m_b[m_pos + i]; }
    // Little-endian: the bytes 0x40 0x01 give 0x140 = 320.
    unsigned Word(std::size_t i) const { return At(i) + 256u * At(i + 1); }
    // Repeats are merged by their exact text: the first offset is kept and the count grows. Texts
    // carrying a value, such as the control byte, are counted separately for each value.
    void Warn(std::size_t at, const std::string& text) {
        auto it = m_seen.find(text);
        if (it != m_seen.end()) {
            ++m_out.warnings[it->second].count;
            return;
        }
        m_seen.emplace(text, m_out.warnings.size());
        m_out.warnings.push_back(EscpWarning{at, 1, text});
    }
    // Ends the stream when fewer than n bytes are left for the command at m_pos.
    bool Need(std::size_t n, const std::string& what) {
        // Setting m_stop ends Run's loop; the incomplete command is not consumed.
        if (Left() >= n) return true;
        Warn(m_pos, "truncated " + what + ": the stream ends inside it");
        m_stop = true;
        return false;
    }
    void Skip(std::size_t n, const std::string& what) {
        if (!Need(n, what)) return;
        Warn(m_pos, what + " ignored");
        m_pos += n;
    }
    void Ink(long bottom) { m_inkBottom = std::max(m_inkBottom, bottom); }
    // Rounds m_y down to the start of its page: with a page length of L, 2.5L gives 2L.
    long PageTop() const { return (m_y / m_out.pageLength) * m_out.pageLength; }
    // m_y only grows, across page boundaries too; pages are counted later from the extent.
    void Feed(long n) { m_y += n; }

    void Esc();
    void EscParen();
    void Fs();
    void Image(std::size_t header, int dpi, int rows, std::size_t cols, const std::string& name);
    void Character();
    void Glyph(int body, int left, int right, std::uint8_t flags, unsigned char b0, unsigned char b1);

    CEscpPrintout& m_out;
    const std::vector<unsigned char>& m_b;
    std::size_t m_pos = 0;
    bool m_stop = false;
    std::map<std::string, std::size_t> m_seen;  // warning text -> index

    int m_unit = 0;  // 1/3600 inch
    bool m_unitSet = false;
    int m_spacing = 0;  // 1/360 inch
    bool m_twoByte = false;
    bool m_quad = false;
    int m_script = 0;  // 0 none, 1 superscript, 2 subscript
    bool m_vertical = false;
    int m_left = 0, m_right = 0;  // spacing of two-byte characters, 1/360 inch
    int m_x = 0;
    long m_y = 0;
    long m_inkBottom = 0;
};

void CInterpreter::Image(std::size_t header, int dpi, int rows, std::size_t cols, const std::string& name) {
    // Bytes per column: 1 for 8 rows, 3 for 24, and 6 for the undrawn 48-dot kind.
    const std::size_t per = rows ? static_cast<std::size_t>(rows / 8) : 6;
    if (!Need(header + per * cols, name + " bit image")) return;
    if (rows == 0) {
        Skip(header + per * cols, name + " (48-dot bit image)");
        return;
    }
    EscpImage im;
    im.y = m_y;
    im.x = m_x;
    im.dpi = dpi;
    im.rows = rows;
    // The 24-dot kind gets the closer spacing of dot rows.
    im.rowPitch = rows == 24 ? 2 : 6;
    // An offset into the stream, not a copy: Dot reads the dots from out.stream later.
    im.data = m_pos + header;
    std::size_t kept = 0;
    while (kept < cols && im.ColumnX(static_cast<int>(kept)) < escp::kLineWidth) ++kept;
    im.cols = static_cast<int>(kept);
    if (kept < cols)
        Warn(m_pos, "bit image runs past the right margin (8 inch): the dots beyond it are dropped");
    if (kept > 0) {
        m_out.images.push_back(im);
        Ink(m_y + im.Height());
    }
    // Advances by all the columns, dropped ones too: 120 columns at 60 dpi add 120 * 360 / 60 =
    // 720, i.e. 2 inches. The cap at 2^20 bounds m_x when images follow each other with no
    // carriage return.
    m_x = static_cast<int>(std::min<long>(m_x + static_cast<long>(cols) * 360 / dpi, 1L << 20));
    // The dropped columns are consumed as well, so reading resumes after the image data.
    m_pos += header + per * cols;
}

void CInterpreter::EscParen() {
    // ESC ( c nL nH takes 5 bytes, followed by the nL + 256 * nH argument bytes.
    if (!Need(5, "ESC ( command")) return;
    const unsigned c = At(2);
    const std::size_t len = Word(3);
    const std::string name = Name(kEsc, '(') + " " + static_cast<char>(c);
    if (!Need(5 + len, name)) return;
    const std::size_t arg = 5;
    // A unit of 0 is ignored and the previous unit is kept.
    if (c == 'U' && len == 1 && At(arg) != 0) {
        m_unit = static_cast<int>(At(arg));
        m_unitSet = true;
    } else if (c == 'V' && len == 2) {
        // Absolute vertical position from the top of the page. Upward moves are
        // ignored, as the printer ignores them; below the page ejects it.
        const long unit = m_unitSet ? m_unit : 10;
        // In the default unit of 10 (1/360 inch), an argument of 720 puts the head 2 inches below
        // the page top.
        const long target = PageTop() + static_cast<long>(Word(arg)) * unit / 10;
        // A target at or past the page end moves to the top of the next page.
        if (target >= PageTop() + m_out.pageLength)
            m_y = PageTop() + m_out.pageLength;
        else if (target > m_y)
            m_y = target;
    } else if (c == 'v' && len == 2) {
        const long unit = m_unitSet ? m_unit : 10;
        // Read as a signed 16-bit value: 0xFFFF is -1 and only warns.
        const long n = static_cast<std::int16_t>(Word(arg));
        if (n >= 0)
            Feed(n * unit / 10);
        else
            Warn(m_pos, "reverse paper feed ESC ( v ignored");
    } else {
        Warn(m_pos, name + " ignored");
    }
    // Every ESC ( command is consumed whole, including the ones only warned about.
    m_pos += 5 + len;
}

void CInterpreter::Esc() {
    if (!Need(2, "ESC command")) return;
    const unsigned c = At(1);
    switch (c) {
        case '@':
            Reset();
            m_pos += 2;
            return;
        case '(':
            EscParen();
            return;
        case '*': {
            // ESC * m nL nH: a 5-byte header before the column data.
            if (!Need(5, "ESC * command")) return;
            const unsigned m = At(2);
            for (const auto& d : kDensities) {
                if (d.m == static_cast<int>(m)) {
                    Image(5, d.dpi, d.rows, Word(3), "ESC *");
                    return;
                }
            }
            char buf[96];
            std::snprintf(buf, sizeof buf,
                          "ESC * with unknown density %u: the rest of the stream cannot be read", m);
            Warn(m_pos, buf);
            // Without the density the length of the data is unknown, so reading stops here.
            m_stop = true;
            return;
        }
        case 'K':
        case 'L':
        case 'Y':
        case 'Z': {
            if (!Need(4, Name(kEsc, static_cast<unsigned char>(c)) + " command")) return;
            // K is 60 dpi, Z is 240, and L and Y are 120; all are 8-dot with a 4-byte header.
            const int dpi = c == 'K' ? 60 : c == 'Z' ? 240 : 120;
            Image(4, dpi, 8, Word(2), Name(kEsc, static_cast<unsigned char>(c)));
            return;
        }
        case 'J':
            if (!Need(3, "ESC J")) return;
            // n is in 1/180 inch, so the feed is 2n in 1/360.
            Feed(2L * At(2));
            m_pos += 3;
            return;
        case '+':
            if (!Need(3, "ESC +")) return;
            m_spacing = static_cast<int>(At(2));
            m_pos += 3;
            return;
        case '3':
            if (!Need(3, "ESC 3")) return;
            // ESC 3 n is n/180 inch and ESC A n is n/60 inch, kept in 1/360 as 2n and 6n; ESC 0
            // and ESC 2 set 45 and 60.
            m_spacing = 2 * static_cast<int>(At(2));
            m_pos += 3;
            return;
        case 'A':
            if (!Need(3, "ESC A")) return;
            m_spacing = 6 * static_cast<int>(At(2));
            m_pos += 3;
            return;
        case '0':
            m_spacing = 45;
            m_pos += 2;
            return;
        case '2':
            m_spacing = 60;
            m_pos += 2;
            return;
        case '$': {
            if (!Need(4, "ESC $")) return;
            // The default unit of 60 is 1/60 inch: an argument of 120 gives 120 * 60 / 10 = 720,
            // i.e. 2 inches.
            const long pos = static_cast<long>(Word(2)) * (m_unitSet ? m_unit : 60) / 10;
            if (pos <= escp::kLineWidth) m_x = static_cast<int>(pos);  // beyond the margin: ignored
            m_pos += 4;
            return;
        }
        case '\\': {
            if (!Need(4, "ESC \\")) return;
            // A signed relative move whose default unit is 1/180 inch; a result left of 0 or past
            // the line is ignored.
            const long pos = m_x + static_cast<std::int16_t>(Word(2)) * (m_unitSet ? m_unit : 20) / 10;
            if (pos >= 0 && pos <= escp::kLineWidth) m_x = static_cast<int>(pos);
            m_pos += 4;
            return;
        }
        case 'c':  // horizontal motion index: our cells are fixed
            if (!Need(4, "ESC c")) return;
            m_pos += 4;
            return;
        case 'C':
            if (!Need(3, "ESC C")) return;
            // A zero after ESC C is followed by one more byte, so the command is 4 bytes long
            // instead of 3.
            Skip(At(2) == 0 ? 4 : 3, "ESC C (page length)");
            return;
        case 'B':
        case 'D': {
            // Tab stops: a list ended by NUL.
            std::size_t n = 2;
            while (n < Left() && At(n) != 0) ++n;
            Skip(n + 1, Name(kEsc, static_cast<unsigned char>(c)) + " (tab stops)");
            return;
        }
        case '^':
            if (!Need(5, "ESC ^")) return;
            // Two data bytes a column, after a 5-byte header.
            Skip(5 + 2 * static_cast<std::size_t>(Word(3)), "ESC ^ (9-dot bit image)");
            return;
        default:
            break;
    }
    if (int n = SkippedEscLength(static_cast<unsigned char>(c))) {
        Skip(static_cast<std::size_t>(n), Name(kEsc, static_cast<unsigned char>(c)));
        return;
    }
    Warn(m_pos, "unknown command " + Name(kEsc, static_cast<unsigned char>(c)) + " skipped (2 bytes)");
    m_pos += 2;
}

void CInterpreter::Fs() {
    if (!Need(2, "FS command")) return;
    const unsigned c = At(1);
    switch (c) {
        case '&':
            m_twoByte = true;
            m_pos += 2;
            return;
        case '.':
            m_twoByte = false;
            m_pos += 2;
            return;
        case 'J':
            m_vertical = true;
            m_pos += 2;
            return;
        case 'K':
            m_vertical = false;
            m_pos += 2;
            return;
        case 0x12:  // end of superscript / subscript
            m_script = 0;
            m_pos += 2;
            return;
        case 'U':
        case 0x0F:  // set-up commands that change nothing we draw
            m_pos += 2;
            return;
        case 'x':
            if (!Need(3, "FS x")) return;
            m_pos += 3;
            return;
        case 'W':
            if (!Need(3, "FS W")) return;
            m_quad = (At(2) & 1) != 0;
            m_pos += 3;
            return;
        case 'r':
            if (!Need(3, "FS r")) return;
            // Bit 0 set selects subscript, clear selects superscript.
            m_script = (At(2) & 1) ? 2 : 1;
            m_pos += 3;
            return;
        case 'S':
            if (!Need(4, "FS S")) return;
            m_left = 2 * static_cast<int>(At(2));  // 1/180 inch each
            m_right = 2 * static_cast<int>(At(3));
            m_pos += 4;
            return;
        case 'D': {
            if (!Need(4, "FS D")) return;
            const unsigned char a = m_b[m_pos + 2], b = m_b[m_pos + 3];
            m_pos += 4;
            Glyph(escp::kDoubleBody, m_left, m_right, EscpGlyph::kPair, a, b);
            return;
        }
        default:
            break;
    }
    if (int n = SkippedFsLength(static_cast<unsigned char>(c))) {
        Skip(static_cast<std::size_t>(n), Name(kFs, static_cast<unsigned char>(c)));
        return;
    }
    Warn(m_pos, "unknown command " + Name(kFs, static_cast<unsigned char>(c)) + " skipped (2 bytes)");
    m_pos += 2;
}

// One cell at the head position; a cell that does not fit on the line goes to
// the start of the next line, as the printer wraps.
void CInterpreter::Glyph(int body, int left, int right, std::uint8_t flags, unsigned char b0,
                         unsigned char b1) {
    // Quad size doubles only two-byte and pair cells; single-byte characters keep their size.
    const int k = m_quad && (flags & (EscpGlyph::kTwoByte | EscpGlyph::kPair)) ? 2 : 1;
    const int advance = k * (left + body + right);
    // The m_x > 0 test keeps a cell wider than the whole line from wrapping forever: at column 0
    // it is placed as it is.
    if (m_x + advance > escp::kLineWidth && m_x > 0) {
        Warn(m_pos, "text runs past the right margin (8 inch): it goes on at the start of the next line");
        m_x = 0;
        Feed(m_spacing);
    }
    EscpGlyph g;
    g.y = m_y;
    // The cell's left spacing is scaled with it, so the body starts after k * left.
    g.x = m_x + k * left;
    g.width = k * body;
    g.flags = flags;
    if (k == 2) g.flags |= EscpGlyph::kQuad;
    if (m_script == 1) g.flags |= EscpGlyph::kSuper;
    if (m_script == 2) g.flags |= EscpGlyph::kSub;
    if (m_vertical && (flags & (EscpGlyph::kTwoByte | EscpGlyph::kPair))) g.flags |= EscpGlyph::kVertical;
    g.bytes[0] = b0;
    g.bytes[1] = b1;
    m_out.glyphs.push_back(g);
    // A single-byte space marks no ink, so trailing blanks do not make the printout longer;
    // two-byte cells always count.
    if (b0 != ' ' || (flags & EscpGlyph::kTwoByte)) Ink(g.Bottom());
    m_x += advance;
}

void CInterpreter::Character() {
    const unsigned char c = m_b[m_pos];
    // Lead bytes run from 0x81 to 0xFE, and only in two-byte mode.
    if (m_twoByte && c >= 0x81 && c <= 0xFE) {
        if (!Need(2, "two-byte character")) return;
        const unsigned char t = m_b[m_pos + 1];
        // Trail bytes below 0x40, 0x7F and 0xFF are rejected; skipping only the lead lets the
        // trail byte be read again as the next character.
        if (t < 0x40 || t == 0x7F || t == 0xFF) {
            Warn(m_pos, "broken two-byte character: its first byte is skipped");
            ++m_pos;
            return;
        }
        Glyph(escp::kDoubleBody, m_left, m_right, EscpGlyph::kTwoByte, c, t);
        m_pos += 2;
        return;
    }
    Glyph(escp::kSingleWidth, 0, 0, 0, c, 0);
    ++m_pos;
}

void CInterpreter::Run() {
    while (m_pos < m_b.size() && !m_stop) {
        const unsigned char c = m_b[m_pos];
        switch (c) {
            case kEsc:
                Esc();
                break;
            case kFs:
                Fs();
                break;
            case 0x00:  // padding of fixed-size commands
                ++m_pos;
                break;
            // Carriage return: back to column 0 with no feed.
            case 0x0D:
                m_x = 0;
                ++m_pos;
                break;
            case 0x0A:
            case 0x0B:
                m_x = 0;
                Feed(m_spacing);
                ++m_pos;
                break;
            case 0x0C:
                m_x = 0;
                // Form feed goes to the top of the next page even from the top of a page: at m_y 0
                // it moves to one page length.
                m_y = PageTop() + m_out.pageLength;
                ++m_pos;
                break;
            case 0x09: {
                const int tab = 8 * escp::kSingleWidth;
                // Stops fall every 8 single-width cells; a stop past the line leaves m_x as it is.
                if ((m_x / tab + 1) * tab <= escp::kLineWidth) m_x = (m_x / tab + 1) * tab;
                ++m_pos;
                break;
            }
            default:
                // In two-byte mode 0x80 and 0xFF cannot lead a character, so they are warned about
                // like control bytes.
                if (c < 0x20 || c == 0x7F || (c == 0x80 && m_twoByte) || (c == 0xFF && m_twoByte)) {
                    char buf[64];
                    std::snprintf(buf, sizeof buf, "control byte 0x%02X ignored", c);
                    Warn(m_pos, buf);
                    ++m_pos;
                } else {
                    Character();
                }
        }
    }
    // The head position counts as well as the ink, so trailing feeds count too: text on one page
    // followed by a form feed gives an extent of one page length.
    m_out.extent = std::max(m_inkBottom, m_y);
}

}  // namespace

CEscpPrintout InterpretEscp(std::vector<unsigned char> bytes, const EscpOptions& options) {
    CEscpPrintout out;
    // Moved in before the interpreter binds m_b to it; images keep offsets into it, which stay
    // valid when out is returned.
    out.stream = std::move(bytes);
    CInterpreter(out, options).Run();
    return out;
}

CEscpPrintout InterpretEscp(std::string_view bytes, const EscpOptions& options) {
    return InterpretEscp(std::vector<unsigned char>(bytes.begin(), bytes.end()), options);
}

int CEscpPrintout::PageCount() const {
    if (strip) return 1;
    // Rounds up: an extent of 1.5 page lengths gives 2 pages, and an empty stream still gives 1.
    const long n = (extent + pageLength - 1) / pageLength;
    return static_cast<int>(std::max(1L, n));
}

long CEscpPrintout::PageHeight() const {
    // A strip is as tall as its extent, but at least 1.
    return strip ? std::max(extent, 1L) : pageLength;
}

bool CEscpPrintout::Dot(const EscpImage& im, int i, int r) const {
    if (i < 0 || i >= im.cols || r < 0 || r >= im.rows) return false;
    // Bit 7 is the top dot: r = 10 reads byte 1 of the column with mask 0x80 >> 2 = 0x20.
    const std::size_t at = im.data + static_cast<std::size_t>(i) * im.BytesPerColumn() + r / 8;
    return (stream[at] & (0x80 >> (r % 8))) != 0;
}

std::vector<std::string> CEscpPrintout::WarningLines() const {
    std::vector<std::string> v;
    for (const auto& w : warnings) {
        std::string s = "offset " + std::to_string(w.offset) + ": " + w.text;
        // Repeats appear once, with their count, e.g. "offset 12: ... (3 times)".
        if (w.count > 1) s += " (" + std::to_string(w.count) + " times)";
        v.push_back(std::move(s));
    }
    return v;
}
