#include "OpenPictureWindow.h"

#include <QFile>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>

#include <filesystem>
#include <system_error>

#include "OpenPictureDialog.h"

namespace {
constexpr int kPreviewSide = 160;
}  // namespace

OpenPictureWindow::OpenPictureWindow(QWidget* parent, const QString& fileName)
    : QFileDialog(parent), preview_(new QLabel(this)) {
  setOption(QFileDialog::DontUseNativeDialog);
  setFileMode(QFileDialog::ExistingFile);
  setAcceptMode(QFileDialog::AcceptOpen);
  setNameFilter(QString::fromLatin1(TOpenPictureDialog::Filter));
  ListPictures();
  // Qt parses the entry again each time the user picks it in the combo, after which this runs.
  connect(this, &QFileDialog::filterSelected, this, [this] { ListPictures(); });
  if (!fileName.isEmpty()) selectFile(fileName);

  preview_->setObjectName(QStringLiteral("PicturePreview"));
  preview_->setFixedSize(kPreviewSide, kPreviewSide);
  preview_->setAlignment(Qt::AlignCenter);
  preview_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) grid->addWidget(preview_, 1, 3);
  connect(this, &QFileDialog::currentChanged, this,
          [this](const QString& path) { ShowPreview(path); });
}

// Qt reads the patterns of a filter as separated by blanks, so the commas of the entry we show
// would leave one pattern matching nothing; the file list gets the three patterns itself.
void OpenPictureWindow::ListPictures() {
  if (auto* model = findChild<QFileSystemModel*>())
    model->setNameFilters(
        {QStringLiteral("*.bmp"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")});
}

void OpenPictureWindow::ShowPreview(const QString& path) {
  preview_->clear();
  // Only regular files: opening a FIFO would block the window until something writes into it.
  std::error_code unknown;
  if (!std::filesystem::is_regular_file(
          std::filesystem::path(QFile::encodeName(path).toStdString()), unknown))
    return;
  QImageReader reader(path);
  // Upright as the vignel shows it, by the Exif orientation; size() is the stored size, so the
  // scaled size below is one of the stored picture, before the turn.
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (size.isValid() && (size.width() > kPreviewSide || size.height() > kPreviewSide))
    reader.setScaledSize(size.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio));
  const QImage picture = reader.read();
  if (!picture.isNull()) preview_->setPixmap(QPixmap::fromImage(picture));
}
