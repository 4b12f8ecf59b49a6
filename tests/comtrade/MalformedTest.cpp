// Malformed configurations and data files: each refused with the file, the
// line and what is wrong; a .dat that ends early is read with a warning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comtrade/Comtrade.h"
#include "support/TestSupport.h"

namespace {

// A valid 2013 configuration, one line per entry (line n is kCfg[n - 1]).
const std::vector<std::string> kCfg = {
    "STATION,REC,2013",                                 // 1
    "3,2A,1D",                                          // 2
    "1,Ua,A,Bus1,kV,0.01,0,0,-32767,32767,220,0.1,P",   // 3
    "2,Ia,A,Line1,A,0.001,0.5,0,-32767,32767,600,5,S",  // 4
    "1,Trip,,Line1,0",                                  // 5
    "50",                                               // 6
    "1",                                                // 7
    "1000,3",                                           // 8
    "01/02/2024,10:20:30.000000",                       // 9
    "01/02/2024,10:20:30.001000",                       // 10
    "ASCII",                                            // 11
    "1",                                                // 12
    "+8,+8",                                            // 13
    "0,0",                                              // 14
};
const std::string kDat = "1,0,100,-200,0\r\n2,1000,110,-210,1\r\n3,2000,120,-220,1\r\n";

std::string Join(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

TEST(ComtradeMalformed, ValidBaseReads) {
    comtrade::Record rec;
    std::string err;
    ASSERT_TRUE(comtrade::ParseConfig(Join(kCfg), "x.cfg", {}, rec.cfg, err)) << err;
    ASSERT_TRUE(comtrade::ParseData(rec.cfg, kDat, "x.dat", rec, err)) << err;
    ASSERT_EQ(rec.Samples(), 3u);
    EXPECT_FLOAT_EQ(rec.analog[0][2], 1.2f);
    EXPECT_FLOAT_EQ(rec.analog[1][1], -0.21f + 0.5f);
    EXPECT_EQ(rec.digital[0][1], 1);
    EXPECT_DOUBLE_EQ(rec.time[2], 0.002);
    EXPECT_NEAR(rec.TriggerOffset(), 0.001, 1e-12);
}

struct CfgCase {
    int line;              // line replaced (0: none)
    const char* text;      // its new text (nullptr: the line removed)
    int errLine;           // line the message names
    const char* contains;  // part of the message
};

TEST(ComtradeMalformed, ConfigLinesRefused) {
    const CfgCase cases[] = {
        {1, "STATION,REC,2007", 1, "revision year '2007'"},
        {1, "STATION,REC,2013,X", 1, "more than station"},
        {2, "4,2A,1D", 2, "channel total 4 is not 2 analog + 1 status"},
        {2, "3,2,1D", 2, "followed by A"},
        {2, "3,2A,1X", 2, "followed by D"},
        {2, "30,29A,1D", 2, "announces 30 channels but has only 14 lines"},
        {3, "1,Ua,A,Bus1,kV,0.01,0,0,-32767,32767,220,0.1", 3, "12 fields instead of 13"},
        {3, "1,Ua,A,Bus1,kV,0,0,0,-32767,32767,220,0.1,P", 3, "multiplier a is 0"},
        {3, "1,Ua,A,Bus1,kV,x1,0,0,-32767,32767,220,0.1,P", 3, "a 'x1' is not a number"},
        {3, "1,Ua,A,Bus1,kV,0.01,0,0,32767,-32767,220,0.1,P", 3, "min '32767' is above max"},
        {3, "1,Ua,A,Bus1,kV,0.01,0,0,-32767,32767,220,0.1,Q", 3, "neither P nor S"},
        {3, "1,Ua,A,Bus1,kV,0.01,0,0,-32767,32767,-220,0.1,P", 3, "must not be negative"},
        {4, "1,Ia,A,Line1,A,0.001,0.5,0,-32767,32767,600,5,S", 4, "index '1' is not a new number"},
        {5, "1,Trip,,Line1,2", 5, "normal state '2'"},
        {5, "1,Trip,0", 5, "3 fields instead of 5"},
        {6, "fifty", 6, "line frequency 'fifty'"},
        {7, "-1", 7, "sampling rates '-1'"},
        {8, "1000", 8, "not samp,endsamp"},
        {8, "1000,0", 8, "endsamp '0'"},
        {8, "-1000,3", 8, "samp is negative"},
        {9, "31/02/2024", 9, "needs a date and a time"},
        {9, "01-02-2024,10:20:30.000000", 9, "is not dd/mm/yyyy"},
        {9, "01/13/2024,10:20:30.000000", 9, "no valid date"},
        {10, "01/02/2024,25:20:30.001000", 10, "out of range"},
        {10, "01/02/2024,10:20:30.0010000000", 10, "fraction of 1 to 9 digits"},
        {11, "BINARY16", 11, "'BINARY16' is none of ASCII, BINARY, BINARY32, FLOAT32"},
        {12, "0", 12, "time multiplier must be above 0"},
        {13, "UTC,+8", 13, "time code 'UTC'"},
        {14, "Z,0", 14, "time quality code 'Z'"},
        {14, "0,7", 14, "leap second indicator '7'"},
        {6, nullptr, 7, "number of sampling rates '1000,3'"},
        {15, "0", 15, "unexpected text after the last configuration line"},
    };
    for (const CfgCase& c : cases) {
        std::vector<std::string> lines = kCfg;
        if (c.text && static_cast<std::size_t>(c.line) > lines.size())
            lines.push_back(c.text);
        else if (c.text)
            lines[static_cast<std::size_t>(c.line - 1)] = c.text;
        else
            lines.erase(lines.begin() + (c.line - 1));
        comtrade::Config cfg;
        std::string err;
        EXPECT_FALSE(comtrade::ParseConfig(Join(lines), "bad.cfg", {}, cfg, err)) << c.text;
        const std::string where = "bad.cfg:" + std::to_string(c.errLine) + ": ";
        EXPECT_EQ(err.rfind(where, 0), 0u) << err;
        EXPECT_NE(err.find(c.contains), std::string::npos) << err;
    }
}

TEST(ComtradeMalformed, TruncatedConfigNamesWhatIsMissing) {
    std::vector<std::string> lines(kCfg.begin(), kCfg.begin() + 9);
    comtrade::Config cfg;
    std::string err;
    EXPECT_FALSE(comtrade::ParseConfig(Join(lines), "t.cfg", {}, cfg, err));
    EXPECT_EQ(err, "t.cfg:10: the file ends where the trigger time should be");
}

TEST(ComtradeMalformed, DataCountsChecked) {
    comtrade::Record rec;
    std::string err;
    ASSERT_TRUE(comtrade::ParseConfig(Join(kCfg), "x.cfg", {}, rec.cfg, err)) << err;
    // A sample more than endsamp says: refused at its line.
    EXPECT_FALSE(comtrade::ParseData(rec.cfg, kDat + "4,3000,1,1,1\r\n", "x.dat", rec, err));
    EXPECT_EQ(err, "x.dat:4: a sample beyond the 3 the configuration announces");
    // Fewer: read up to the last whole sample, with a warning; a cut last line does not count.
    std::vector<std::string> warnings;
    ASSERT_TRUE(comtrade::ParseData(rec.cfg, "1,0,100,-200,0\r\n2,1000,110", "x.dat", rec, err, &warnings))
        << err;
    EXPECT_EQ(rec.Samples(), 1u);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "x.dat: ends after 1 of 3 samples; read up to the last whole sample");
    // Bad fields name the line and the channel.
    EXPECT_FALSE(comtrade::ParseData(rec.cfg, "1,0,100,-200,0\r\n2,1000,1x0,-210,1\r\n", "x.dat", rec, err));
    EXPECT_EQ(err, "x.dat:2: analog channel 1: '1x0' is not a number");
    EXPECT_FALSE(comtrade::ParseData(rec.cfg, "1,0,100,-200,5\r\n", "x.dat", rec, err));
    EXPECT_EQ(err, "x.dat:1: status channel 1: '5' is neither 0 nor 1");
    EXPECT_FALSE(comtrade::ParseData(rec.cfg, "1,0,100,-200,0,7\r\n2,0,1,1,1\r\n", "x.dat", rec, err));
    EXPECT_EQ(err, "x.dat:1: the sample has 6 fields instead of 5");
}

TEST(ComtradeMalformed, BinaryDataCountsChecked) {
    std::vector<std::string> lines = kCfg;
    lines[10] = "BINARY";
    comtrade::Record rec;
    std::string err;
    ASSERT_TRUE(comtrade::ParseConfig(Join(lines), "b.cfg", {}, rec.cfg, err)) << err;
    ASSERT_EQ(rec.cfg.BinaryRecordSize(), 14u);
    const std::string three(3 * 14, '\0');
    ASSERT_TRUE(comtrade::ParseData(rec.cfg, three, "b.dat", rec, err)) << err;
    EXPECT_FALSE(comtrade::ParseData(rec.cfg, three + "x", "b.dat", rec, err));
    EXPECT_EQ(err, "b.dat: holds 43 bytes, more than the 3 samples of 14 bytes the configuration announces");
    std::vector<std::string> warnings;
    ASSERT_TRUE(comtrade::ParseData(rec.cfg, three.substr(0, 2 * 14 + 5), "b.dat", rec, err, &warnings));
    EXPECT_EQ(rec.Samples(), 2u);
    EXPECT_EQ(warnings.size(), 1u);
}

TEST(ComtradeMalformed, StampsWithoutRates) {
    // nrates 0: the time stamps give the times, times the multiplier; a missing one is refused.
    std::vector<std::string> lines = kCfg;
    lines[6] = "0";
    lines[7] = "0,3";
    lines[11] = "2.5";
    comtrade::Record rec;
    std::string err;
    ASSERT_TRUE(comtrade::ParseConfig(Join(lines), "s.cfg", {}, rec.cfg, err)) << err;
    ASSERT_TRUE(comtrade::ParseData(rec.cfg, kDat, "s.dat", rec, err)) << err;
    EXPECT_DOUBLE_EQ(rec.time[1], 1000 * 2.5 * 1e-6);
    EXPECT_FALSE(comtrade::ParseData(rec.cfg, "1,0,1,1,1\r\n2,,1,1,1\r\n", "s.dat", rec, err));
    EXPECT_EQ(err,
              "s.dat: sample 2: the time stamp is missing, and the configuration gives no sampling rate to "
              "take its place");
    // Without the count line the samples of the file count.
    lines.erase(lines.begin() + 7);
    ASSERT_TRUE(comtrade::ParseConfig(Join(lines), "s.cfg", {}, rec.cfg, err)) << err;
    EXPECT_FALSE(rec.cfg.hasCount);
    ASSERT_TRUE(comtrade::ParseData(rec.cfg, kDat + "4,9000,1,1,1\r\n", "s.dat", rec, err)) << err;
    EXPECT_EQ(rec.Samples(), 4u);
}

TEST(ComtradeMalformed, CffSectionsChecked) {
    wfdtest::TempDir dir;
    const std::string cfg = Join(kCfg);
    auto read = [&](const std::string& body, std::string& err) {
        wfdtest::WriteAll(dir.path() / "r.cff", body);
        comtrade::Record rec;
        return comtrade::ReadRecord(dir.file("r.cff"), {}, rec, err);
    };
    std::string err;
    EXPECT_TRUE(read("--- file type: CFG ---\r\n" + cfg + "--- file type: DAT ASCII ---\r\n" + kDat, err))
        << err;
    EXPECT_FALSE(read(
        "--- file type: CFG ---\r\n" + cfg + "--- file type: DAT BINARY: 42 ---\r\n" + std::string(42, '\0'),
        err));
    EXPECT_NE(err.find("the data section is BINARY but the configuration says ASCII"), std::string::npos)
        << err;
    std::vector<std::string> lines = kCfg;
    lines[10] = "BINARY";
    EXPECT_FALSE(read("--- file type: CFG ---\r\n" + Join(lines) + "--- file type: DAT BINARY: 42 ---\r\n" +
                          std::string(20, '\0'),
                      err));
    EXPECT_NE(err.find(":16: the data section announces 42 bytes but 20 follow"), std::string::npos) << err;
    EXPECT_FALSE(read("--- file type: XYZ ---\r\n", err));
    EXPECT_NE(err.find("unknown section type 'XYZ'"), std::string::npos) << err;
    EXPECT_FALSE(read(cfg, err));
    EXPECT_NE(err.find("not a COMTRADE .cff"), std::string::npos) << err;
}

}  // namespace

