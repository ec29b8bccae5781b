#include "UpDown.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QToolButton* MakeArrow(Qt::ArrowType arrow, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setArrowType(arrow);
  button->setFocusPolicy(Qt::NoFocus);
  button->setAutoRepeat(true);
  button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  return button;
}

}  // namespace

TUpDown::TUpDown(QWidget* parent)
    : QWidget(parent),
      upButton_(MakeArrow(Qt::UpArrow, this)),
      downButton_(MakeArrow(Qt::DownArrow, this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(upButton_);
  layout->addWidget(downButton_);
  setFocusPolicy(Qt::TabFocus);
  connect(upButton_, &QToolButton::clicked, this, [this] { Step(TUDBtnType::btNext); });
  connect(downButton_, &QToolButton::clicked, this, [this] { Step(TUDBtnType::btPrev); });
}

void TUpDown::SetRange(int min, int max) {
  min_ = min;
  max_ = std::max(min, max);
  SetPosition(position_);
}

void TUpDown::SetPosition(int position) {
  position_ = std::clamp(position, min_, max_);
  ShowPosition();
}

void TUpDown::SetAssociate(QLineEdit* edit) {
  if (associate_) associate_->removeEventFilter(this);
  associate_ = edit;
  if (associate_) associate_->installEventFilter(this);
  ShowPosition();
}

void TUpDown::Step(TUDBtnType button) {
  const int next = std::clamp(position_ + (button == TUDBtnType::btNext ? 1 : -1), min_, max_);
  if (next == position_) return;
  position_ = next;
  ShowPosition();
  emit Click(button);
}

bool TUpDown::eventFilter(QObject* watched, QEvent* event) {
  if (watched == associate_ && event->type() == QEvent::KeyPress &&
      StepForKey(static_cast<QKeyEvent*>(event)->key()))
    return true;
  return QWidget::eventFilter(watched, event);
}

void TUpDown::keyPressEvent(QKeyEvent* event) {
  if (!StepForKey(event->key())) QWidget::keyPressEvent(event);
}

bool TUpDown::StepForKey(int key) {
  if (key == Qt::Key_Up) {
    Step(TUDBtnType::btNext);
    return true;
  }
  if (key == Qt::Key_Down) {
    Step(TUDBtnType::btPrev);
    return true;
  }
  return false;
}

void TUpDown::ShowPosition() {
  if (associate_) associate_->setText(QString::number(position_));
}
