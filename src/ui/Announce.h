#pragma once
// Error messages a screen reader speaks as they appear, without the focus moving there: the label
// that shows them is an alert to assistive technology, and each new message shows it afresh.

class QLabel;

// Makes message an alert to screen readers. Before the label's first change of text: its role is
// fixed once a screen reader has asked for it.
void ShowsAlerts(QLabel* message);

// Call after message has been given its text: the label is shown again, which a screen reader
// takes as the alert to read, even when the last error still showed.
void AnnounceError(QLabel* message);
