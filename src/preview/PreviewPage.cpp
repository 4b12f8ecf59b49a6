#include "preview/PreviewPage.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/Gbk.h"

namespace preview {

namespace {

constexpr const char* kCjkFamily = "AR PL UMing CN";
constexpr const char* kLatinFamily = "DejaVu Sans Mono";
constexpr int kCjkPixels = 48;    // the two-byte body, 24 pins
constexpr int kLatinPixels = 40;  // its advance (0.6 em) fits the 27-wide cell
// How far an item reaches from its paper position, down (bit images, text)
// and up (quadruple-size text).
constexpr int kReachDown = 2 * escp::kCellHeight;
constexpr int kReachUp = escp::kCellHeight;

// The characters of a page, painted in 1/360 inch units on whatever device.
class CTextPainter {
public:
    CTextPainter() {
        for (int i = 0; i < 2; ++i) {
            m_cjk[i] = Font(kCjkFamily, kCjkPixels * (i + 1));
            m_latin[i] = Font(kLatinFamily, kLatinPixels * (i + 1));
        }
    }
    void Paint(QPainter& p, const CEscpPrintout& out, long top, long bottom);

private:
    static QFont Font(const char* family, int pixels) {
        QFont f(QString::fromLatin1(family));
        f.setPixelSize(pixels);
        f.setStyleHint(QFont::TypeWriter);
        f.setHintingPreference(QFont::PreferNoHinting);
        f.setKerning(false);
        return f;
    }
    QString Text(const EscpGlyph& g) {
        if (g.flags & EscpGlyph::kTwoByte) {
            const unsigned key = g.bytes[0] << 8 | g.bytes[1];
            auto it = m_gbk.find(key);
            if (it == m_gbk.end()) {
                const char b[2] = {static_cast<char>(g.bytes[0]), static_cast<char>(g.bytes[1])};
                it = m_gbk.emplace(key, QString::fromStdString(GbkToUtf8(std::string_view(b, 2)))).first;
            }
            return it->second;
        }
        QString s;
        const int n = (g.flags & EscpGlyph::kPair) ? 2 : 1;
        for (int i = 0; i < n; ++i) {
            const unsigned char c = g.bytes[i];
            // Bytes outside ASCII come from the printer's code page, which we
            // do not draw: they show as a replacement mark.
            s += (c >= 0x20 && c < 0x7F) ? QChar(c) : QChar(0xFFFD);
        }
        return s;
    }
    void Glyph(QPainter& p, const EscpGlyph& g, long top);

