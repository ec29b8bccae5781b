/*
 * Gives chosen labels the accessible role of an alert. ShowsAlerts marks a label with a dynamic
 * property, and the factory it installs with Qt looks for that mark when the label's accessible
 * interface is created, so the mark has to be there first.
 */
#include "Announce.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

namespace {

const char* const kAlertProperty = "vignelAlert";

class AlertLabelAccessible : public QAccessibleWidget {
 public:
  explicit AlertLabelAccessible(QLabel* label)
      : QAccessibleWidget(label, QAccessible::AlertMessage), label_(label) {}

  QString text(QAccessible::Text which) const override {
    if (which == QAccessible::Name && label_->accessibleName().isEmpty()) return label_->text();
    return QAccessibleWidget::text(which);
  }

 private:
  QLabel* label_;
};

QAccessibleInterface* MakeAlertAccessible(const QString& className, QObject* object) {
  auto* label = qobject_cast<QLabel*>(object);
  // Null hands the object on to Qt's other factories, so labels without the mark keep their usual
  // interface.
  if (label == nullptr || className != QLatin1String("QLabel") ||
      !label->property(kAlertProperty).toBool())
    return nullptr;
  return new AlertLabelAccessible(label);
}

}  // namespace

void ShowsAlerts(QLabel* message) {
  // A static initialiser runs once, so further labels do not install the factory again.
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(MakeAlertAccessible);
    return true;
  }();
  Q_UNUSED(factoryInstalled);
  message->setProperty(kAlertProperty, true);
}

void AnnounceError(QLabel* message) {
  QAccessibleEvent named(message, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&named);
  // Hidden and shown again before anything is painted: nothing moves on the screen.
  message->setVisible(false);
  message->setVisible(true);
}
