#pragma once
// Keeps the user's clicks and keys away from one window while a print runs. What arrives meanwhile
// is dropped, not held back: a press of Print during a print must never turn into a second print
// once the first has returned. Timer ticks and repaints go on, and so does input to other windows
// (the message box between the two jobs, an error box).

#include <QObject>

class QWidget;

class InputBlock : public QObject {
 public:
  // Blocks input to window and everything on it until the object goes.
  explicit InputBlock(QWidget* window);
  ~InputBlock() override;
  InputBlock(const InputBlock&) = delete;
  InputBlock& operator=(const InputBlock&) = delete;

  // Fetches what the window system has queued so far, the input given while nothing was dispatched
  // (the composition, building the page) included, and drops it; other events are delivered.
  void DropPending();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool IsOnWindow(QObject* object) const;

  QWidget* window_;
};
