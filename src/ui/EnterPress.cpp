/*
 * An event filter, owned by the window and installed on its buttons, turns a plain Enter or Return
 * into a click.
 */
#include "EnterPress.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>

namespace {

class EnterPresses : public QObject {
 public:
  explicit EnterPresses(QObject* parent) : QObject(parent) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // The numeric keypad's Enter carries KeypadModifier, which must not count as a modifier held
    // down.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    // Auto-repeat is refused so that a held key clicks once.
    if (!enter || modifiers != Qt::NoModifier || button == nullptr || key->isAutoRepeat())
      return false;
    button->animateClick();
    // True ends the event here, before the button sees it.
    return true;
  }
};

}  // namespace

void PressButtonsOnEnter(QWidget* window) {
  auto* filter = new EnterPresses(window);
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
    button->installEventFilter(filter);
}
