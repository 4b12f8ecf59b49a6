// Names of the coded fields of the configuration records, written once in
// UTF-8 and converted to GBK on first use. The stored code is the index.
#include <array>
#include <string>
#include <vector>

#include "platform/Gbk.h"
#include "scf/SCFFile.h"

namespace {

struct Table {
    const char* const* names;
    int count;
};

// UNIT1 bType
constexpr const char* kU1Type[] = {"其他设备", "电压", "线路", "变压器", "发电机", "励磁机"};
// UNIT2 bType
constexpr const char* kU2Type[] = {"其他设备", "交流电压", "交流电流", "直流电压", "直流电流"};
// CHNL bType
constexpr const char* kChnlType[] = {"空通道",   "交流电压", "交流电流", "直流电压",
                                     "直流电流", "高频",     "开关量"};
// digital bGroup
constexpr const char* kDigGroup[] = {"", "保护动作", "开关状态", "刀闸位置", "装置告警", "其他"};
constexpr const char* kTrmKind[] = {"主变", "厂用变", "励磁变", "自藕变", "两卷变", "三卷变"};
constexpr const char* kTrmSide[] = {"高压侧", "低压侧", "中压侧"};
constexpr const char* kWindingConn[] = {"Ｙ 型", "Ｙg 型", "△-1 型", "△-11 型"};
constexpr const char* kGenKind[] = {"汽轮机", "水轮机"};
constexpr const char* kExciKind[] = {"励磁变", "励磁机", "励磁变+励磁机", "主励磁机", "副励磁机"};
constexpr const char* kLineKind[] = {"线路",         "旁路",         "母联",
                                     "电铁线路(AB)", "电铁线路(BC)", "电铁线路(CA)",
                                     "两相线路(AB)", "两相线路(BC)", "两相线路(CA)"};
constexpr const char* kGenPos[] = {"机端", "中性点１分支", "中性点２分支", "中性点３分支", "中性点", "励磁"};
constexpr const char* kTrmPos[] = {"高压侧", "低压侧", "中压侧", "中性点", "输出", "励磁"};
constexpr const char* kLinePos[] = {"母线侧", "线路侧"};
constexpr const char* kDiffComp[] = {"0°补偿", "-30°补偿", "+30°补偿"};

// CHNL bPhase: 1..10, 16, 24, 32..36 analog; 40..63 digital; the rest unnamed.
constexpr std::array<const char*, 64> MakePhaseNames() {
    std::array<const char*, 64> t{};
    for (auto& p : t) p = "";
    const char* analog[] = {"Ua", "Ub", "Uc", "3Uo", "Ia", "Ib", "Ic", "3Io", "中性点Un", "中性点In"};
    for (int i = 0; i < 10; ++i) t[1 + i] = analog[i];
    t[16] = "直流电压";
    t[24] = "直流电流";
    t[32] = "高频";
    t[33] = "角度";
    t[34] = "频率";
    t[35] = "线电压";
    t[36] = "线电流";
    const char* digital[] = {"开关量", "A跳",  "B跳",    "C跳",  "三跳",   "重合闸", "永跳",     "相间",
                             "加速",   "接地", "零序",   "收信", "发信",   "母差",   "I段",      "II段",
                             "III段",  "方向", "单相跳", "差动", "TV断线", "TA断线", "通道故障", "其他"};
    for (int i = 0; i < 24; ++i) t[40 + i] = digital[i];
    return t;
}
constexpr std::array<const char*, 64> kPhase = MakePhaseNames();

template <std::size_t N>
constexpr Table T(const char* const (&a)[N]) {
    return {a, static_cast<int>(N)};
}

Table Get(ScfNameTable t) {
    switch (t) {
        case ScfNameTable::U1Type:
            return T(kU1Type);
        case ScfNameTable::U2Type:
            return T(kU2Type);
        case ScfNameTable::ChnlType:
            return T(kChnlType);
        case ScfNameTable::DigGroup:
            return T(kDigGroup);
        case ScfNameTable::TrmKind:
            return T(kTrmKind);
        case ScfNameTable::TrmSide:
            return T(kTrmSide);
        case ScfNameTable::WindingConn:
            return T(kWindingConn);
        case ScfNameTable::GenKind:
            return T(kGenKind);
        case ScfNameTable::ExciKind:
            return T(kExciKind);
        case ScfNameTable::LineKind:
            return T(kLineKind);
        case ScfNameTable::GenPos:
            return T(kGenPos);
        case ScfNameTable::TrmPos:
            return T(kTrmPos);
        case ScfNameTable::LinePos:
            return T(kLinePos);
        case ScfNameTable::DiffComp:
            return T(kDiffComp);
        case ScfNameTable::Phase:
            return {kPhase.data(), static_cast<int>(kPhase.size())};
    }
    return {nullptr, 0};
}

constexpr int kTableCount = static_cast<int>(ScfNameTable::Phase) + 1;

// All tables in GBK, converted once.
const std::vector<std::vector<std::string>>& GbkTables() {
    static const std::vector<std::vector<std::string>> tables = [] {
        std::vector<std::vector<std::string>> out(kTableCount);
        for (int i = 0; i < kTableCount; ++i) {
            Table t = Get(static_cast<ScfNameTable>(i));
            for (int c = 0; c < t.count; ++c) out[i].push_back(Utf8ToGbk(t.names[c]));
        }
        return out;
    }();
    return tables;
}

}  // namespace

int ScfNameCount(ScfNameTable table) {
    return Get(table).count;
}

const char* ScfName(ScfNameTable table, int code) {
    int i = static_cast<int>(table);
    if (i < 0 || i >= kTableCount) return "";
    const auto& t = GbkTables()[i];
    if (code < 0 || code >= static_cast<int>(t.size())) return "";
    return t[code].c_str();
}

const char* ScfNameUtf8(ScfNameTable table, int code) {
    Table t = Get(table);
    if (code < 0 || code >= t.count) return "";
    return t.names[code];
}
