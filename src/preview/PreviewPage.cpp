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
// Font sizes: a CJK em as tall as the 24-pin body, stretched so that its
// advance fills the 54-wide two-byte cell; a Latin em whose advance (0.6 em)
// nearly fills the 27-wide cell. Glyphs that close keep a PDF's text readers
// from taking the gaps between cells for spaces.
constexpr int kCjkPixels = 48;
constexpr int kCjkStretch = 112;
constexpr int kLatinPixels = 44;
constexpr double kScriptScale = 0.6;  // superscript and subscript
// How far an item reaches from its paper position, down (bit images, text)
// and up (quadruple-size text).
constexpr int kReachDown = 2 * escp::kCellHeight;
constexpr int kReachUp = escp::kCellHeight;

// A font at one size with the ink extent of its tallest characters, which is
// what gets centred in a cell.
struct Face {
    QFont font;
    double inkTop = 0, inkBottom = 0;  // from the baseline, y down
};

// The characters of a page, painted in 1/360 inch units on whatever device.
class CTextPainter {
public:
    void Paint(QPainter& p, const CEscpPrintout& out, long top, long bottom);

private:
    // A turned CJK character keeps its natural width: the cell's height.
    const Face& GetFace(bool cjk, bool turned, int pixels) {
        auto& f = m_faces[(cjk ? 1 : 0) + (turned ? 2 : 0) + 4 * pixels];
        if (f.font.pixelSize() <= 0) {
            f.font = QFont(QString::fromLatin1(cjk ? kCjkFamily : kLatinFamily));
            f.font.setPixelSize(pixels);
            if (cjk && !turned) f.font.setStretch(kCjkStretch);
            f.font.setStyleHint(cjk ? QFont::Serif : QFont::TypeWriter);
            f.font.setHintingPreference(QFont::PreferNoHinting);
            f.font.setKerning(false);
            const QRectF ink = QFontMetricsF(f.font).tightBoundingRect(cjk ? QString::fromUtf8("\u56FD\u969C")
                                                                           : QStringLiteral("Agjy|"));
            f.inkTop = ink.top();
            f.inkBottom = ink.bottom();
        }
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

    std::unordered_map<int, Face> m_faces;  // by kind and pixel size
    std::unordered_map<unsigned, QString> m_gbk;
};

void CTextPainter::Glyph(QPainter& p, const EscpGlyph& g, long top) {
    const QString s = Text(g);
    if (s.trimmed().isEmpty()) return;
    const bool cjk = (g.flags & EscpGlyph::kTwoByte) != 0;
    const bool script = (g.flags & (EscpGlyph::kSuper | EscpGlyph::kSub)) != 0;
    double pixels = (cjk ? kCjkPixels : kLatinPixels) * ((g.flags & EscpGlyph::kQuad) ? 2 : 1);
    if (script) pixels *= kScriptScale;
    const Face& face = GetFace(cjk, (g.flags & EscpGlyph::kVertical) != 0, static_cast<int>(pixels + 0.5));
    const double cellTop = static_cast<double>(g.Top() - top), cellH = g.Height();
    const double inkH = face.inkBottom - face.inkTop;
    double baseline = cellTop + (cellH - inkH) / 2 - face.inkTop;
    if (g.flags & EscpGlyph::kSuper) baseline = cellTop - face.inkTop;
    if (g.flags & EscpGlyph::kSub) baseline = cellTop + cellH - face.inkBottom;
    p.setFont(face.font);
    const double w = QFontMetricsF(face.font).horizontalAdvance(s);
    const double cx = g.x + g.width / 2.0;
    if (g.flags & EscpGlyph::kVertical) {
        const double cy = cellTop + cellH / 2;
        p.save();
        p.translate(cx, cy);
        p.rotate(-90);
        p.drawText(QPointF(-w / 2, baseline - cy), s);
        p.restore();
        return;
    }
    // Full-size characters start at the cell's left edge, so that the next
    // cell's character follows without a gap a text reader would take for a
    // space; smaller ones are centred.
    p.drawText(QPointF(script ? cx - w / 2 : g.x, baseline), s);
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
        // Never a window: the offscreen platform, whatever the environment
        // asks for (a display may not be there).
        static int argc = 3;
        static char name[] = "wfdprint", opt[] = "-platform", platform[] = "offscreen";
        static char* argv[] = {name, opt, platform, nullptr};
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
        // Black first: the PDF writer keeps such a picture as a 1-bit mask.
        dots.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        dots.fill(1);
        bool any = false;
        ForEachDot(out, top, top + height, [&](long x, long y, int dw, int dh) {
            for (long yy = y; yy < std::min<long>(y + dh, height); ++yy)
                for (long xx = x; xx < std::min<long>(x + dw, kPaperWidth); ++xx)
                    dots.setPixel(static_cast<int>(xx), static_cast<int>(yy), 0);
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
