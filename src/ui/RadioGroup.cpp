/*
 * Shows radio buttons in a column, with a QButtonGroup keeping the check and buttons_ keeping the
 * order. A button's id in the group equals its index in buttons_, which lets ItemIndex return the
 * checked id as it is. A check made by the user or by SetItemIndex takes the same path through
 * idToggled to Click.
 */
#include "RadioGroup.h"

#include <QButtonGroup>
#include <QFocusEvent>
#include <QRadioButton>
#include <QStringList>

namespace {
// The buttons sit this far in from the frame's left edge.
constexpr int kButtonIndent = 8;
}  // namespace

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this)) {
  group_->setExclusive(true);
  for (int i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(items[i], this);
    group_->addButton(button, i);
    button->installEventFilter(this);
    buttons_.push_back(button);
  }
  // Moving the check from item 0 to item 2 toggles both buttons; passing over the one switched off
  // leaves a single Click.
  connect(group_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    if (checked) emit Click();
  });
  PlaceButtons();
}

int TRadioGroup::ItemIndex() const { return group_->checkedId(); }

void TRadioGroup::SetItemIndex(int index) {
  // An index out of range clears the check. An exclusive group refuses to uncheck its checked
  // button, so exclusivity is lifted for that moment; no Click follows, as nothing becomes
  // checked.
  if (index < 0 || index >= Count()) {
    if (QAbstractButton* checked = group_->checkedButton()) {
      group_->setExclusive(false);
      checked->setChecked(false);
      group_->setExclusive(true);
    }
    return;
  }
  buttons_[static_cast<std::size_t>(index)]->setChecked(true);
}

QRadioButton* TRadioGroup::Button(int index) const {
  return index >= 0 && index < Count() ? buttons_[static_cast<std::size_t>(index)] : nullptr;
}

bool TRadioGroup::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    QAbstractButton* checked = group_->checkedButton();
    // Only Tab and Backtab are redirected, so a mouse click keeps its own target. Excluding the
    // checked button itself stops setFocus from triggering this again.
    if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && checked != nullptr &&
        checked != watched)
      checked->setFocus(reason);
  }
  return QGroupBox::eventFilter(watched, event);
}

void TRadioGroup::resizeEvent(QResizeEvent* event) {
  QGroupBox::resizeEvent(event);
  PlaceButtons();
}

// The items share the frame's inside evenly, each one centred in its share.
void TRadioGroup::PlaceButtons() {
  if (buttons_.empty()) return;
  const QRect inside = contentsRect();
  // With 90 pixels for 3 items each share is 30, and buttons 20 high sit at offsets 5, 35 and 65.
  // The early return above keeps Count() from being zero here.
  const int share = std::max(1, inside.height() / Count());
  const int width = std::max(1, inside.width() - kButtonIndent);
  for (int i = 0; i < Count(); ++i) {
    QRadioButton* button = buttons_[static_cast<std::size_t>(i)];
    const int buttonHeight = std::min(share, button->sizeHint().height());
    button->setGeometry(inside.left() + kButtonIndent,
                        inside.top() + i * share + (share - buttonHeight) / 2, width, buttonHeight);
  }
}
