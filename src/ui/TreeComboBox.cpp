#include "ui/TreeComboBox.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/HostWindow.h"
#include "ui/UiFont.h"

namespace {

// The drop arrow: a triangle pointing down, as wide as the system's combo arrow.
constexpr int kArrowW = 7;
constexpr int kArrowH = 4;

// The edge of the client area, drawn inside it.
const QColor kDarkEdge(64, 64, 64);

}  // namespace

// The drop-down window: a popup holding the tree, with a one-pixel border.
// Its keys are the control's (the edit part keeps the focus in spirit); a
// click outside it closes it without reaching what lies below.
class CTreeDropFrame : public QFrame {
public:
    explicit CTreeDropFrame(CTreeComboBox* combo) : QFrame(combo, Qt::Popup), m_combo(combo) {
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
        setAttribute(Qt::WA_NoMouseReplay);
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (!m_combo->HandleKey(e)) e->ignore();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (m_combo->m_bPressed && !m_combo->ButtonRect().translated(1, 1).contains(
                                       m_combo->mapFromGlobal(e->globalPosition().toPoint())))
            m_combo->ReleaseButton();
        QFrame::mouseMoveEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        m_combo->ReleaseButton();
        QFrame::mouseReleaseEvent(e);
    }
    void hideEvent(QHideEvent* e) override {
        m_combo->ReleaseButton();
        QFrame::hideEvent(e);
    }

private:
    CTreeComboBox* m_combo;
};

CTreeComboBox::CTreeComboBox(QWidget* parent) : QWidget(parent) {
    SelChangeMessage();
    setFont(SharedFont());
    setFocusPolicy(Qt::StrongFocus);  // a tab stop
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CTreeComboBox::~CTreeComboBox() {
    // The drop-down and its tree go first, and nothing of theirs reaches
    // this control while they are taken apart.
    if (m_pTree) {
        m_pTree->viewport()->removeEventFilter(this);
        m_pTree->model()->disconnect(this);
    }
    if (m_pEdit) m_pEdit->removeEventFilter(this);
    delete m_pDrop;
}

UINT CTreeComboBox::SelChangeMessage() {
    static const UINT msg = RegisterWindowMessageA("TCCBN_SELCHANGE");
    return msg;
}

const QFont& CTreeComboBox::SharedFont() {
    // Made once and never destroyed: controls of any later application share it.
    static const QFont* const font = [] {
        RegisterSongFace();
        auto* f = new QFont(QStringLiteral("宋体"));
        f->setWeight(QFont::Normal);
        f->setItalic(false);
        f->setUnderline(false);
        f->setStrikeOut(false);
        // A cell height of 12 pixels: the largest pixel size whose line is 12 high.
        int px = 12;
        f->setPixelSize(px);
        while (px > 6 && QFontMetrics(*f).height() > 12) f->setPixelSize(--px);
        return f;
    }();
    return *font;
}

QTreeWidget* CTreeComboBox::CreateTreeCtrl() {
    return new QTreeWidget;
}

void CTreeComboBox::EnsureParts() {
    if (m_pTree) return;
    m_pEdit = new QLineEdit(this);
    m_pEdit->setObjectName(QString::number(kEditID));
    m_pEdit->setReadOnly(true);
    m_pEdit->setFrame(false);
    m_pEdit->setFont(SharedFont());
    m_pEdit->setContextMenuPolicy(Qt::NoContextMenu);
    QPalette pal = m_pEdit->palette();
    pal.setColor(QPalette::Disabled, QPalette::Base, pal.color(QPalette::Disabled, QPalette::Button));
    m_pEdit->setPalette(pal);
    m_pEdit->installEventFilter(this);
    setFocusProxy(m_pEdit);

    auto* drop = new CTreeDropFrame(this);
    m_pDrop = drop;
    m_pTree = CreateTreeCtrl();
    m_pTree->setObjectName(QString::number(kTreeID));
    m_pTree->setParent(m_pDrop);
    m_pDrop->layout()->addWidget(m_pTree);
    m_pTree->setFont(SharedFont());
    m_pTree->setFrameShape(QFrame::NoFrame);
    m_pTree->setHeaderHidden(true);
    m_pTree->setColumnCount(1);
    m_pTree->setRootIsDecorated(true);
    m_pTree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pTree->setFocusPolicy(Qt::NoFocus);
    m_pTree->setMouseTracking(true);
    m_pTree->viewport()->setCursor(Qt::ArrowCursor);
    m_pTree->viewport()->installEventFilter(this);
    // A chosen item that leaves the tree is no longer chosen.
    QAbstractItemModel* model = m_pTree->model();
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_hSelItem = nullptr; });
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex& parent, int first, int last) {
                QTreeWidgetItem* parentItem = parent.isValid() ? m_pTree->itemFromIndex(parent) : nullptr;
                for (QTreeWidgetItem* a = m_hSelItem; a; a = a->parent()) {
                    if (a->parent() != parentItem) continue;
                    const int row =
                        parentItem ? parentItem->indexOfChild(a) : m_pTree->indexOfTopLevelItem(a);
                    if (row >= first && row <= last) m_hSelItem = nullptr;
                    break;
                }
            });
    RecalcLayout();
}