namespace {

TEST(ComtradeMalformed, Revision1991Fields) {
    // No revision year: 1991 fields, mm/dd/yy dates, no time multiplier.
    const std::string cfg =
        "OLD STATION,7\r\n2,1A,1D\r\n1,VA,A,,kV,0.5,0,0,-2048,2047\r\n1,BRK,1\r\n60\r\n1\r\n2000,2\r\n"
        "03/04/95,01:02:03.5\r\n03/04/95,01:02:03.6\r\nBINARY\r\n";
    comtrade::Record rec;
    std::string err;
    ASSERT_TRUE(comtrade::ParseConfig(cfg, "old.cfg", {}, rec.cfg, err)) << err;
    EXPECT_EQ(rec.cfg.revision, 1991);
    EXPECT_EQ(rec.cfg.start.month, 3);
    EXPECT_EQ(rec.cfg.start.day, 4);
    EXPECT_EQ(rec.cfg.start.year, 1995);
    EXPECT_EQ(rec.cfg.digital[0].normal, 1);
    EXPECT_DOUBLE_EQ(rec.cfg.analog[0].primary, 1);
    // In 1991 files 0x8000 is a value like any other.
    std::string dat(2 * 12, '\0');
    dat[8] = '\x00';
    dat[9] = '\x80';
    ASSERT_TRUE(comtrade::ParseData(rec.cfg, dat, "old.dat", rec, err)) << err;
    EXPECT_FLOAT_EQ(rec.analog[0][0], -16384.0f);
    EXPECT_NEAR(rec.TriggerOffset(), 0.1, 1e-9);
}

}  // namespace

