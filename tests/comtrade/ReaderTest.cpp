// The public sample files read, their values checked against what their
// .cfg and .dat give by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "comtrade/Comtrade.h"
#include "support/TestSupport.h"

namespace {

using comtrade::Record;

// Builds a path to a sample by joining the folder in WFD_COMTRADE_SAMPLES and the file name with a
// forward slash.
std::string Sample(const char* name) {
    return std::string(WFD_COMTRADE_SAMPLES) + "/" + name;
}

// Reads one record with the given encoding. A failed read is reported with the reader's error
// text, but the test goes on and gets whatever the record holds. Warnings are collected only when
// a vector is passed in.
Record Read(const std::string& path, comtrade::Encoding enc = comtrade::Encoding::Auto,
            std::vector<std::string>* warnings = nullptr) {
    Record rec;
    std::string err;
    // EXPECT is used rather than ASSERT because ASSERT can only be used in functions that return
    // void.
    EXPECT_TRUE(comtrade::ReadRecord(path, {enc}, rec, err, warnings)) << err;
    return rec;
}

TEST(ComtradeSamples, AsciiByHand) {
    // The same checks run on the .cfg/.dat pair and on the single .cff, so both forms must give
    // identical values. SCOPED_TRACE names the failing one.
    for (const char* name : {"sample_ascii.cfg", "sample_ascii.cff"}) {
        SCOPED_TRACE(name);
        const Record r = Read(Sample(name));
        const auto& c = r.cfg;
        EXPECT_EQ(c.revision, 2013);
        EXPECT_EQ(c.station, "SMARTSTATION");
        EXPECT_EQ(c.device, "IED123");
        // These are ASSERTs so that the channel indexing below never goes past the end when the
        // counts are wrong.
        ASSERT_EQ(c.analog.size(), 4u);
        ASSERT_EQ(c.digital.size(), 4u);
        EXPECT_EQ(c.analog[3].id, "3I0");
        EXPECT_EQ(c.analog[0].circuit, "Line123");
        EXPECT_EQ(c.analog[0].unit, "A");
        EXPECT_EQ(c.analog[0].ps, 'S');
        EXPECT_DOUBLE_EQ(c.analog[0].primary, 933);
        EXPECT_EQ(c.digital[2].id, "51C");
        EXPECT_DOUBLE_EQ(c.lineFreq, 60);
        EXPECT_EQ(c.format, comtrade::Format::Ascii);
        EXPECT_EQ(c.timeCode, "-5h30");
        EXPECT_EQ(c.tmqCode, "B");
        EXPECT_EQ(c.leapSec, 3);
        // Forty samples must be present before indexes up to 39 are used.
        ASSERT_EQ(r.Samples(), 40u);
        // Sample 1: 1,72500,-83,68,7,-8,0,0,0,0 with a = 0.1138916015625, b = 0.05694580078125.
        EXPECT_FLOAT_EQ(r.analog[0][0], static_cast<float>(0.1138916015625 * -83 + 0.05694580078125));
        EXPECT_FLOAT_EQ(r.analog[3][0], static_cast<float>(0.1138916015625 * -8 + 0.05694580078125));
        // Sample 40: ...,-169,41,18,-110,1,1,0,1
        EXPECT_FLOAT_EQ(r.analog[1][39], static_cast<float>(0.1138916015625 * 41 + 0.05694580078125));
        // The last four fields of sample 40 are the digital states 1, 1, 0, 1.
        EXPECT_EQ(r.digital[0][39], 1);
        EXPECT_EQ(r.digital[2][39], 0);
        EXPECT_EQ(r.digital[3][39], 1);
        // 1200 Hz: the times come from the rate, not the stamps.
        EXPECT_DOUBLE_EQ(r.time[0], 0);
        // 39 / 1200 = 0.0325 s: the sample index is divided by the rate.
        EXPECT_DOUBLE_EQ(r.time[39], 39 / 1200.0);
        // Trigger 30.078261 - start 30.075011.
        EXPECT_NEAR(r.TriggerOffset(), 0.00325, 1e-9);
        EXPECT_EQ(r.cfg.start.day, 12);
        EXPECT_EQ(r.cfg.start.month, 1);
        EXPECT_EQ(r.cfg.start.year, 2011);
    }
}

TEST(ComtradeSamples, Binary1999ByHand) {
    // No encoding is given, so Auto is used.
    const Record r = Read(Sample("sample_bin.cfg"));
    EXPECT_EQ(r.cfg.revision, 1999);
    EXPECT_EQ(r.cfg.format, comtrade::Format::Binary);
    ASSERT_EQ(r.cfg.analog.size(), 4u);
    ASSERT_EQ(r.cfg.digital.size(), 16u);
    EXPECT_EQ(r.cfg.analog[1].phase, "B");
    EXPECT_EQ(r.cfg.analog[0].ps, 'P');
    EXPECT_EQ(r.cfg.analog[0].unit, "kV");
    ASSERT_EQ(r.Samples(), 5u);
    // Record 1: n 1, stamp 0, codes -24979 -3905 27726 12313, status 0.
    EXPECT_FLOAT_EQ(r.analog[0][0], static_cast<float>(0.000361849 * -24979));
    EXPECT_FLOAT_EQ(r.analog[3][0], static_cast<float>(0.000016493 * 12313));
    // Record 2: codes -24571 -4495 27946 11930.
    EXPECT_FLOAT_EQ(r.analog[1][1], static_cast<float>(0.000365758 * -4495));
    // Record 5 lies at 4 / 15360 s, about 0.00026 s.
    EXPECT_DOUBLE_EQ(r.time[4], 4 / 15360.0);
    EXPECT_EQ(r.digital[15][4], 0);
    // Primary values: secondary = value * 1 / 120.
    EXPECT_DOUBLE_EQ(r.ToSecondary(0), 1 / 120.0);
}

TEST(ComtradeSamples, Float32CffByHand) {
    const Record r = Read(Sample("sample_float32.cff"));
    EXPECT_EQ(r.cfg.format, comtrade::Format::Float32);
    EXPECT_EQ(r.cfg.station, "EXAMPLE");
    ASSERT_EQ(r.cfg.analog.size(), 1u);
    EXPECT_EQ(r.cfg.analog[0].id, "test/out1");
    ASSERT_EQ(r.Samples(), 301u);
    // Bytes 03 D2 33 40 of the first record.
    EXPECT_FLOAT_EQ(r.analog[0][0], 2.8096930980682373f);
    // Sample 301 at exactly 3.0 s puts samples 0.01 s apart.
    EXPECT_DOUBLE_EQ(r.time[300], 3.0);
    // The start stamp's fraction carries nine digits.
    EXPECT_EQ(r.cfg.start.fracDigits, 9);
}

TEST(ComtradeSamples, MissingValues) {
    // BINARY: 0x8000 marks a missing value.
    std::vector<std::string> warnings;
    wfdtest::TempDir dir;
    // Both copies share the base name "m" and sit in the same folder, so reading m.cfg picks up
    // m.dat.
    std::filesystem::copy_file(Sample("sample_bin.cfg"), dir.file("m.cfg"));
    std::filesystem::copy_file(Sample("sample_bin_missing.dat"), dir.file("m.dat"));
    Record r = Read(dir.file("m.cfg"), comtrade::Encoding::Auto, &warnings);
    // A missing value becomes NaN, while the other channels of the same sample are still scaled
    // normally.
    EXPECT_TRUE(std::isnan(r.analog[0][0]));
    EXPECT_FLOAT_EQ(r.analog[1][0], static_cast<float>(0.000365758 * -3905));
    // One warning is expected; it names the channel and sample counting from 1.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("channel 1, sample 1"), std::string::npos) << warnings[0];

    // ASCII: 99999.
    warnings.clear();
    std::filesystem::copy_file(Sample("sample_ascii.cfg"), dir.file("a.cfg"));
    std::filesystem::copy_file(Sample("sample_ascii_missing.dat"), dir.file("a.dat"));
    r = Read(dir.file("a.cfg"), comtrade::Encoding::Auto, &warnings);
    // Two missing values at different channels and samples still produce only one warning, as
    // checked below.
    EXPECT_TRUE(std::isnan(r.analog[0][1]));
    EXPECT_TRUE(std::isnan(r.analog[1][2]));
    // Code 55 is scaled normally: 6.2640380859375 + 0.05694580078125 = 6.32098388671875.
    EXPECT_FLOAT_EQ(r.analog[0][2], static_cast<float>(0.1138916015625 * 55 + 0.05694580078125));
    ASSERT_EQ(warnings.size(), 1u);
}

TEST(ComtradeSamples, NamesAndEncodings) {
    wfdtest::TempDir dir;
    std::filesystem::copy_file(Sample("sample_ascii_utf-8.cfg"), dir.file("u.cfg"));
    std::filesystem::copy_file(Sample("sample_ascii.dat"), dir.file("u.dat"));
    const Record u = Read(dir.file("u.cfg"));
    EXPECT_NE(u.cfg.station.find("\xED\x84\xB0"), std::string::npos) << u.cfg.station;  // kept as UTF-8
    // ISO-8859-1 names: read as such on request; by default they are not UTF-8 and are taken as GBK.
    std::filesystem::copy_file(Sample("sample_iso8859-1.cfg"), dir.file("l.cfg"));
    std::filesystem::copy_file(Sample("sample_iso8859-1.dat"), dir.file("l.dat"));
    // Latin1 is requested explicitly; without it the same file is read differently, as the next
    // check shows.
    const Record l = Read(dir.file("l.cfg"), comtrade::Encoding::Latin1);
    EXPECT_EQ(l.cfg.station, "Estação de Medição");
    EXPECT_EQ(l.cfg.device, "Oscilógrafo");
    const Record g = Read(dir.file("l.cfg"));
    EXPECT_NE(g.cfg.station, l.cfg.station);
    // Only the ASCII prefix is compared, since ASCII bytes read the same under either encoding.
    EXPECT_EQ(g.cfg.station.substr(0, 4), "Esta");
    // The binary one also carries a time multiplier.
    const Record b = Read(Sample("sample_iso8859-1_bin.cfg"), comtrade::Encoding::Latin1);
    // Double equality holds because the multiplier is parsed straight from the text.
    EXPECT_DOUBLE_EQ(b.cfg.timemult, 0.00756699591875076);
    EXPECT_FLOAT_EQ(b.analog[0][0], static_cast<float>(0.000832454560204436 * -15665 + 3.64453125));
}

TEST(ComtradeSamples, SubCharacterEndsTheText) {
    wfdtest::TempDir dir;
    std::filesystem::copy_file(Sample("sample_sub_char.cfg"), dir.file("s.cfg"));
    std::filesystem::copy_file(Sample("sample_ascii.dat"), dir.file("s.dat"));
    const Record r = Read(dir.file("s.cfg"));
    // The leap-second field still reads as 3 and all 40 samples remain, so the SUB character cuts
    // off only what follows it.
    EXPECT_EQ(r.cfg.leapSec, 3);
    EXPECT_EQ(r.Samples(), 40u);
}

}  // namespace
