/*
 * Builds two fixed-layout binary files in memory from a DefineFile and a CompactFile, leaving
 * every byte it does not set at zero. WriteDefine lays out a 232-byte header followed by bus,
 * line, analog-channel and digital-channel tables, and writes each table's start offset into the
 * header. WriteCompact writes a 96-byte header followed by one 2712-byte block per feeder. Both
 * place text with PutText at fixed widths and other values with PutAt at fixed offsets.
 */
#include "support/LegacyWriter.h"

#include <algorithm>

namespace wfdtest {

namespace {

// Copies at most `width` bytes of `text` to `off`; the field is zero before.
void PutText(std::string& s, std::size_t off, const std::string& text, std::size_t width) {
    // Grows the buffer if the field would run past its end; text longer than the width is cut, and
    // shorter text leaves the zero fill as padding.
    if (s.size() < off + width) s.resize(off + width, '\0');
    std::copy_n(text.data(), std::min(text.size(), width), s.begin() + static_cast<std::ptrdiff_t>(off));
}

constexpr std::size_t kDefHead = 232, kDefBus = 72, kDefLine = 152, kDefChnl = 48;
constexpr std::size_t kConHead = 96, kConFeeder = 2712;

void PutConAChnl(std::string& s, std::size_t off, const CompactAChnl& c) {
    // One compact channel entry: the phase byte, 40 name bytes, then the number and present bytes
    // at 41 and 42.
    PutAt<std::uint8_t>(s, off, c.phase);
    PutText(s, off + 1, c.name, 40);
    PutAt<std::uint8_t>(s, off + 41, c.number);
    PutAt<std::uint8_t>(s, off + 42, c.present);
}

}  // namespace

std::string WriteDefine(const DefineFile& f) {
    const std::size_t nBus = f.buses.size(), nLine = f.lines.size();
    const std::size_t busPos = kDefHead, linePos = busPos + kDefBus * nBus;
    // The tables follow one another. E.g. 2 buses, 3 lines and 1 board put buses at 232, lines at
    // 376, analog channels at 832 (16 per board, 48 bytes each) and digital channels at 1600 (32
    // per board), 3136 bytes in all.
    const std::size_t aPos = linePos + kDefLine * nLine, dPos = aPos + 16 * kDefChnl * f.boards;
    const std::size_t end = dPos + 32 * kDefChnl * f.boards;
    std::string s(end, '\0');

    PutText(s, 0, f.magic, 16);
    PutText(s, 16, f.version, 8);
    PutText(s, 24, f.station, 40);
    PutText(s, 64, f.devId, 16);
    PutText(s, 80, f.recorder, 48);
    PutAt(s, 128, f.uoFull);
    PutAt(s, 152, f.uFull);
    PutAt(s, 192, f.freq);
    PutAt(s, 200, f.ratedI);
    // The header stores table offsets as 16-bit values and the bus and line counts as 8-bit ones.
    PutAt(s, 208, static_cast<std::uint16_t>(busPos));
    PutAt(s, 210, static_cast<std::uint16_t>(linePos));
    PutAt(s, 212, static_cast<std::uint16_t>(aPos));
    PutAt(s, 214, static_cast<std::uint16_t>(dPos));
    PutAt(s, 218, static_cast<std::uint8_t>(nBus));
    PutAt(s, 219, static_cast<std::uint8_t>(nLine));
    PutAt(s, 221, f.boards);

    for (std::size_t i = 0; i < nBus; ++i) {
        const auto& b = f.buses[i];
        const std::size_t o = busPos + kDefBus * i;
        PutText(s, o, b.name, 48);
        PutAt(s, o + 48, b.secondary);
        PutAt(s, o + 56, b.primary);
        PutAt(s, o + 65, b.pos);
    }
    for (std::size_t i = 0; i < nLine; ++i) {
        const auto& l = f.lines[i];
        const std::size_t o = linePos + kDefLine * i;
        PutText(s, o, l.name, 40);
        PutAt(s, o + 40, l.data40);
        PutAt(s, o + 56, l.ctPrimary);
        PutAt(s, o + 64, l.ctSecondary);
        PutAt(s, o + 72, l.data72);
        PutAt(s, o + 136, l.ratedU);
        PutAt(s, o + 144, l.bus);
        PutAt(s, o + 146, l.type);
    }
    // Every channel slot first gets emptyIndex in its index byte; listed channels then overwrite
    // their own slots, so unused slots keep emptyIndex.
    for (std::size_t i = 0; i < 16u * f.boards; ++i) PutAt(s, aPos + kDefChnl * i + 45, f.emptyIndex);
    for (std::size_t i = 0; i < 32u * f.boards; ++i) PutAt(s, dPos + kDefChnl * i + 45, f.emptyIndex);
    // Channels beyond the slots the boards provide are dropped rather than written past the table.
    for (std::size_t i = 0; i < f.achnls.size() && i < 16u * f.boards; ++i) {
        const auto& c = f.achnls[i];
        const std::size_t o = aPos + kDefChnl * i;
        PutText(s, o, c.name, 40);
        PutAt(s, o + 40, c.phase);
        PutAt(s, o + 44, c.kind);
        PutAt(s, o + 45, c.index);
        PutAt(s, o + 46, c.rated100);
    }
    for (std::size_t i = 0; i < f.dchnls.size() && i < 32u * f.boards; ++i) {
        const auto& c = f.dchnls[i];
        const std::size_t o = dPos + kDefChnl * i;
        PutText(s, o, c.name, 40);
        PutAt(s, o + 40, c.code);
        PutAt(s, o + 45, c.index);
    }
    return s;
}

std::string WriteCompact(const CompactFile& f) {
    const std::size_t n = f.feeders.size();
    std::string s(kConHead + kConFeeder * n, '\0');
    // A negative feederCount writes the real number of feeders; any other value is written as
    // given, so the count can differ from the blocks that follow.
    PutAt(s, 2, static_cast<std::uint8_t>(f.feederCount >= 0 ? f.feederCount : static_cast<int>(n)));
    PutAt(s, 4, f.freq);
    PutAt(s, 12, f.uoPeak);
    PutAt(s, 16, f.uPeak);
    PutAt(s, 20, f.iPeak);
    PutAt(s, 28, f.len28);
    PutText(s, 30, f.station, 40);
    PutAt(s, 70, f.devNo);
    PutAt(s, 72, f.field72);
    PutAt(s, 74, f.buses);
    PutAt(s, 76, f.busPrimary);
    PutAt(s, 92, f.boards);

    for (std::size_t k = 0; k < n; ++k) {
        const auto& fd = f.feeders[k];
        // Feeder k starts at 96 + 2712*k, so the second one starts at 2808.
        const std::size_t o = kConHead + kConFeeder * k;
        PutAt(s, o + 0, fd.datum);
        PutAt(s, o + 4, fd.ratedU);
        PutAt(s, o + 8, fd.ctRatio);
        PutAt(s, o + 12, fd.ctSecondary);
        PutAt(s, o + 16, fd.data);
        PutAt(s, o + 48, fd.bus);
        PutText(s, o + 51, fd.name, 40);
        // The digital and hf counts follow the same rule: a negative value means the list's size,
        // anything else is written as given.
        PutAt(s, o + 92,
              static_cast<std::uint8_t>(fd.digCount >= 0 ? fd.digCount : static_cast<int>(fd.dig.size())));
        PutAt(s, o + 93,
              static_cast<std::uint8_t>(fd.hfCount >= 0 ? fd.hfCount : static_cast<int>(fd.hf.size())));
        // Four voltage and four current entries, 44 bytes apart, start at offsets 135 and 311
        // within the feeder.
        for (std::size_t i = 0; i < 4; ++i) {
            PutConAChnl(s, o + 135 + 44 * i, fd.volt[i]);
            PutConAChnl(s, o + 311 + 44 * i, fd.cur[i]);
        }
        // At most 32 digital entries, 45 bytes apart from offset 488, and at most 16 hf entries
        // from 1927 are written; longer lists are cut.
        for (std::size_t i = 0; i < fd.dig.size() && i < 32; ++i) {
            const std::size_t d = o + 488 + 45 * i;
            PutAt(s, d, fd.dig[i].code);
            PutText(s, d + 1, fd.dig[i].name, 40);
            PutAt(s, d + 41, fd.dig[i].number);
        }
        for (std::size_t i = 0; i < fd.hf.size() && i < 16; ++i) PutConAChnl(s, o + 1927 + 44 * i, fd.hf[i]);
    }
    return s;
}

}  // namespace wfdtest
