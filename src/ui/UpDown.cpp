/*
 * Steps a bounded position from arrow clicks, from the Up and Down keys and from a screen reader.
 * These all end in Step, which clamps, shows the new position and then raises Click; SetRange and
 * SetPosition clamp and show without a Click. ShowPosition is the one place that writes to the
 * associated edit box and tells accessibility clients. The arrows never take the focus, so the
 * control holds it and they draw its focus frame.
 */
#include "UpDown.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The arrows fill the whole control, so they show its keyboard focus themselves.
class ArrowButton : public QToolButton {
 public:
  explicit ArrowButton(QWidget* parent) : QToolButton(parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    QToolButton::paintEvent(event);
    if (!parentWidget()->hasFocus()) return;
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = rect().adjusted(1, 1, -1, -1);
    option.backgroundColor = palette().color(QPalette::Button);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
  }
};

QToolButton* MakeArrow(Qt::ArrowType arrow, QWidget* parent) {
  auto* button = new ArrowButton(parent);
  button->setArrowType(arrow);
  // Clicking an arrow leaves the focus where it was, for example in the associated edit box.
  button->setFocusPolicy(Qt::NoFocus);
  button->setAutoRepeat(true);
  // Ignoring the size hints lets the layout split the control's height evenly, however small it
  // is.
  button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  return button;
}

// To a screen reader the control is a spin box whose value is the position; a value set through it
// steps there as the arrows would, so the window hears of each step.
class UpDownAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit UpDownAccessible(TUpDown* upDown)
      : QAccessibleWidget(upDown, QAccessible::SpinBox), upDown_(upDown) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast matters: with two base classes, the value interface lies at a different address
    // from the object itself, and a void pointer cannot be adjusted later.
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QVariant currentValue() const override { return upDown_->Position(); }
  void setCurrentValue(const QVariant& value) override {
    // Clamping comes first because Step cannot leave the range: with a maximum of 100, the loop
    // below would never reach 150. Going from 3 to 6 takes three steps and raises three Clicks.
    const int wanted = std::clamp(value.toInt(), upDown_->Min(), upDown_->Max());
    while (upDown_->Position() != wanted)
      upDown_->Step(wanted > upDown_->Position() ? TUDBtnType::btNext : TUDBtnType::btPrev);
  }
  QVariant maximumValue() const override { return upDown_->Max(); }
  QVariant minimumValue() const override { return upDown_->Min(); }
  QVariant minimumStepSize() const override { return 1; }

 private:
  TUpDown* upDown_;
};

QAccessibleInterface* MakeUpDownAccessible(const QString& className, QObject* object) {
  auto* upDown = qobject_cast<TUpDown*>(object);
  // Null leaves every other object to Qt's remaining accessibility factories.
  if (upDown == nullptr || className != QLatin1String("TUpDown")) return nullptr;
  return new UpDownAccessible(upDown);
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
  // The factory serves the whole process, so the static initialiser installs it with the first
  // control only.
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(MakeUpDownAccessible);
    return true;
  }();
  Q_UNUSED(factoryInstalled);
  connect(upButton_, &QToolButton::clicked, this, [this] { Step(TUDBtnType::btNext); });
  connect(downButton_, &QToolButton::clicked, this, [this] { Step(TUDBtnType::btPrev); });
}

void TUpDown::SetRange(int min, int max) {
  min_ = min;
  // A maximum below the minimum collapses the range onto the minimum: SetRange(5, 2) gives 5 to 5.
  // The position is then clamped again to fit.
  max_ = std::max(min, max);
  SetPosition(position_);
}

void TUpDown::SetPosition(int position) {
  position_ = std::clamp(position, min_, max_);
  ShowPosition();
}

void TUpDown::SetAssociate(QLineEdit* edit) {
  // The filter comes off the former box first, or its Up and Down keys would go on stepping this
  // control. The box is not owned: pass null before deleting it while this control lives on.
  if (associate_) associate_->removeEventFilter(this);
  associate_ = edit;
  if (associate_) associate_->installEventFilter(this);
  ShowPosition();
}

void TUpDown::SetArrowNames(const QString& up, const QString& down) {
  upButton_->setAccessibleName(up);
  downButton_->setAccessibleName(down);
}

void TUpDown::Step(TUDBtnType button) {
  // At a maximum of 100, a step up clamps 101 back to 100 and ends here without a Click. Otherwise
  // the position and the text are updated before Click, so a handler reads the new values.
  const int next = std::clamp(position_ + (button == TUDBtnType::btNext ? 1 : -1), min_, max_);
  if (next == position_) return;
  position_ = next;
  ShowPosition();
  emit Click(button);
}

bool TUpDown::eventFilter(QObject* watched, QEvent* event) {
  // A key that steps is consumed and does not reach the edit box, even at the end of the range
  // where the position stays put.
  if (watched == associate_ && event->type() == QEvent::KeyPress &&
      StepForKey(static_cast<QKeyEvent*>(event)->key()))
    return true;
  return QWidget::eventFilter(watched, event);
}

void TUpDown::keyPressEvent(QKeyEvent* event) {
  if (!StepForKey(event->key())) QWidget::keyPressEvent(event);
}

void TUpDown::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // The arrows paint their frame from this widget's focus and get no focus event of their own, so
  // they must be told to repaint.
  upButton_->update();
  downButton_->update();
}

void TUpDown::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  upButton_->update();
  downButton_->update();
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
  // The text is replaced even when the position is unchanged, so SetPosition also overwrites
  // whatever was typed in the box.
  if (associate_) associate_->setText(QString::number(position_));
  QAccessibleValueChangeEvent changed(this, position_);
  QAccessible::updateAccessibility(&changed);
}
