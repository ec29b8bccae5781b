#include "printing/PdfBoxes.h"

#include <QFile>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <memory>
#include <string>

#include "graphics/Errors.h"

namespace {

// A box given from the paper's top left, as PDF's [left bottom right top] on a page whose
// MediaBox is media (bottom up, its top at the paper's top edge).
QPDFObjectHandle BoxOn(const QPDFObjectHandle::Rectangle& media, const QRectF& box) {
  return QPDFObjectHandle::newFromRectangle(QPDFObjectHandle::Rectangle(
      media.llx + box.left(), media.ury - box.bottom(), media.llx + box.right(),
      media.ury - box.top()));
}

std::shared_ptr<Buffer> Rewritten(const QString& path, const std::vector<PdfPageBoxes>& boxes) {
  QPDF pdf;
  // A file Qt left damaged is not ours to mend, nor to talk about: the writer's check judges it.
  pdf.setSuppressWarnings(true);
  pdf.setAttemptRecovery(false);
  pdf.processFile(path.toLocal8Bit().constData());
  QPDFObjectHandle root = pdf.getRoot();
  QPDFObjectHandle preferences = root.getKey("/ViewerPreferences");
  if (!preferences.isDictionary()) {
    preferences = QPDFObjectHandle::newDictionary();
    root.replaceKey("/ViewerPreferences", preferences);
  }
  preferences.replaceKey("/PrintScaling", QPDFObjectHandle::newName("/None"));

  std::size_t index = 0;
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
    QPDFObjectHandle object = page.getObjectHandle();
    const QPDFObjectHandle::Rectangle media = page.getMediaBox().getArrayAsRectangle();
    const PdfPageBoxes given = index < boxes.size() ? boxes[index] : PdfPageBoxes{};
    ++index;
    object.replaceKey("/TrimBox", given.Trim ? BoxOn(media, *given.Trim)
                                             : QPDFObjectHandle::newFromRectangle(media));
    if (given.Bleed) object.replaceKey("/BleedBox", BoxOn(media, *given.Bleed));
  }
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  // A plain cross-reference table, as the writer's own check of a whole file reads it.
  writer.setObjectStreamMode(qpdf_o_disable);
  writer.setLinearization(false);
  // The file's identity follows from its content, not from the clock.
  writer.setDeterministicID(true);
  writer.write();
  return writer.getBufferSharedPointer();
}

}  // namespace

void MarkPdfForPrint(const QString& path, const std::vector<PdfPageBoxes>& boxes) {
  std::shared_ptr<Buffer> content;
  try {
    content = Rewritten(path, boxes);
  } catch (const std::exception&) {
    // A file cut short by a full disk is no PDF; the writer's check says why.
    return;
  }
  QFile file(path);
  const auto size = static_cast<qint64>(content->getSize());
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(reinterpret_cast<const char*>(content->getBuffer()), size) != size ||
      !file.flush()) {
    // Nothing of it is kept: an empty file is no PDF, and the writer's check finds out why.
    file.resize(0);
  }
}