namespace {

TEST(ComtradeMalformed, NanosecondStampsWrittenBackInMicroseconds) {
    // A 2013 record timed by nanosecond stamps keeps its times when written again.
    std::vector<std::string> lines = kCfg;
    lines[6] = "0";
    lines[7] = "0,3";
    lines[8] = "01/02/2024,10:20:30.000000100";
    comtrade::Record rec;
    std::string err;
    ASSERT_TRUE(comtrade::ParseConfig(Join(lines), "n.cfg", {}, rec.cfg, err)) << err;
    ASSERT_TRUE(comtrade::ParseData(rec.cfg, kDat, "n.dat", rec, err)) << err;
    EXPECT_DOUBLE_EQ(rec.time[2], 2000e-9);
    comtrade::Files files;
    ASSERT_TRUE(
        comtrade::BuildFiles(rec, {comtrade::Format::Ascii, 2013, comtrade::Encoding::Utf8}, files, err));
    comtrade::Record back;
    ASSERT_TRUE(comtrade::ParseConfig(files.cfg, "b.cfg", {}, back.cfg, err)) << err;
    ASSERT_TRUE(comtrade::ParseData(back.cfg, files.dat, "b.dat", back, err)) << err;
    EXPECT_NEAR(back.time[2], 2e-6, 1e-12);
}

}  // namespace
