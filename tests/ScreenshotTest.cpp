// Renders the window, composed on a capture printer, on each of its tabs into PNG files in the
// build tree (screenshots/), for a person to look at; checks that each render is the whole window
// and that the composed vignel and the preview are on screen.

#include <gtest/gtest.h>

#include <QDir>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTabWidget>
#include <QTest>

#include <memory>

#include "FakeDialogs.h"
#include "Geometries.h"
#include "ImageControl.h"
#include "PcxForm.h"
#include "TestSupport.h"
#include "VignelApplication.h"
#include "printing/CapturePrinter.h"

namespace {

// How many pixels of the image inside rect are not the colour of its first pixel.
int VariedPixels(const QImage& image, const QRect& rect) {
  const QRgb first = image.pixel(rect.topLeft());
  int varied = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x) varied += image.pixel(x, y) != first;
  return varied;
}

// Every tab of the window renders at the window's size; the picture areas show drawn content.
TEST(ScreenshotTest, EachTab) {
  TempDir dir;
  ScopedCurrentDir inDir(dir.Path());
  FakeDialogs dialogs;
  auto& application = *static_cast<VignelApplication*>(QCoreApplication::instance());
  application.SetDialogs(&dialogs);
  TpcxForm form(dialogs, std::make_unique<CapturePrinter>(kLetter300));
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QEvent activation(QEvent::WindowActivate);
  QCoreApplication::sendEvent(&form, &activation);
  ASSERT_EQ(form.State().PrintReady, 'y');

  const QString folder = QStringLiteral(VIGNEL_SCREENSHOT_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  const struct {
    const char* file;
    int leftTab;
    int rightTab;
    bool printing;     // with the printing indicator on
    QWidget* picture;  // an area that must show drawn content on this render
  } shots[] = {
      {"control.png", 0, 0, false, form.MainImage},
      {"print.png", 1, 1, false, form.PreviewImage},
      {"about.png", 2, 0, false, form.Image2},
      {"printing.png", 1, 1, true, form.PrtWaitLabel},
  };
  for (const auto& shot : shots) {
    SCOPED_TRACE(shot.file);
    if (shot.printing) form.ShowPrintingIndicator();
    form.PageControl1->setCurrentIndex(shot.leftTab);
    form.PageControl2->setCurrentIndex(shot.rightTab);
    const QImage render = form.grab().toImage();
    ASSERT_EQ(render.size(), QSize(752, 554) * render.devicePixelRatio());
    EXPECT_TRUE(render.save(folder + QLatin1Char('/') + QLatin1String(shot.file)));
    const QRect area(shot.picture->mapTo(&form, QPoint(0, 0)), shot.picture->size());
    EXPECT_GT(VariedPixels(render, area.intersected(render.rect())), 0);
  }
  EXPECT_TRUE(dialogs.Errors.empty());
  application.SetDialogs(nullptr);
}

}  // namespace
