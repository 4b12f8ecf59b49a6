// The public samples imported into recordings: the recording reader gives
// back the COMTRADE secondary values within the recording's 16-bit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "comtrade/Comtrade.h"
#include "support/TestSupport.h"

namespace {

using comtrade::Record;

std::string Sample(const char* name) {
    return std::string(WFD_COMTRADE_SAMPLES) + "/" + name;
}

double UnitScale(const std::string& unit) {
    return unit == "kV" || unit == "kA" ? 1000 : unit == "mV" || unit == "mA" ? 0.001 : 1;
}

TEST(ComtradeImport, SamplesReproduced) {
    struct Case {
        const char* cfg;
        const char* dat;  // copied beside the cfg under its name; null: none needed
    };
    const Case cases[] = {
        {"sample_ascii.cfg", nullptr},
        {"sample_bin.cfg", nullptr},
        {"sample_float32.cff", nullptr},
        {"sample_iso8859-1_bin.cfg", nullptr},
        {"sample_ascii.cfg", "sample_ascii_missing.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cfg) + (c.dat ? std::string(" + ") + c.dat : ""));
        wfdtest::TempDir dir;
        std::string path = Sample(c.cfg);
        if (c.dat) {
            std::filesystem::copy_file(path, dir.file("m.cfg"));
            std::filesystem::copy_file(Sample(c.dat), dir.file("m.dat"));
            path = dir.file("m.cfg");
        }
        Record want;
        std::string err;
        ASSERT_TRUE(comtrade::ReadRecord(path, {}, want, err)) << err;
        const std::string wfd = dir.file("IMP.dat");
        std::vector<std::string> warnings;
        ASSERT_TRUE(comtrade::RecordToRecording(want, wfd, err, &warnings)) << err;
        Record got;
        ASSERT_TRUE(comtrade::RecordingToRecord(wfd, nullptr, got, err)) << err;

        // Channel n is channel n, with its name, circuit and phase.
        ASSERT_EQ(got.cfg.analog.size(), want.cfg.analog.size());
        ASSERT_EQ(got.cfg.digital.size(), want.cfg.digital.size());
        ASSERT_EQ(got.Samples(), want.Samples());
        EXPECT_EQ(got.cfg.station, want.cfg.station);
        for (std::size_t k = 0; k < want.cfg.analog.size(); ++k) {
            EXPECT_EQ(got.cfg.analog[k].id, want.cfg.analog[k].id);
            EXPECT_EQ(got.cfg.analog[k].circuit, want.cfg.analog[k].circuit);
        }
        // Times to the recording's 0.1 ms, counted from the first sample.
        for (std::size_t i = 0; i < want.Samples(); ++i)
            ASSERT_NEAR(got.time[i], want.time[i] - want.time[0], 0.5e-4 + 1e-9) << i;
        EXPECT_NEAR(got.TriggerOffset(), want.TriggerOffset() - want.time[0], 0.5e-4 + 1e-9);

        // Secondary values in V or A. The reader takes a DC offset off AC
        // channels, so differences to the first sample are compared.
        for (std::size_t k = 0; k < want.cfg.analog.size(); ++k) {
            const double f = want.ToSecondary(k) * UnitScale(want.cfg.analog[k].unit);
            double peak = 0;
            for (float v : want.analog[k])
                if (std::isfinite(v)) peak = std::max(peak, std::fabs(v * f));
            const double tol = 2.5 * peak / 32000 + 1e-9;
            const auto& w = want.analog[k];
            const double w0 = std::isfinite(w[0]) ? w[0] * f : 0;
            for (std::size_t i = 0; i < w.size(); ++i) {
                const double wi = std::isfinite(w[i]) ? w[i] * f : 0;  // missing values become 0
                ASSERT_NEAR(got.analog[k][i] - got.analog[k][0], wi - w0, tol)
                    << want.cfg.analog[k].id << " " << i;
            }
        }
        for (std::size_t k = 0; k < want.cfg.digital.size(); ++k) EXPECT_EQ(got.digital[k], want.digital[k]);
    }
}

// A record of `nA` analog channels, `nD` status channels and the given rate runs.
std::string Config(int nA, int nD, const std::vector<std::pair<int, int>>& runs) {
    std::string s =
        "S,R,2013\n" + std::to_string(nA + nD) + "," + std::to_string(nA) + "A," + std::to_string(nD) + "D\n";
    for (int k = 1; k <= nA; ++k)
        s += std::to_string(k) + ",U" + std::to_string(k) + ",A,C" + std::to_string((k - 1) / 3) +
             ",V,0.01,0,0,-32767,32767,1,1,S\n";
    for (int k = 1; k <= nD; ++k) s += std::to_string(k) + ",D" + std::to_string(k) + ",,,0\n";
    s += "50\n" + std::to_string(runs.size()) + "\n";
    for (auto [rate, end] : runs) s += std::to_string(rate) + "," + std::to_string(end) + "\n";
    s += "01/01/2024,00:00:00.000000\n01/01/2024,00:00:00.010000\nASCII\n1\n0,0\n0,0\n";
    return s;
}

std::string Data(int n, int nA, int nD) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += std::to_string(i + 1) + ",";
        for (int k = 0; k < nA; ++k) s += "," + std::to_string((i * 37 + k * 11) % 200 - 100);
        for (int k = 0; k < nD; ++k) s += (i + k) % 3 ? ",0" : ",1";
        s += "\n";
    }
    return s;
}

