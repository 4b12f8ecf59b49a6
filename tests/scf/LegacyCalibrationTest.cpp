// Calibration coefficients of the older formats: the file "ZE-2.FKC" beside
// the executable. This program runs from a directory of its own and removes
// the file after every case.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Gbk.h"
#include "scf/SCFFile.h"
#include "support/LegacyWriter.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

std::string G(const char* utf8) {
    return Utf8ToGbk(utf8);
}

class LegacyCalibration : public ::testing::Test {
protected:
    void SetUp() override {
        m_cal = fs::read_symlink("/proc/self/exe").parent_path() / "ZE-2.FKC";
        fs::remove(m_cal);
    }
    void TearDown() override { fs::remove(m_cal); }

    // A calibration file of `count` coefficients, all `fill` except the given ones.
    void WriteCal(std::size_t count, float fill, std::initializer_list<std::pair<std::size_t, float>> set) {
        std::vector<float> k(count, fill);
        for (const auto& [i, v] : set)
            if (i < count) k[i] = v;
        wfdtest::WriteAll(m_cal,
                          std::string(reinterpret_cast<const char*>(k.data()), k.size() * sizeof(float)));
    }
    std::string Write(const std::string& bytes) {
        const std::string p = m_dir.file("old.con");
        wfdtest::WriteAll(p, bytes);
        return p;
    }

    fs::path m_cal;
    wfdtest::TempDir m_dir;
};

// One line, six boards: channel 0 rated 57.70, channel 1 rated 5.00, channel
// 79 (the table's last) and 80 (beyond it) rated 1.00.
wfdtest::DefineFile Define() {
    wfdtest::DefineFile f;
    f.lines = {{G("甲线"), 600.0, 5.0, 110.0, 0, 1, {}, {}}};
    f.boards = 6;
    f.achnls.resize(81, {G("I"), 5, 33, 0, 100});
    f.achnls[0].rated100 = 5770;
    f.achnls[1].rated100 = 500;
    return f;
}

TEST_F(LegacyCalibration, CoefficientsComeFromTheFileBesideTheExecutable) {
    struct Case {
        const char* name;
        std::size_t count;  // coefficients in the file, 0: no file
        double k0, k1, k79, k80;
    } cases[] = {
        {"no file", 0, 1.0, 1.0, 1.0, 1.0},
        // channel x 300 + rated rounded: 58, 305, 23701, 24001
        {"whole table", 24000, 0.98f, 1.02f, 1.25f, 1.0},
        {"longer than the table", 25000, 0.98f, 1.02f, 1.25f, 1.0},
        {"only channel 0", 300, 0.98f, 1.0, 1.0, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_cal);
        if (c.count) WriteCal(c.count, 2.0f, {{58, 0.98f}, {305, 1.02f}, {23701, 1.25f}, {24001, 9.0f}});
        CSCFFile scf;
        ASSERT_EQ(scf.Read(Write(wfdtest::WriteDefine(Define())).c_str()), 1);
        EXPECT_EQ(+scf.GetAChnl(0)->dCoef, c.k0);
        EXPECT_EQ(+scf.GetAChnl(1)->dCoef, c.k1);
        EXPECT_EQ(+scf.GetAChnl(79)->dCoef, c.k79);
        EXPECT_EQ(+scf.GetAChnl(80)->dCoef, c.k80);
        EXPECT_EQ(+scf.GetAChnl(81)->dCoef, 0.0);  // unused channel
    }
}

TEST_F(LegacyCalibration, CompactImportUsesItToo) {
    WriteCal(24000, 1.0f, {{58, 0.98f}, {300 + 500, 3.0f}});
    wfdtest::CompactFile f;
    f.station = G("站");
    f.buses = 1;
    f.busPrimary = {110000.0f, 0, 0, 0};
    wfdtest::CompactFeeder fd;
    fd.name = G("甲线");
    fd.volt[0] = {1, G("Ua"), 1, 1};
    fd.cur[0] = {5, G("Ia"), 2, 1};
    f.feeders = {fd};
    CSCFFile scf;
    ASSERT_EQ(scf.Read(Write(wfdtest::WriteCompact(f)).c_str()), 1);
    EXPECT_EQ(+scf.GetAChnl(0)->dCoef, static_cast<double>(0.98f));  // 57.70 V -> 58
    EXPECT_EQ(+scf.GetAChnl(1)->dCoef, 1.0);                         // channel 1 at 5 A -> 305, not 800
}

}  // namespace
