// The print manager's interactive request: the channel dialog, then a task.
#include <QApplication>
#include <QThread>
#include <algorithm>
#include <array>
#include <cstring>

#include "platform/File.h"
#include "print/RODAVEvo.h"
#include "scf/SCFFile.h"
#include "ui/ChnlSelDlg.h"

namespace {

// Where the station configuration is taken to start: right after the
// recording's 166-byte header.
constexpr std::int64_t kScfOffset = 166;

}  // namespace

void CRODAVEvo::Print(const char* lpszFile, const char* lpszUnit) {
    // Widgets need the application's own thread; without one a host is left alone.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!lpszFile || !app || QThread::currentThread() != app->thread()) return;

    CSCFFile scf;
    {
        CDiskFile file;
        if (!file.Open(lpszFile, CFile::modeRead | CFile::shareDenyNone)) return;
        BOOL read = FALSE;
        try {
            file.Seek(kScfOffset, CFile::begin);
            read = scf.Read(file);
        } catch (const CFileException&) {
        }
        // A configuration that does not read there leaves the lists empty,
        // not half filled.
        if (!read) scf.Empty();
        try {
            if (file.IsOpen()) file.Close();
        } catch (const CFileException&) {
        }
    }

    RODAVEvoCHN chn{};
    std::array<BYTE, CChnlSelDlg::kChoiceSize> choice{};
    std::memcpy(choice.data() + CChnlSelDlg::kChoiceName, lpszFile,
                strnlen(lpszFile, CChnlSelDlg::kChoiceNameSize - 1));

    CChnlSelDlg dlg(QApplication::activeWindow());
    dlg.m_pChoice = choice.data();
    dlg.m_pSCF = &scf;
    dlg.m_pChn = &chn;
    dlg.m_dwUnitID = lpszUnit ? scf.FindUnit1(lpszUnit) : 0;
    if (dlg.DoModal() != CChnlSelDlg::IDOK) return;
    Print(lpszFile, &chn, static_cast<unsigned char>(dlg.m_nSeg));
}
