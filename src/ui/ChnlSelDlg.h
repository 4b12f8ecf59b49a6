// The modal dialog "选择通道": the user picks the channels of a recording to
// print, in print order (at most 16 analog and 32 digital), and the segments.
//
//     CChnlSelDlg dlg(parent);
//     dlg.m_pSCF = &scf;            // the station's configuration
//     dlg.m_pChoice = choice;       // 1024-byte choice block: previous choice in, new out
//     dlg.m_pChn = &chn;            // filled on OK
//     dlg.m_dwUnitID = id;          // unit chosen at the start, 0 for none
//     if (dlg.DoModal() == CChnlSelDlg::IDOK) prn.Print(file, &chn, dlg.m_nSeg);
//
// Every control carries its ID as its object name ("4002", "1", ...).
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QListWidget>
#include <cstddef>
#include <vector>

#include "platform/Export.h"
#include "platform/WinTypes.h"
#include "task/PrintTask.h"
#include "ui/UnitTreeCombo.h"

class CSCFFile;
class QPushButton;

class WFDPRINT_API CChnlSelDlg : public QDialog {
    Q_OBJECT

public:
    enum { IDD = 400 };
    enum { IDOK = 1, IDCANCEL = 2 };
    // Control IDs.
    enum {
        IDC_SEG = 4001,
        IDC_ALL = 4002,
        IDC_SEL = 4003,
        IDC_ADD = 4004,
        IDC_REMOVE = 4005,
        IDC_REMOVE_ALL = 4006,
        IDC_TOP = 4007,
        IDC_ADD_ALL = 4008,
        IDC_BOTTOM = 4009,
        IDC_UP = 4010,
        IDC_DOWN = 4011,
        IDC_UNIT = 4012,
    };
    // The choice block: counts at 271 and 273, then one byte per channel
    // index from 275, the analog ones first.
    static constexpr std::size_t kChoiceSize = 1024;
    static constexpr std::size_t kChoiceName = 2;
    static constexpr std::size_t kChoiceNameSize = 252;
    static constexpr std::size_t kChoiceACount = 271;
    static constexpr std::size_t kChoiceDCount = 273;
    static constexpr std::size_t kChoiceIndexes = 275;
    static constexpr int kMaxAC = 16;
    static constexpr int kMaxDC = 32;
    // Item values of digital channels start here.
    static constexpr unsigned kDigitalBase = 1000;
    // The dialog's size in dialog units.
    static constexpr int kWidthDU = 352;
    static constexpr int kHeightDU = 277;

    explicit CChnlSelDlg(QWidget* parent = nullptr);
    ~CChnlSelDlg() override;

    // Runs the dialog in its own modal loop: IDOK after a confirmation (the
    // results written), IDCANCEL otherwise (nothing written).
    int DoModal();
    // Exchanges m_nSeg with the segment choice: from the control when
    // `bSaveAndValidate`, into it otherwise.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    // Fills the tree and the lists; run once, when the dialog is first shown.
    virtual BOOL OnInitDialog();
    // Replaces both lists with the channels of the unit chosen in the tree
    // combo (those first in the chosen list); nothing for the root or none.
    void FillByUnit();
    // Confirmation: checks the limits, writes the choice block and *m_pChn.
    virtual void OnOK();

    // The buttons between the lists and the double-clicks.
    void OnAdd();
    void OnAddAll();
    void OnRemove();
    void OnRemoveAll();
    void OnTop();
    void OnUp();
    void OnDown();
    void OnBottom();
    void OnDblclkAll();
    void OnDblclkSel();

    // The text of a list item: "%4d: %s".
    static QString ItemText(int number, const char* gbkName, std::size_t nameSize);

    QListWidget m_lstSel;  // 4003: chosen channels, in print order
    QListWidget m_lstAll;  // 4002: channels not chosen, sorted
    int m_nSeg = 0;        // 0 ABCD, 1 ABC, 2 AB
    BOOL m_bInited = 0;
    CSCFFile* m_pSCF = nullptr;
    CUnitTreeCombo m_cbUnit;  // 4012
    CUnitTreeCtrl* m_pUnitTree = nullptr;
    BYTE* m_pChoice = nullptr;  // kChoiceSize bytes
    RODAVEvoCHN* m_pChn = nullptr;
    DWORD m_dwUnitID = 0;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void AddAnalog(QListWidget& list, int i);
    void AddDigital(QListWidget& list, int j);
    // Adds an item: sorted into 4002, appended to 4003.
    void AddItem(QListWidget& list, const QString& text, unsigned value);
    void MoveItem(QListWidget& from, int row, QListWidget& to);
    void MoveSelected(QListWidget& from, QListWidget& to);
    void MoveAll(QListWidget& from, QListWidget& to);
    // The focus item of 4003 when an order button may act on it, else -1.
    int OrderRow(bool down) const;
    void PlaceSel(int from, int to);
    void FillList(const std::vector<WORD>& chosen, bool digital);

    QComboBox m_cbSeg;  // 4001
};
