// wfdprint comtrade, and .cfg / .cff files given to info and render, run as a
// user runs them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "comtrade/Comtrade.h"
#include "scf/SCFFile.h"
#include "support/TestSupport.h"
#include "writer/RecordingWriter.h"

namespace {

namespace fs = std::filesystem;

using Result = wfdtest::ShellRun;

Result Cli(const std::string& args, const std::string& env = "") {
    return wfdtest::RunShell(env + " " + WFDPRINT_CLI + " " + args);
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string Sample(const char* name) {
    return std::string(WFD_COMTRADE_SAMPLES) + "/" + name;
}

std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

class ComtradeCli : public ::testing::Test {
protected:
    void SetUp() override {
        CSCFFile scf;
        wfdwriter::BuildStation(scf, 1);
        const auto spec = wfdwriter::DefaultSpec(scf, 0, 0.1);
        std::string err;
        ASSERT_TRUE(wfdwriter::WriteRecording(scf, spec, rec.c_str(), nullptr, &err)) << err;
        ASSERT_TRUE(wfdwriter::WriteReport(scf, spec, rec, &err)) << err;
    }
    wfdtest::TempDir dir;
    std::string rec = dir.file("F001.dat");
};

TEST_F(ComtradeCli, ExportThenImport) {
    const std::string out = dir.file("out");
    Result r = Cli("comtrade " + rec + " " + out);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Names(out), (std::vector<std::string>{"F001.cfg", "F001.dat", "F001.hdr"}));
    comtrade::Record a;
    std::string err;
    ASSERT_TRUE(comtrade::ReadRecord(out + "/F001.cfg", {}, a, err)) << err;
    EXPECT_EQ(a.cfg.format, comtrade::Format::Binary32);
    EXPECT_EQ(a.cfg.station, "东郊220kV变电站");

    // One .cff in GBK: its names read back as GBK.
    r = Cli("comtrade " + rec + " " + out +
            " --cff --format float32 --encoding gbk --analog 1-2 --digital 1");
    ASSERT_EQ(r.status, 0) << r.out;
    comtrade::Record b;
    ASSERT_TRUE(comtrade::ReadRecord(out + "/F001.cff", {comtrade::Encoding::Gbk}, b, err)) << err;
    EXPECT_EQ(b.cfg.analog.size(), 2u);
    EXPECT_EQ(b.cfg.digital.size(), 1u);
    EXPECT_EQ(b.cfg.analog[1].id, "Ⅰ母Ub");
    EXPECT_EQ(b.cfg.format, comtrade::Format::Float32);

    r = Cli("comtrade import " + out + "/F001.cff " + dir.file("back.dat"));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(fs::exists(dir.file("back.dat")));
    EXPECT_TRUE(fs::exists(dir.file("back.rpt")));
    r = Cli("info " + dir.file("back.dat") + " --analog 2");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Has(r.out, "Ⅰ母Ub")) << r.out;
    // Nothing of the temporary folder is left beside the output.
    EXPECT_EQ(Names(dir.path()),
              (std::vector<std::string>{"F001.dat", "F001.rpt", "back.dat", "back.rpt", "out"}));
}

TEST_F(ComtradeCli, WrongUsageAndFailures) {
    const std::string out = dir.file("out");
    for (const std::string& args :
         {std::string("comtrade"), "comtrade " + rec,
          "comtrade " + rec + " " + out + " --revision 1999 --format float32",
          "comtrade " + rec + " " + out + " --cff --revision 1999",
          "comtrade " + rec + " " + out + " --format binary16", "comtrade import " + rec + " x.dat"}) {
        const Result r = Cli(args);
        EXPECT_EQ(r.status, 2) << args << "\n" << r.out;
    }
    EXPECT_FALSE(fs::exists(out));

    Result r = Cli("comtrade import " + dir.file("none.cfg") + " " + dir.file("x.dat"));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.out, dir.file("none.cfg") + ": No such file or directory")) << r.out;
    fs::copy_file(Sample("sample_bin.cfg"), dir.file("lone.cfg"));
    r = Cli("comtrade import " + dir.file("lone.cfg") + " " + dir.file("x.dat"));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.out, dir.file("lone.dat") + ": no data file beside the configuration")) << r.out;
    EXPECT_FALSE(fs::exists(dir.file("x.dat")));
    r = Cli("comtrade " + dir.file("nothing.dat") + " " + out);
    EXPECT_EQ(r.status, 1) << r.out;
}

TEST_F(ComtradeCli, InfoAndRenderTakeComtradeFiles) {
    const std::string tmp = dir.file("tmp");
    fs::create_directory(tmp);
    const std::string env = "TMPDIR=" + tmp;
    Result r = Cli("info " + Sample("sample_bin.cfg"), env);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Has(r.out, "VA")) << r.out;
    EXPECT_TRUE(Has(r.out, "Station:    station, equipment, rated 60 Hz")) << r.out;

    r = Cli("render " + Sample("sample_float32.cff") + " -o " + dir.file("f.prn"), env);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_GT(fs::file_size(dir.file("f.prn")), 1000u);

    r = Cli("preview " + Sample("sample_ascii.cfg") + " -o " + dir.file("p.png"), env);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(fs::exists(dir.file("p-001.png"))) << r.out;

    // A malformed one is refused with its file and line.
    wfdtest::WriteAll(dir.path() / "bad.cfg", "S,R,2013\n2,1A,1\n");
    r = Cli("info " + dir.file("bad.cfg"), env);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(
        Has(r.out, dir.file("bad.cfg") + ":2: the status channel count '1' is not a number followed by D"))
        << r.out;
    // The temporary recordings are gone (Qt may leave its runtime folder there).
    for (const auto& name : Names(tmp))
        EXPECT_EQ(name.rfind("wfdprint-comtrade-", 0), std::string::npos) << name;
}

}  // namespace
