// Recordings of every kind through COMTRADE and back: export, the files in
// every format and both revisions read again, and the import through the
// recording writer read by the recording reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "comtrade/Comtrade.h"
#include "scf/SCFFile.h"
#include "support/TestSupport.h"
#include "writer/RecordingWriter.h"

namespace {

using comtrade::Format;
using comtrade::Record;

double Peak(const std::vector<float>& v) {
    double m = 0;
    for (float x : v) m = std::max(m, std::fabs(static_cast<double>(x)));
    return m;
}

// The largest step of a channel written in format f.
double Step(const std::vector<float>& v, Format f) {
    const double p = Peak(v);
    switch (f) {
        case Format::Binary:
            return p / 32767;
        case Format::Binary32:
            return p / 2147483647 + p * 1e-7;
        case Format::Ascii:
            return p / 99998;
        default:
            return p * 1e-7;
    }
}

// Same channels, names, times and samples; `tol(ch, i)` the allowed difference.
template <class Tol>
void ExpectSame(const Record& want, const Record& got, Tol tol, double timeTol) {
    ASSERT_EQ(got.cfg.analog.size(), want.cfg.analog.size());
    ASSERT_EQ(got.cfg.digital.size(), want.cfg.digital.size());
    ASSERT_EQ(got.Samples(), want.Samples());
    EXPECT_EQ(got.cfg.station, want.cfg.station);
    for (std::size_t i = 0; i < want.Samples(); i += 1)
        ASSERT_NEAR(got.time[i], want.time[i], timeTol) << "sample " << i;
    for (std::size_t c = 0; c < want.cfg.analog.size(); ++c) {
        EXPECT_EQ(got.cfg.analog[c].id, want.cfg.analog[c].id);
        EXPECT_EQ(got.cfg.analog[c].phase, want.cfg.analog[c].phase) << want.cfg.analog[c].id;
        EXPECT_EQ(got.cfg.analog[c].circuit, want.cfg.analog[c].circuit) << want.cfg.analog[c].id;
        int bad = 0;
        for (std::size_t i = 0; i < want.Samples() && bad < 3; ++i) {
            const double d = std::fabs(static_cast<double>(got.analog[c][i]) - want.analog[c][i]);
            if (d > tol(c, i)) {
                ++bad;
                ADD_FAILURE() << want.cfg.analog[c].id << " sample " << i << ": " << got.analog[c][i]
                              << " vs " << want.analog[c][i] << " (tolerance " << tol(c, i) << ")";
            }
        }
    }
    for (std::size_t c = 0; c < want.cfg.digital.size(); ++c) {
        EXPECT_EQ(got.cfg.digital[c].id, want.cfg.digital[c].id);
        EXPECT_EQ(got.digital[c], want.digital[c]) << want.cfg.digital[c].id;
    }
}

struct Variant {
    Format format;
    int revision;
    bool cff;
};

class ComtradeRoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(ComtradeRoundTrip, EveryFormatAndRevision) {
    const WORD kind = static_cast<WORD>(GetParam());
    wfdtest::TempDir dir;
    CSCFFile scf;
    wfdwriter::BuildStation(scf, 2);
    // Kinds 0-2 run into a D segment (one value per cycle) after 1 s.
    const wfdwriter::RecordingSpec spec = wfdwriter::DefaultSpec(scf, kind, kind == 3 ? 0.5 : 1.2);
    const std::string wfd = dir.file("F001.dat");
    std::string err;
    ASSERT_TRUE(wfdwriter::WriteRecording(scf, spec, wfd.c_str(), nullptr, &err)) << err;
    ASSERT_TRUE(wfdwriter::WriteReport(scf, spec, wfd, &err)) << err;

