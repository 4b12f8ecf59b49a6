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
#include "ui/RecordingScf.h"

int ReadSelectionScf(const char* file, CSCFFile& scf) {
    CDiskFile f;
    if (!file || !f.Open(file, CFile::modeRead | CFile::shareDenyNone)) return -1;
    BOOL read = FALSE;
    try {
        f.Seek(kSelectionScfOffset, CFile::begin);
        read = scf.Read(f);
    } catch (const CFileException&) {
    }
    // A configuration that does not read leaves the lists empty, not half filled.
    if (!read) scf.Empty();
    try {
        if (f.IsOpen()) f.Close();
    } catch (const CFileException&) {
    }
    return read ? 1 : 0;
}

void CRODAVEvo::Print(const char* lpszFile, const char* lpszUnit) {
    // Widgets need the application's own thread; without one a host is left alone.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!lpszFile || !app || QThread::currentThread() != app->thread()) return;

    CSCFFile scf;
    if (ReadSelectionScf(lpszFile, scf) < 0) return;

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