    QFont m_cjk[2], m_latin[2];
    std::unordered_map<unsigned, QString> m_gbk;
};

void CTextPainter::Glyph(QPainter& p, const EscpGlyph& g, long top) {
    const QString s = Text(g);
    if (s.trimmed().isEmpty()) return;
    const bool two = g.flags & (EscpGlyph::kTwoByte | EscpGlyph::kPair);
    const int k = (g.flags & EscpGlyph::kQuad) ? 1 : 0;
    QFont f = two && !(g.flags & EscpGlyph::kPair) ? m_cjk[k] : m_latin[k];
    const double cellH = g.Height();
    double scale = 1.0;
    if (g.flags & (EscpGlyph::kSuper | EscpGlyph::kSub)) scale = 0.6;
    if (g.flags & EscpGlyph::kPair) scale = std::min(scale, 0.9);
    if (scale != 1.0) f.setPixelSize(std::max(1, static_cast<int>(f.pixelSize() * scale)));
    const QFontMetricsF fm(f);
    const double h = fm.ascent() + fm.descent();
    double boxTop = (cellH - h) / 2;  // the font's box centred in the cell
    if (g.flags & EscpGlyph::kSuper) boxTop = 0;
    if (g.flags & EscpGlyph::kSub) boxTop = cellH - h;
    const double w = fm.horizontalAdvance(s);
    p.setFont(f);
    const double cellTop = static_cast<double>(g.Top() - top);
    const double cx = g.x + g.width / 2.0, cy = cellTop + cellH / 2;
    if (g.flags & EscpGlyph::kVertical) {
        p.save();
        p.translate(cx, cy);
        p.rotate(-90);
        p.drawText(QPointF(-w / 2, boxTop - cellH / 2 + fm.ascent()), s);
        p.restore();
        return;
    }
    p.drawText(QPointF(cx - w / 2, cellTop + boxTop + fm.ascent()), s);
}

// Items are in stream order with a paper position that never decreases: the
// page's share starts at the first one that can reach below its top.
template <class T>
typename std::vector<T>::const_iterator FirstReaching(const std::vector<T>& v, long top) {
    return std::lower_bound(v.begin(), v.end(), top - kReachDown,
                            [](const T& item, long y) { return item.y < y; });
}

void CTextPainter::Paint(QPainter& p, const CEscpPrintout& out, long top, long bottom) {
    p.save();
    p.translate(kLeftMargin, 0);
    p.setPen(Qt::black);
    for (auto it = FirstReaching(out.glyphs, top); it != out.glyphs.end() && it->y - kReachUp < bottom;
         ++it) {
        if (it->Bottom() <= top || it->Top() >= bottom) continue;
        Glyph(p, *it, top);
    }
    p.restore();
}

// Calls f(x, y, w, h) for every dot of the page in 1/360 inch units relative
// to the page (x from the paper's left edge).
template <class F>
void ForEachDot(const CEscpPrintout& out, long top, long bottom, F&& f) {
    for (auto it = FirstReaching(out.images, top); it != out.images.end() && it->y < bottom; ++it) {
        const EscpImage& im = *it;
        if (im.y + im.Height() <= top) continue;
        const int per = im.BytesPerColumn();
        const unsigned char* d = out.stream.data() + im.data;
        const int dw = im.DotWidth();
        for (int i = 0; i < im.cols; ++i, d += per) {
            if (!(d[0] | (per == 3 ? d[1] | d[2] : 0))) continue;
            const int x = kLeftMargin + im.ColumnX(i);
            for (int r = 0; r < im.rows; ++r) {
                if (!(d[r / 8] & (0x80 >> (r % 8)))) continue;
                const long y = im.y + static_cast<long>(r) * im.rowPitch - top;
                if (y < 0 || y >= bottom - top) continue;
                f(x, y, dw, 2);
            }
        }
    }
}

long ScaleDown(long u, int dpi) {
    return u * dpi / 360;
}

std::once_flag g_guiOnce;

}  // namespace

void EnsurePreviewGui() {
    std::call_once(g_guiOnce, [] {
        if (QCoreApplication::instance()) return;
        // Qt's notice about a missing runtime directory says nothing about the picture.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (text.startsWith(QLatin1String("QStandardPaths:"))) return;
            std::fprintf(stderr, "%s%s\n", type >= QtWarningMsg ? "Qt: " : "", qPrintable(text));
        });
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "wfdprint";
        static char* argv[] = {name, nullptr};
        static QGuiApplication app(argc, argv);
    });
}

QImage RenderPage(const CEscpPrintout& out, int page, int dpi) {
    EnsurePreviewGui();
    dpi = std::clamp(dpi, kMinDpi, kMaxDpi);
    const long top = out.PageTop(page), height = out.PageHeight();
    const int w = static_cast<int>(ScaleDown(kPaperWidth, dpi));
    const int h = static_cast<int>(std::max(1L, ScaleDown(height, dpi)));
    QImage img(w, h, QImage::Format_Grayscale8);
    if (img.isNull()) return img;
    img.fill(255);
    const int dpm = static_cast<int>(dpi / 0.0254 + 0.5);
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(dpi / 360.0, dpi / 360.0);
        CTextPainter().Paint(p, out, top, top + height);
    }
    // A dot covers the pixels its area touches, at least one: at 180 dpi two
    // neighbouring columns share a pixel, at 360 dpi a dot is 1 x 2 pixels.
    ForEachDot(out, top, top + height, [&](long x, long y, int dw, int dh) {
        const long x0 = ScaleDown(x, dpi), x1 = std::max(x0 + 1, ScaleDown(x + dw, dpi));
        const long y0 = ScaleDown(y, dpi), y1 = std::max(y0 + 1, ScaleDown(y + dh, dpi));
        for (long yy = y0; yy < std::min<long>(y1, h); ++yy) {
            uchar* line = img.scanLine(static_cast<int>(yy));
            for (long xx = x0; xx < std::min<long>(x1, w); ++xx) line[xx] = 0;
        }
    });
    return img;
}

