#pragma once
// What a PDF of ours says about its size, so that viewers and print shops keep it: the document
// asks to print at 100 % (/ViewerPreferences << /PrintScaling /None >>), and each page carries
// beside its MediaBox (the paper) a TrimBox (where the sheet is cut) and, where its pictures reach
// past the cut, a BleedBox. Qt's PDF writer writes none of these; libqpdf adds them to the
// finished file.

#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

// One page's boxes, in points from the paper's top left corner (y down, as the page is drawn);
// none: the page is trimmed at the paper's edge.
struct PdfPageBoxes {
  std::optional<QRectF> Trim;
  std::optional<QRectF> Bleed;
};

// Rewrites the PDF at path, whole, with the print-at-100 % preference and each page's boxes
// (pages past the end of boxes get none). A file it cannot read is left as it is, and one it
// cannot write back is left empty: both are then no whole PDF, for the writer's check to judge.
void MarkPdfForPrint(const QString& path, const std::vector<PdfPageBoxes>& boxes);
