// Shared helpers of the reader suites: recordings from the recording writer,
// print tasks, and a host window that keeps every status text it receives.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/Event.h"
#include "platform/Gbk.h"
#include "platform/HostWindow.h"
#include "support/TestSupport.h"
#include "task/PrintTask.h"
#include "wfd/WFDInfo.h"
#include "writer/RecordingWriter.h"

namespace readertest {

// A status text as received: its code and its text in UTF-8.
struct Sent {
    WPARAM code;
    std::string text;
    bool operator==(const Sent&) const = default;
};

inline void PrintTo(const Sent& s, std::ostream* os) {
    *os << "{" << s.code << ", \"" << s.text << "\"}";
}

// A host window that records what it is sent.
class Host {
public:
    static constexpr UINT kMsg = 0xC123;
    Host()
        : m_hWnd(CreateHostWindow([this](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
              EXPECT_EQ(msg, kMsg);
              m_sent.push_back({w, GbkToUtf8(reinterpret_cast<const char*>(l))});
              return 0;
          })) {}
    ~Host() { DestroyHostWindow(m_hWnd); }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    HWND hWnd() const { return m_hWnd; }
    std::vector<Sent>& sent() { return m_sent; }

private:
    HWND m_hWnd;
    std::vector<Sent> m_sent;
};

inline RODAVEvoINFO BoardTask(const std::string& file, DWORD board, BYTE chnType = 3, BYTE segSel = 0) {
    RODAVEvoINFO t{};
    t.bKind = 0;
    t.bSegSel = segSel;
    std::snprintf(t.szFile, sizeof t.szFile, "%s", file.c_str());
    t.idx = board;
    t.idxType = 1;
    t.chnType = chnType;
    return t;
}

inline RODAVEvoINFO UnitTask(const std::string& file, DWORD id, BYTE chnType = 3, BYTE segSel = 0) {
    RODAVEvoINFO t = BoardTask(file, id, chnType, segSel);
    t.idxType = 2;
    return t;
}

inline RODAVEvoINFO ListTask(const std::string& file, DWORD id, std::vector<WORD> a, std::vector<WORD> d,
                             BYTE segSel = 0) {
    RODAVEvoINFO t{};
    t.bKind = 1;
    t.bSegSel = segSel;
    std::snprintf(t.szFile, sizeof t.szFile, "%s", file.c_str());
    t.chn.ID = id;
    t.chn.nAC = static_cast<WORD>(a.size());
    t.chn.nDC = static_cast<WORD>(d.size());
    for (std::size_t i = 0; i < a.size() && i < 16; ++i) t.chn.wAC[i] = a[i];
    for (std::size_t i = 0; i < d.size() && i < 32; ++i) t.chn.wDC[i] = d[i];
    return t;
}

// A recording made by the writer, as bytes and on disk.
struct Recording {
    std::string path;
    std::string bytes;
    wfdwriter::RecordingLayout layout;

    // Little-endian pokes into the bytes; Save() writes them out again.
    template <class T>
    void Put(std::uint64_t off, T v) {
        ASSERT_LE(off + sizeof v, bytes.size());
        std::memcpy(bytes.data() + off, &v, sizeof v);
    }
    template <class T>
    T Get(std::uint64_t off) const {
        T v{};
        if (off + sizeof v <= bytes.size()) std::memcpy(&v, bytes.data() + off, sizeof v);
        return v;
    }
    void Save() const { wfdtest::WriteAll(path, bytes); }
};

// Writes a recording of `spec` for `scf` at `path`.
inline Recording MakeRecording(CSCFFile& scf, const wfdwriter::RecordingSpec& spec, const std::string& path) {
    Recording r;
    r.path = path;
    std::string err;
    EXPECT_TRUE(wfdwriter::BuildRecording(scf, spec, r.bytes, &r.layout, &err)) << err;
    r.Save();
    return r;
}

// Runs the reader as a print job would; the texts it sent are in host.sent().
struct Outcome {
    BOOL hdr = FALSE;
    BOOL data = FALSE;
};
inline Outcome ReadAll(CWFDInfo& info, Host& host, bool withData = true) {
    Outcome r;
    r.hdr = info.ReadHdrInfo(host.hWnd(), Host::kMsg);
    if (r.hdr && withData) {
        CEvent ev;
        r.data = info.ReadData(host.hWnd(), Host::kMsg, ev);
    }
    return r;
}

// "PRN==>...[file]" texts in UTF-8, as the reader sends them.
inline std::string Text(const char* fmtUtf8, const std::string& file) {
    std::string f = fmtUtf8;
    const auto at = f.rfind("%s");
    return f.substr(0, at) + file + f.substr(at + 2);
}

// What every reader suite holds: a directory with the recording, the
// configuration it is written from, a host window, a task and a reader.
class ReaderTest : public ::testing::Test {
protected:
    wfdtest::TempDir dir;
    std::string path = dir.file("rec.wfd");
    CSCFFile scf;
    Host host;
    RODAVEvoINFO task{};
    std::unique_ptr<CWFDInfo> info;
};

}  // namespace readertest