TEST(ComtradeImport, LimitsOfARecording) {
    wfdtest::TempDir dir;
    comtrade::Record rec;
    std::string err;
    std::vector<std::string> warnings;
    // More than 96 analog and 192 status channels: the first ones, the rest named.
    ASSERT_TRUE(comtrade::ParseConfig(Config(98, 194, {{1000, 20}}), "big.cfg", {}, rec.cfg, err)) << err;
    ASSERT_TRUE(comtrade::ParseData(rec.cfg, Data(20, 98, 194), "big.dat", rec, err)) << err;
    ASSERT_TRUE(comtrade::RecordToRecording(rec, dir.file("big.dat"), err, &warnings)) << err;
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "a recording holds 96 analog channels; 2 left out: 97 U97, 98 U98");
    EXPECT_EQ(warnings[1], "a recording holds 192 digital channels; 2 left out: 193 D193, 194 D194");
    comtrade::Record got;
    ASSERT_TRUE(comtrade::RecordingToRecord(dir.file("big.dat"), nullptr, got, err)) << err;
    ASSERT_EQ(got.cfg.analog.size(), 96u);
    ASSERT_EQ(got.cfg.digital.size(), 192u);
    EXPECT_EQ(got.cfg.analog[95].id, "U96");
    EXPECT_EQ(got.cfg.digital[191].id, "D192");
    EXPECT_EQ(got.digital[191], rec.digital[191]);
    EXPECT_EQ(got.cfg.analog[95].circuit, "C31");

    // Three distinct rates become the A/B, C and D marks; a fourth is refused with the rates found.
    ASSERT_TRUE(comtrade::ParseConfig(Config(2, 1, {{4000, 40}, {1000, 50}, {4000, 60}, {200, 70}}), "r.cfg",
                                      {}, rec.cfg, err));
    ASSERT_TRUE(comtrade::ParseData(rec.cfg, Data(70, 2, 1), "r.dat", rec, err)) << err;
    ASSERT_TRUE(comtrade::RecordToRecording(rec, dir.file("r3.dat"), err)) << err;
    ASSERT_TRUE(comtrade::RecordingToRecord(dir.file("r3.dat"), nullptr, got, err)) << err;
    ASSERT_EQ(got.cfg.rates.size(), 4u);
    EXPECT_EQ(got.cfg.rates[2].samp, 4000);
    EXPECT_EQ(got.cfg.rates[3].endsamp, 70u);
    ASSERT_TRUE(comtrade::ParseConfig(Config(2, 1, {{4000, 40}, {3000, 50}, {2000, 60}, {1000, 70}}), "r.cfg",
                                      {}, rec.cfg, err));
    ASSERT_TRUE(comtrade::ParseData(rec.cfg, Data(70, 2, 1), "r.dat", rec, err)) << err;
    EXPECT_FALSE(comtrade::RecordToRecording(rec, dir.file("r4.dat"), err));
    EXPECT_EQ(
        err,
        "a recording holds up to 3 sampling rates; the COMTRADE record has 4 (4000, 3000, 2000, 1000 Hz)");
    EXPECT_FALSE(std::filesystem::exists(dir.file("r4.dat")));
}

}  // namespace