QString PngPageName(const QString& out, int page) {
    QString base = out;
    if (base.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) base.chop(4);
    return base + QStringLiteral("-%1.png").arg(page + 1, 3, 10, QLatin1Char('0'));
}

bool WritePngPages(const CEscpPrintout& out, int dpi, const std::function<QString(int)>& name,
                   const Progress& progress, std::string& err) {
    const int n = out.PageCount();
    for (int p = 0; p < n; ++p) {
        const QImage img = RenderPage(out, p, dpi);
        const QString file = name(p);
        if (file.isEmpty()) return false;  // name() said why
        if (img.isNull()) {
            err = file.toStdString() + ": the page picture does not fit in memory";
            return false;
        }
        QImageWriter w(file, "png");
        if (!w.write(img)) {
            err = file.toStdString() + ": " + w.errorString().toStdString();
            return false;
        }
        if (progress) progress(p + 1, n);
    }
    return true;
}

bool WritePdf(const CEscpPrintout& out, const QString& path, const Progress& progress, std::string& err) {
    EnsurePreviewGui();
    const long height = out.PageHeight();
    if (height > kMaxPdfPage) {
        err = path.toStdString() + ": a strip of " + std::to_string(height / 360) +
              " inch is longer than a PDF page can be (200 inch)";
        return false;
    }
    QPdfWriter pdf(path);
    pdf.setResolution(360);
    pdf.setCreator(QStringLiteral("wfdprint"));
    pdf.setTitle(QStringLiteral("LQ-300 printout"));
    const QPageSize size(QSizeF(kPaperWidth / 360.0, height / 360.0), QPageSize::Inch, QString(),
                         QPageSize::ExactMatch);
    if (!pdf.setPageSize(size) || !pdf.setPageMargins(QMarginsF(0, 0, 0, 0))) {
        err = path.toStdString() + ": the PDF page size cannot be set";
        return false;
    }
    QPainter p;
    if (!p.begin(&pdf)) {
        err = path.toStdString() + ": cannot be written";
        return false;
    }
    CTextPainter text;
    const int n = out.PageCount();
    for (int page = 0; page < n; ++page) {
        if (page > 0) pdf.newPage();
        const long top = out.PageTop(page);
        // The dots as one bitmap at 360 x 360 dpi: painted black where set,
        // transparent elsewhere, stored without loss.
        QImage dots(kPaperWidth, static_cast<int>(height), QImage::Format_Mono);
        if (dots.isNull()) {
            err = path.toStdString() + ": the page picture does not fit in memory";
            p.end();
            return false;
        }
        dots.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        dots.fill(0);
        bool any = false;
        ForEachDot(out, top, top + height, [&](long x, long y, int dw, int dh) {
            for (long yy = y; yy < std::min<long>(y + dh, height); ++yy)
                for (long xx = x; xx < std::min<long>(x + dw, kPaperWidth); ++xx)
                    dots.setPixel(static_cast<int>(xx), static_cast<int>(yy), 1);
            any = true;
        });
        if (any) {
            p.setRenderHint(QPainter::LosslessImageRendering);
            p.drawImage(QRectF(0, 0, kPaperWidth, height), dots);
        }
        text.Paint(p, out, top, top + height);
        if (progress) progress(page + 1, n);
    }
    if (!p.end()) {
        err = path.toStdString() + ": the PDF could not be completed";
        return false;
    }
    QFile f(path);
    if (!f.exists() || f.size() == 0) {
        err = path.toStdString() + ": cannot be written";
        return false;
    }
    return true;
}

}  // namespace preview
