// escp_dump FILE.prn: what an LQ-300 printout holds, decoded from its ESC/P
// bytes: size, print lines, bit-image bands, paper length, the text of the
// header page and, per waveform segment, its bands and time labels. Used by
// scripts/demo to show the job the virtual printer received.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/Gbk.h"
#include "support/EscpDecoder.h"

int main(int argc, char** argv) {
    if (argc != 2 || !std::strcmp(argv[1], "--help")) {
        std::fprintf(argc == 2 ? stdout : stderr, "Usage: escp_dump FILE.prn\n");
        return argc == 2 ? 0 : 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "escp_dump: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string bytes = ss.str();
    const auto d = wfdtest::DecodeEscp(bytes);

    std::printf("%s: %zu bytes, %zu print lines, %d bit-image bands, %.1f mm of paper\n", argv[1],
                bytes.size(), d.lines.size(), d.ImageCount(), d.TotalFeed() * 25.4 / 360.0);
    const std::string ruler = Utf8ToGbk("单位：ms ");
    const std::string blank(9, ' ');
    int segment = 0, bands = 0;
    std::string labels;
    auto endSegment = [&] {
        if (segment)
            std::printf("  segment %d: %d bands; time labels (ms):%s\n", segment, bands, labels.c_str());
    };
    for (const auto& l : d.lines) {
        auto text = l.TextRuns();
        if (!text.empty() && text[0]->text == ruler) {
            if (!segment) std::printf("waveforms:\n");
            endSegment();
            ++segment;
            bands = 0;
            labels.clear();
            continue;
        }
        if (segment) {
            bands += static_cast<int>(l.Images().size());
            if (!text.empty() && text[0]->text != blank)
                labels += " " + text[0]->text.substr(text[0]->text.find_first_not_of(' '));
            continue;
        }
        if (l.Text().find_first_not_of(' ') == std::string::npos) continue;
        // Each run at its head position, in single-byte character cells.
        std::string row;
        for (const auto* r : text) {
            std::size_t cell = static_cast<std::size_t>(r->x / 27);
            if (row.size() < cell) row.append(cell - row.size(), ' ');
            row += r->text;
        }
        std::printf("  | %s\n", GbkToUtf8(row).c_str());
    }
    endSegment();
    if (!d.ok()) {
        std::printf("not a printout this tool understands: %s\n", d.error.c_str());
        return 1;
    }
    return 0;
}
