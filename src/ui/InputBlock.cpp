#include "InputBlock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace {

// What acts on a control. Hover and focus changes are let through: they only repaint.
bool IsActingInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
      return true;
    default:
      return false;
  }
}

}  // namespace

InputBlock::InputBlock(QWidget* window) : window_(window) {
  QCoreApplication::instance()->installEventFilter(this);
}

InputBlock::~InputBlock() { QCoreApplication::instance()->removeEventFilter(this); }

void InputBlock::DropPending() {
  // sync() asks the window system for a reply after everything it has sent us, and dispatches what
  // came before that reply, so every click made until now passes through this filter.
  QGuiApplication::sync();
}

bool InputBlock::eventFilter(QObject* watched, QEvent* event) {
  return IsActingInput(event->type()) && IsOnWindow(watched);
}

// Qt hands input first to the native window and then to the widget it is meant for. Catching it at
// the window already keeps Qt from noting a press whose release it would then wait for; the widget
// check catches what Qt sends to a widget directly (shortcuts, input sent by another part of Qt).
bool InputBlock::IsOnWindow(QObject* object) const {
  if (object->isWidgetType()) return static_cast<QWidget*>(object)->window() == window_;
  if (object->isWindowType()) return object == window_->windowHandle();
  return false;
}
