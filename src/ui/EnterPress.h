#pragma once
// Enter and Return press the button that has the keyboard focus, as Space does, on buttons that are
// no default button (Qt leaves Enter to a dialog's default button otherwise).

class QWidget;

// Every button inside window, those there now.
void PressButtonsOnEnter(QWidget* window);