QTreeWidget* CTreeComboBox::GetTreeCtrl() {
    EnsureParts();
    return m_pTree;
}

QLineEdit* CTreeComboBox::GetEdit() {
    EnsureParts();
    return m_pEdit;
}

int CTreeComboBox::GetDlgCtrlID() const {
    bool ok = false;
    const int id = objectName().toInt(&ok);
    return ok ? id : 0;
}

void CTreeComboBox::SetWindowText(const QString& text) {
    GetEdit()->setText(text);
}

QString CTreeComboBox::GetWindowText() {
    return GetEdit()->text();
}

void CTreeComboBox::SetImageSize(QSize size) {
    m_sizeImage = size;
    RecalcLayout();
    update();
}

void CTreeComboBox::SelectItem(QTreeWidgetItem* item) {
    EnsureParts();
    m_hSelItem = item;
    if (item)
        m_pTree->setCurrentItem(item);
    else
        m_pTree->clearSelection();
    CommitSelection();
}

void CTreeComboBox::CommitSelection() {
    EnsureParts();
    m_pEdit->setText(m_hSelItem ? m_hSelItem->text(0) : QString());
    RecalcLayout();  // the edit makes room for the item's image
    update();
    if (!m_hSelItem) return;
    const int id = GetDlgCtrlID();
    if (m_hNotify)
        ::SendMessageA(m_hNotify, SelChangeMessage(), static_cast<WPARAM>(id),
                       reinterpret_cast<LPARAM>(GetSafeHwnd()));
    emit SelChange(id, this);
}

QSize CTreeComboBox::SetDroppedSize(int width, int height) {
    const QSize old = m_sizeDrop;
    m_sizeDrop = QSize(std::max(width, 60), std::max(height, 50));
    RecalcLayout();
    return old;
}

bool CTreeComboBox::IsDropped() const {
    return m_pDrop && m_pDrop->isVisible();
}

void CTreeComboBox::ShowDropDown(bool open) {
    EnsureParts();
    if (!isVisible() || IsDropped() == open) return;
    RecalcLayout();
    if (open) {
        m_pEdit->setFocus(Qt::OtherFocusReason);  // where the focus returns when it closes
        m_pDrop->setGeometry(m_rcDrop);
        m_pDrop->show();
        if (m_hSelItem) {
            m_pTree->setCurrentItem(m_hSelItem);
            m_pTree->scrollToItem(m_hSelItem);
        }
    } else {
        m_pDrop->hide();
    }
}

QRect CTreeComboBox::ImageRect() const {
    if (m_sizeImage.isEmpty() || !m_hSelItem || m_hSelItem->icon(0).isNull()) return QRect();
    const QRect c = ClientRect();
    return QRect(c.left() + 2, c.top() + 1, m_sizeImage.width(), m_sizeImage.height());
}

