#pragma once
// TRadioGroup: a captioned frame of radio buttons in one column. ItemIndex is the checked item, -1
// for none; Click is raised after the checked item changed. Tab enters the group at its checked
// item, and the arrow keys move the check from item to item.

#include <QGroupBox>
#include <QStringList>

#include <vector>

class QButtonGroup;
class QRadioButton;

class TRadioGroup : public QGroupBox {
  Q_OBJECT

 public:
  TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr);

  int ItemIndex() const;
  void SetItemIndex(int index);
  int Count() const { return static_cast<int>(buttons_.size()); }
  QRadioButton* Button(int index) const;

 signals:
  void Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PlaceButtons();

  QButtonGroup* group_;
  std::vector<QRadioButton*> buttons_;
};
