#include "StationConfig.h"

#include <cstring>
#include <string_view>

#include "platform/File.h"
#include "scf/SCFFile.h"
#include "wfd/WFDInfo.h"

namespace {

bool ReadHead(const std::string& path, REC_HEAD& h) {
    CDiskFile f;
    return f.Open(path.c_str(), CFile::modeRead) && f.Read(&h, sizeof h) == sizeof h;
}

}  // namespace

bool IsRecordingFile(const std::string& path) {
    REC_HEAD h{};
    if (!ReadHead(path, h)) return false;
    const std::string_view magic(h.szFlag, strnlen(h.szFlag, sizeof h.szFlag));
    return magic == "TQRECFWFD" || magic == "TQ2TQY" || magic == "WFD96REC";
}

bool ReadRecordingConfig(const std::string& path, CSCFFile& scf, std::string& why) {
    CDiskFile f;
    CFileException e(0, 0, path);
    if (!f.Open(path.c_str(), CFile::modeRead, &e)) {
        why = e.what();
        return false;
    }
    REC_HEAD h{};
    try {
        if (f.Read(&h, sizeof h) == sizeof h && h.dwScfSize > 0 && h.dwScfPos < f.GetLength()) {
            f.Seek(h.dwScfPos, CFile::begin);
            if (scf.Read(f)) return true;
        }
    } catch (const CFileException& x) {
        why = x.what();
        return false;
    }
    why = path + ": the recording's embedded configuration cannot be read";
    return false;
}