void CTreeComboBox::RecalcLayout() {
    if (m_bInLayout) return;
    m_bInLayout = true;
    int h = kHeight;
    if (!m_sizeImage.isEmpty()) h = std::max(kHeight, m_sizeImage.height() + 4);

    QRect c = ClientRect();
    m_sizeDrop =
        QSize(std::max(m_sizeDrop.width(), c.width()), std::max(m_sizeDrop.height(), c.height() - h));
    if (height() != h || minimumHeight() != h || maximumHeight() != h) setFixedHeight(h);

    // Client coordinates (left, top, right, bottom), right and bottom exclusive.
    c = ClientRect();
    const int l = 0, t = 0, r = c.width(), b = c.height();
    const int m = std::max((b - t - 13) / 2, 1);
    int editLeft = l + 2;
    const QRect img = ImageRect();
    if (!img.isEmpty()) editLeft += img.width() + 4;
    if (m_pEdit)
        m_pEdit->setGeometry(
            QRect(QPoint(editLeft, t + m), QPoint(r - 19 - 1, b - m - 1)).translated(c.topLeft()));
    m_rcButton = QRect(QPoint(r - 18, t + 1), QPoint(r - 1 - 1, b - 1 - 1));

    // The drop-down, in screen coordinates: below the control and from its
    // left edge; above it and ending at its right edge where the screen ends.
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    const QScreen* scr = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect screenRect = scr ? scr->geometry() : QRect(0, 0, 1 << 15, 1 << 15);
    const int screenRight = screenRect.x() + screenRect.width();
    const int screenBottom = screenRect.y() + screenRect.height();
    int left = origin.x(), right = left + m_sizeDrop.width();
    if (right > screenRight) {
        right = origin.x() + width();
        left = right - m_sizeDrop.width();
    }
    const int clientTop = origin.y() + 1, clientBottom = clientTop + c.height();
    int top = clientBottom, bottom = top + m_sizeDrop.height();
    if (bottom > screenBottom) {
        bottom = clientTop;
        top = bottom - m_sizeDrop.height();
    }
    left = std::max(left, screenRect.x());
    top = std::max(top, screenRect.y());
    right = std::min(right, screenRight);
    bottom = std::min(bottom, screenBottom);
    m_rcDrop = QRect(left, top, right - left, bottom - top);
    if (m_pDrop && m_pDrop->isVisible()) m_pDrop->setGeometry(m_rcDrop);
    m_bInLayout = false;
}

void CTreeComboBox::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    EnsureParts();
    RecalcLayout();
}

void CTreeComboBox::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    RecalcLayout();
}

void CTreeComboBox::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::EnabledChange) update();
}

void CTreeComboBox::PressButton() {
    // The press's own implicit grab (or the open drop-down) brings the release.
    m_bPressed = true;
    update(m_rcButton.translated(1, 1));
}

void CTreeComboBox::ReleaseButton() {
    if (!m_bPressed) return;
    m_bPressed = false;
    update(m_rcButton.translated(1, 1));
}

void CTreeComboBox::mousePressEvent(QMouseEvent* e) {
    EnsureParts();
    if (e->button() == Qt::LeftButton && m_rcButton.translated(1, 1).contains(e->position().toPoint())) {
        PressButton();
        ShowDropDown(!IsDropped());
        return;
    }
    QWidget::mousePressEvent(e);
}

void CTreeComboBox::mouseMoveEvent(QMouseEvent* e) {
    if (m_bPressed && !m_rcButton.translated(1, 1).contains(e->position().toPoint())) ReleaseButton();
    QWidget::mouseMoveEvent(e);
}

void CTreeComboBox::mouseReleaseEvent(QMouseEvent* e) {
    ReleaseButton();
    QWidget::mouseReleaseEvent(e);
}

bool CTreeComboBox::HandleKey(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
            ShowDropDown(!IsDropped());
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Commits the choice instead of pressing the dialog's default button.
            ShowDropDown(false);
            CommitSelection();
            return true;
        case Qt::Key_Escape:
            if (!IsDropped()) return false;  // the dialog's Cancel
            ShowDropDown(false);
            return true;
        default:
            return false;
    }
}

bool CTreeComboBox::HandleTreePress(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return false;
    const QPoint pos = e->position().toPoint();
    QTreeWidgetItem* item = m_pTree->itemAt(pos);
    if (!item) {
        ShowDropDown(false);
        return true;
    }
    // On the item's icon or label the item is chosen; elsewhere on its row
    // (expand button, indent, right of the label) the tree acts alone.
    const QRect vr = m_pTree->visualItemRect(item);
    const int margin = m_pTree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_pTree) + 1;
    int width = QFontMetrics(m_pTree->font()).horizontalAdvance(item->text(0)) + 2 * margin;
    if (!item->icon(0).isNull()) width += m_pTree->iconSize().width() + margin;
    if (pos.x() < vr.left() || pos.x() >= vr.left() + width) return false;
    ShowDropDown(false);
    SelectItem(item);
    return true;
}

