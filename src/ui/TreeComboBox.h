// A control that looks like a drop-down list combo box but drops down a tree:
// a read-only edit showing the chosen item's text, a drop button, and a tree
// in a top-level popup below (or above) the control.
//
//     CTreeComboBox cb(dialog);
//     cb.setObjectName("4012");              // the control's ID
//     cb.setGeometry(x, y, w, 21);
//     cb.GetTreeCtrl()->addTopLevelItem(...);
//     connect(&cb, &CTreeComboBox::SelChange, ...);   // id, control
//     cb.SelectItem(item);                   // shows it and notifies
//
// The notification "TCCBN_SELCHANGE" reaches Qt code as the SelChange
// signal; a host window set with SetNotifyWindow also receives it as the
// registered message of that name (wParam the ID, lParam GetSafeHwnd()).
//
// Keys while the edit part has the focus: up and down arrows open and close
// the drop-down; Enter commits the choice (the dialog's default button is not
// pressed); Escape with the drop-down open closes only the drop-down.
#pragma once

#include <QFont>
#include <QFrame>
#include <QRect>
#include <QSize>
#include <QWidget>

#include "platform/Export.h"
#include "platform/WinTypes.h"

class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

class WFDPRINT_API CTreeComboBox : public QWidget {
    Q_OBJECT

public:
    // IDs of the two parts, also their object names.
    static constexpr int kEditID = 5000;
    static constexpr int kTreeID = 5001;
    // Height of the control without images, in pixels.
    static constexpr int kHeight = 21;

    explicit CTreeComboBox(QWidget* parent = nullptr);
    ~CTreeComboBox() override;

    // The parts, made on first use (a derived class chooses the tree).
    QTreeWidget* GetTreeCtrl();
    QLineEdit* GetEdit();

    // Makes `item` (may be null) the chosen item and the tree's selection,
    // then CommitSelection().
    void SelectItem(QTreeWidgetItem* item);
    // Shows the chosen item's text (empty without one) and, when there is a
    // chosen item, sends the notification.
    void CommitSelection();
    QTreeWidgetItem* GetChosenItem() const { return m_hSelItem; }

    // The minimum size of the drop-down, at least 60 x 50 (and at least the
    // control's client width when shown). Returns the previous minimum.
    QSize SetDroppedSize(int width, int height);
    void ShowDropDown(bool open);
    bool IsDropped() const;

    // The control's ID: its object name as a decimal number (0 otherwise).
    int GetDlgCtrlID() const;
    // The control as a window handle, the lParam of the notification.
    HWND GetSafeHwnd() const { return reinterpret_cast<HWND>(const_cast<CTreeComboBox*>(this)); }
    // A host window (HostWindow.h) that also receives the notification.
    void SetNotifyWindow(HWND hNotify) { m_hNotify = hNotify; }
    HWND GetNotifyWindow() const { return m_hNotify; }
    // The number RegisterWindowMessageA("TCCBN_SELCHANGE") gives.
    static UINT SelChangeMessage();

    // Window text: that of the edit part.
    void SetWindowText(const QString& text);
    QString GetWindowText();

    // Images of the tree's items: the size of the tree's image list, empty for
    // none (the default). With images the control grows to image height + 4
    // and shows the chosen item's icon left of its text.
    void SetImageSize(QSize size);

    // Layout, in pixels: the client area (inside the one-pixel edge), the
    // drop button in client coordinates, the drop-down in screen coordinates.
    QRect ClientRect() const { return rect().adjusted(1, 1, -1, -1); }
    QRect ButtonRect() const { return m_rcButton; }
    QRect DropRect() const { return m_rcDrop; }

    // The font of every tree combo box: "宋体" (the installed Song-style face),
    // 12 pixels of cell height.
    static const QFont& SharedFont();

signals:
    // "TCCBN_SELCHANGE": the control's ID and the control.
    void SelChange(int id, CTreeComboBox* combo);

protected:
    // Makes the drop-down tree; a derived class makes its own kind.
    virtual QTreeWidget* CreateTreeCtrl();

    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    friend class CTreeDropFrame;
    void EnsureParts();
    void RecalcLayout();
    void PressButton();
    void ReleaseButton();
    // Keys of the edit part, and those the open drop-down passes on; true
    // when taken.
    bool HandleKey(QKeyEvent* e);
    // A left-button press on the drop-down tree's items; true when taken.
    bool HandleTreePress(QMouseEvent* e);
    void DrawButton(QPainter& p, QRect r, bool pressed);
    QRect ImageRect() const;

    HWND m_hNotify = nullptr;
    QSize m_sizeDrop{60, 50};
    QRect m_rcButton;
    QRect m_rcDrop;
    QTreeWidgetItem* m_hSelItem = nullptr;
    QTreeWidget* m_pTree = nullptr;
    QLineEdit* m_pEdit = nullptr;
    QFrame* m_pDrop = nullptr;  // the popup window holding the tree
    bool m_bPressed = false;
    bool m_bInLayout = false;
    QSize m_sizeImage;  // empty: no image list
};
