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
#include "ui/ChooseChannels.h"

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

int ChooseChannels(const char* file, const char* unit, RODAVEvoCHN& chn, unsigned char& seg) {
    // Widgets need the application's own thread; without one a host is left alone.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!file || !app || QThread::currentThread() != app->thread()) return -1;

    CSCFFile scf;
    if (ReadSelectionScf(file, scf) < 0) return -1;

    chn = RODAVEvoCHN{};
    std::array<BYTE, CChnlSelDlg::kChoiceSize> choice{};
    std::memcpy(choice.data() + CChnlSelDlg::kChoiceName, file,
                strnlen(file, CChnlSelDlg::kChoiceNameSize - 1));

    CChnlSelDlg dlg(QApplication::activeWindow());
    dlg.m_pChoice = choice.data();
    dlg.m_pSCF = &scf;
    dlg.m_pChn = &chn;
    dlg.m_dwUnitID = unit ? scf.FindUnit1(unit) : 0;
    if (dlg.DoModal() != CChnlSelDlg::IDOK) return 0;
    seg = static_cast<unsigned char>(dlg.m_nSeg);
    return 1;
}

void CRODAVEvo::Print(const char* lpszFile, const char* lpszUnit) {
    RODAVEvoCHN chn;
    unsigned char seg = 0;
    if (ChooseChannels(lpszFile, lpszUnit, chn, seg) == 1) Print(lpszFile, &chn, seg);
}