bool CTreeComboBox::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_pEdit) {
        if (e->type() == QEvent::KeyPress) return HandleKey(static_cast<QKeyEvent*>(e));
        if (e->type() == QEvent::FocusOut) {
            // The drop-down taking the keyboard is no loss of focus.
            if (static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason) {
                ShowDropDown(false);
                m_pEdit->deselect();
            }
        }
        return false;
    }
    if (m_pTree && watched == m_pTree->viewport() && e->type() == QEvent::MouseButtonPress)
        return HandleTreePress(static_cast<QMouseEvent*>(e));
    return QWidget::eventFilter(watched, e);
}

void CTreeComboBox::DrawButton(QPainter& p, QRect r, bool pressed) {
    const QPalette& pal = palette();
    p.fillRect(r, pal.color(QPalette::Button));
    r.setLeft(r.left() + 1);
    const int x0 = r.left(), y0 = r.top(), x1 = r.right(), y1 = r.bottom();
    if (!pressed) {
        // A raised push-button edge: light outside top-left, darkest outside
        // bottom-right, then highlight and shadow inside.
        p.setPen(pal.color(QPalette::Midlight));
        p.drawLine(x0, y0, x1 - 1, y0);
        p.drawLine(x0, y0, x0, y1 - 1);
        p.setPen(pal.color(QPalette::Shadow));
        p.drawLine(x0, y1, x1, y1);
        p.drawLine(x1, y0, x1, y1);
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(x0 + 1, y0 + 1, x1 - 2, y0 + 1);
        p.drawLine(x0 + 1, y0 + 1, x0 + 1, y1 - 2);
        p.setPen(pal.color(QPalette::Dark));
        p.drawLine(x0 + 1, y1 - 1, x1 - 1, y1 - 1);
        p.drawLine(x1 - 1, y0 + 1, x1 - 1, y1 - 1);
    } else {
        p.setPen(pal.color(QPalette::Dark));
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    int ax = r.left() + (r.width() - kArrowW) / 2;
    int ay = r.top() + (r.height() - kArrowH) / 2;
    if (pressed) ++ax, ++ay;
    auto arrow = [&](int x, int y, const QColor& c) {
        p.setPen(c);
        for (int row = 0; row < kArrowH; ++row) p.drawLine(x + row, y + row, x + kArrowW - 1 - row, y + row);
    };
    if (isEnabled()) {
        arrow(ax, ay, pal.color(QPalette::ButtonText));
    } else {
        arrow(ax + 1, ay + 1, pal.color(QPalette::Light));
        arrow(ax, ay, pal.color(QPalette::Dark));
    }
}

void CTreeComboBox::paintEvent(QPaintEvent*) {
    EnsureParts();
    QPainter p(this);
    const QPalette& pal = palette();
    const QColor face = pal.color(QPalette::Button);
    const QColor back = isEnabled() ? pal.color(QPalette::Base) : face;
    const int w = width(), h = height();
    // The one-pixel sunken edge of the control.
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(0, 0, w - 1, 0);
    p.drawLine(0, 0, 0, h - 1);
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(1, h - 1, w - 1, h - 1);
    p.drawLine(w - 1, 1, w - 1, h - 1);
    // The client area and its own edge: dark at the top and left.
    const QRect c = ClientRect();
    p.fillRect(c, back);
    p.setPen(kDarkEdge);
    p.drawLine(c.left(), c.top(), c.right(), c.top());
    p.drawLine(c.left(), c.top(), c.left(), c.bottom());
    p.setPen(face);
    p.drawLine(c.left() + 1, c.bottom(), c.right(), c.bottom());
    p.drawLine(c.right(), c.top() + 1, c.right(), c.bottom());
    const QRect img = ImageRect();
    if (!img.isEmpty()) {
        p.fillRect(img, back);
        m_hSelItem->icon(0).paint(&p, img, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }
    DrawButton(p, m_rcButton.translated(1, 1), m_bPressed);
}
