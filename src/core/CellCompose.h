#pragma once
// A vignel of a chosen outer size, border included, instead of one sized by the number across: an
// ID photo of 35 x 45 mm, say. The picture is cropped from its centre to the frame's proportions,
// so it fills the frame and is never squeezed.

struct ComposerState;
class ComposerHost;
class TPrinter;

// Reads the picture and composes a vignel of cellWidth x cellHeight device pixels into state, as
// ComposeVignel does for a vignel sized by the number across. Returns how many fit across the
// printable width with the quarter-inch gaps. Raises Exception when not even one fits the
// printable area.
int ComposeCellVignel(ComposerState& state, TPrinter& printer, ComposerHost& host, int cellWidth,
                      int cellHeight);
