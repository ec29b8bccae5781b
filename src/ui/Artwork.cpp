/*
 * Paints the logo and the window icon with QPainter into fresh images. MakeLogo lays four
 * DrawVignel pictures, each with its own sky and hill, over a gradient; RenderIcon paints a
 * simpler design, which MakeIconImage reduces to a palette and MakeIcon wraps for the window.
 * Later shapes cover earlier ones, so the drawing order matters.
 */
#include "Artwork.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>

namespace {

// A little landscape inside a perforated frame: the picture on one vignel of the logo.
void DrawVignel(QPainter& painter, const QRectF& frame, const QColor& sky, const QColor& hill) {
  // All sizes follow from the frame's width: 76 units give a hole radius of about 3.2 and a white
  // margin of 9.5, leaving a picture 57 wide.
  const qreal holeRadius = frame.width() / 24;
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawRect(frame);

  const QRectF picture =
      frame.adjusted(holeRadius * 3, holeRadius * 3, -holeRadius * 3, -holeRadius * 3);
  painter.setBrush(sky);
  painter.drawRect(picture);
  painter.setBrush(QColor(255, 214, 64));
  painter.drawEllipse(
      QPointF(picture.right() - picture.width() / 4, picture.top() + picture.height() / 4),
      picture.width() / 9, picture.width() / 9);
  QPainterPath hills;
  hills.moveTo(picture.bottomLeft());
  hills.lineTo(picture.left(), picture.top() + picture.height() * 0.65);
  // y grows downwards, so the smaller factors of the control points pull each curve up into a
  // hilltop; the two meet 60% across and 70% down.
  hills.quadTo(picture.left() + picture.width() * 0.35, picture.top() + picture.height() * 0.35,
               picture.left() + picture.width() * 0.6, picture.top() + picture.height() * 0.7);
  hills.quadTo(picture.left() + picture.width() * 0.8, picture.top() + picture.height() * 0.55,
               picture.right(), picture.top() + picture.height() * 0.62);
  hills.lineTo(picture.bottomRight());
  hills.closeSubpath();
  painter.setBrush(hill);
  painter.drawPath(hills);

  painter.setBrush(QColor(32, 64, 128));
  const int holesAcross = 8;
  // Nine positions for eight intervals, so that both ends of each side get a hole. Centred on the
  // edge, half of each circle bites into the white frame, in the colour the logo's gradient starts
  // with.
  for (int i = 0; i <= holesAcross; ++i) {
    const qreal x = frame.left() + frame.width() * i / holesAcross;
    const qreal y = frame.top() + frame.height() * i / holesAcross;
    painter.drawEllipse(QPointF(x, frame.top()), holeRadius, holeRadius);
    painter.drawEllipse(QPointF(x, frame.bottom()), holeRadius, holeRadius);
    painter.drawEllipse(QPointF(frame.left(), y), holeRadius, holeRadius);
    painter.drawEllipse(QPointF(frame.right(), y), holeRadius, holeRadius);
  }
}

}  // namespace

QImage MakeLogo() {
  QImage logo(208, 208, QImage::Format_RGB888);
  QPainter painter(&logo);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient background(0, 0, 0, 208);
  background.setColorAt(0, QColor(32, 64, 128));
  background.setColorAt(1, QColor(16, 32, 80));
  painter.fillRect(logo.rect(), background);

  const std::array<QColor, 4> skies = {QColor(135, 196, 235), QColor(250, 190, 150),
                                       QColor(170, 215, 240), QColor(200, 180, 235)};
  const std::array<QColor, 4> hills = {QColor(60, 150, 70), QColor(150, 110, 60),
                                       QColor(40, 120, 100), QColor(90, 140, 50)};
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 2; ++column) {
      const int index = row * 2 + column;
      // A step of 92 leaves 16 pixels between frames 76 wide; the second ends at 20 + 92 + 76 =
      // 188, which keeps the same margin of 20 on the far side of 208.
      DrawVignel(painter, QRectF(20 + column * 92, 20 + row * 92, 76, 76), skies[index],
                 hills[index]);
    }
  }
  return logo;
}

QImage RenderIcon(int size) {
  QImage canvas(size, size, QImage::Format_RGB32);
  canvas.fill(QColor(0, 0, 128));
  QPainter painter(&canvas);
  painter.scale(size / 32.0, size / 32.0);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawRect(4, 4, 24, 24);
  painter.setBrush(QColor(0, 255, 255));
  painter.drawRect(8, 8, 16, 10);
  painter.setBrush(QColor(0, 128, 0));
  painter.drawRect(8, 18, 16, 6);
  painter.setBrush(QColor(255, 255, 0));
  painter.drawRect(18, 10, 4, 4);
  painter.setBrush(QColor(0, 0, 128));
  // Seven 2 x 2 notches a side, each centred on the frame's edge at 4 or 28: for i = 4 the square
  // spans 3 to 5.
  for (int i = 4; i <= 28; i += 4) {
    painter.drawRect(i - 1, 3, 2, 2);
    painter.drawRect(i - 1, 27, 2, 2);
    painter.drawRect(3, i - 1, 2, 2);
    painter.drawRect(27, i - 1, 2, 2);
  }
  painter.end();
  return canvas;
}

QImage MakeIconImage() {
  // The 16 colours of the classic VGA palette.
  const QList<QRgb> palette = {
      qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
      qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
      qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
      qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
  // At size 32 the scale is 1 and nothing is antialiased, so the design holds five colours, all of
  // them in the palette, and the conversion changes none. A new colour in RenderIcon would be
  // moved to a palette entry here.
  return RenderIcon(32).convertToFormat(QImage::Format_Indexed8, palette, Qt::ThresholdDither);
}

QIcon MakeIcon() { return QIcon(QPixmap::fromImage(MakeIconImage())); }
