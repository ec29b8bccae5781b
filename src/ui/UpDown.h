#pragma once
// TUpDown: a pair of vertical arrows stepping a position between Min and Max without wrapping. The
// associated edit box sits to its left and always shows the position; the Up and Down keys step it
// while that box has the focus. Click is raised only after a step that changed the position.

#include <QWidget>

class QLineEdit;
class QToolButton;

enum class TUDBtnType { btNext, btPrev };

class TUpDown : public QWidget {
  Q_OBJECT

 public:
  explicit TUpDown(QWidget* parent = nullptr);

  int Min() const { return min_; }
  int Max() const { return max_; }
  int Position() const { return position_; }
  void SetRange(int min, int max);
  // Clamped to the range; raises no Click.
  void SetPosition(int position);
  void SetAssociate(QLineEdit* edit);
  QLineEdit* Associate() const { return associate_; }
  // What a screen reader calls the two arrows.
  void SetArrowNames(const QString& up, const QString& down);
  QToolButton* UpButton() const { return upButton_; }
  QToolButton* DownButton() const { return downButton_; }

  // One step up (btNext) or down (btPrev), as a click on that arrow does.
  void Step(TUDBtnType button);

 signals:
  void Click(TUDBtnType button);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool StepForKey(int key);
  void ShowPosition();

  int min_ = 0;
  int max_ = 100;
  int position_ = 0;
  QLineEdit* associate_ = nullptr;
  QToolButton* upButton_;
  QToolButton* downButton_;
};
