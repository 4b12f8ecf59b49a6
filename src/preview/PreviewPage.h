// Pictures of an interpreted printout: PNG pages and one PDF. The dot
// graphics are drawn dot for dot; the characters with a Song-style CJK font
// (two-byte cells) and a fixed-pitch Latin font (single-byte cells), each
// centred in the cell the printer gives it. In the PDF the characters are
// real text and the dots a lossless bitmap per page.
//
// The paper is 8.5 inch wide with the 8-inch printable line centred on it.
// Qt Gui only: no window is opened; EnsurePreviewGui() makes the application
// object painting needs (offscreen platform unless one was chosen).
#pragma once

#include <QImage>
#include <QString>
#include <functional>
#include <string>

#include "preview/EscpPrintout.h"

namespace preview {

constexpr int kPaperWidth = 3060;  // 8.5 inch, 1/360 inch
constexpr int kLeftMargin = 90;    // to the start of the printable line
constexpr int kDefaultDpi = 180;
constexpr int kMinDpi = 36;
constexpr int kMaxDpi = 1440;
constexpr long kMaxPdfPage = 72000;  // 200 inch: the largest page a PDF holds

// Called after each page is written: (page number from 1, page count).
using Progress = std::function<void(int, int)>;

// A QGuiApplication for this process, made once if there is none.
void EnsurePreviewGui();

// Page p (0-based) at `dpi` pixels per inch (square pixels), 8-bit grey,
// white paper. A dot of the printer covers at least one pixel.
QImage RenderPage(const CEscpPrintout& printout, int page, int dpi);

// The PNG of every page: the file name for page p comes from `name(p)`
// (an empty name stops the writing: name() has set `err`). False with `err`
// naming the file that could not be written.
bool WritePngPages(const CEscpPrintout& printout, int dpi, const std::function<QString(int)>& name,
                   const Progress& progress, std::string& err);

// One PDF at paper size, a page per page. False with `err` set.
bool WritePdf(const CEscpPrintout& printout, const QString& path, const Progress& progress, std::string& err);

// "OUT-001.png" for page 0 of "OUT.png" (a name without ".png" gets it added).
QString PngPageName(const QString& out, int page);

}  // namespace preview