    Record rec;
    ASSERT_TRUE(comtrade::RecordingToRecord(wfd, nullptr, rec, err)) << err;
    // Every channel in use, in number order; several reader passes.
    EXPECT_EQ(rec.cfg.analog.size(), 31u);
    EXPECT_EQ(rec.cfg.digital.size(), 14u);
    EXPECT_EQ(rec.cfg.analog[8].id, "线路1Ia");
    EXPECT_EQ(rec.cfg.analog[8].circuit, "线路1");
    EXPECT_EQ(rec.cfg.analog[8].phase, "A");
    EXPECT_EQ(rec.cfg.analog[8].unit, "A");
    EXPECT_DOUBLE_EQ(rec.cfg.analog[8].primary, 1200);
    EXPECT_DOUBLE_EQ(rec.cfg.analog[8].secondary, 5);
    EXPECT_EQ(rec.cfg.station, "东郊220kV变电站");
    EXPECT_NE(rec.header.find("故障录波报告"), std::string::npos);
    // Rate runs from the segment marks, cumulative.
    if (kind == 3) {
        EXPECT_EQ(rec.cfg.rates.size(), 2u);
    } else {
        ASSERT_EQ(rec.cfg.rates.size(), 3u);
        EXPECT_DOUBLE_EQ(rec.cfg.rates[0].samp, 5000);
        EXPECT_EQ(rec.cfg.rates[0].endsamp, 1200u);
        EXPECT_DOUBLE_EQ(rec.cfg.rates[1].samp, 1000);
        EXPECT_EQ(rec.cfg.rates[1].endsamp, 2000u);
        EXPECT_DOUBLE_EQ(rec.cfg.rates[2].samp, 50);
        EXPECT_EQ(rec.cfg.rates[2].endsamp, 2010u);
    }
    EXPECT_NEAR(rec.TriggerOffset(), 0.04, 1e-9);

    const Variant variants[] = {
        {Format::Ascii, 2013, false},   {Format::Binary, 2013, false}, {Format::Binary32, 2013, false},
        {Format::Float32, 2013, false}, {Format::Ascii, 1999, false},  {Format::Binary, 1999, false},
        {Format::Binary32, 2013, true}, {Format::Ascii, 2013, true},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(std::string(comtrade::FormatName(v.format)) + " " + std::to_string(v.revision) +
                     (v.cff ? " cff" : ""));
        const comtrade::WriteOptions opt{v.format, v.revision, comtrade::Encoding::Utf8};
        std::string cfgPath;
        if (v.cff) {
            std::string cff;
            ASSERT_TRUE(comtrade::BuildCff(rec, opt, cff, err)) << err;
            cfgPath = dir.file("out.cff");
            wfdtest::WriteAll(cfgPath, cff);
        } else {
            comtrade::Files files;
            ASSERT_TRUE(comtrade::BuildFiles(rec, opt, files, err)) << err;
            cfgPath = dir.file("out.cfg");
            wfdtest::WriteAll(cfgPath, files.cfg);
            wfdtest::WriteAll(dir.file("out.dat"), files.dat);
            wfdtest::WriteAll(dir.file("out.hdr"), files.hdr);
        }
        Record back;
        std::vector<std::string> warnings;
        ASSERT_TRUE(comtrade::ReadRecord(cfgPath, {}, back, err, &warnings)) << err;
        EXPECT_TRUE(warnings.empty());
        EXPECT_EQ(back.cfg.revision, v.revision);
        EXPECT_EQ(back.header, rec.header);
        ExpectSame(
            rec, back,
            [&](std::size_t c, std::size_t) {
                return 0.5 * Step(rec.analog[c], v.format) + 1e-6 * Peak(rec.analog[c]);
            },
            1e-9);

        // Import and read the new recording again.
        const std::string wfd2 = dir.file("IMPORT.dat");
        ASSERT_TRUE(comtrade::RecordToRecording(back, wfd2, err, &warnings)) << err;
        Record again;
        ASSERT_TRUE(comtrade::RecordingToRecord(wfd2, nullptr, again, err)) << err;
        // The import is a recording of board blocks, whose reader takes the mean of
        // the first cycle off AC channels; a frame stream's reader does not.
        Record want = rec;
        if (kind == 3) {
            for (std::size_t c = 0; c < want.cfg.analog.size(); ++c) {
                const std::string& ph = want.cfg.analog[c].phase;
                if (ph == "DC" || ph == "HF") continue;
                double mean = 0;
                for (std::size_t i = 0; i < 100; ++i) mean += want.analog[c][i];
                for (float& x : want.analog[c]) x = static_cast<float>(x - mean / 100);
            }
        }
        // Within one step of the format plus the recording's 16-bit codes; the
        // mean squares of the one-per-cycle D frames are coarser.
        ExpectSame(
            want, again,
            [&](std::size_t c, std::size_t i) {
                const double p = Peak(rec.analog[c]);
                const std::string& ph = rec.cfg.analog[c].phase;
                const bool slowAc = i >= 2000 && ph != "DC" && ph != "HF";
                // The reader takes the first cycle's mean off AC channels again: one more code.
                return Step(rec.analog[c], v.format) + (slowAc ? 0.003 * p : 2.01 * p / 32000);
            },
            1e-9);
        EXPECT_EQ(again.header, rec.header);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ComtradeRoundTrip, ::testing::Values(0, 1, 2, 3));

}  // namespace
