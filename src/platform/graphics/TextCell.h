#pragma once
// Text cells for TextOut on any QPainter: a bitmap's pixels or a printer page. A font's positive
// Height is the height of its text cell in pixels, internal leading included (ascent + descent);
// the cell is as wide as the text's advance and is painted with the background before the text.

#include <QFont>

#include <string>

#include "graphics/Canvas.h"

class QPainter;

// The Qt font for font: its family (resolved by fontconfig, so "Arial" becomes a metric-compatible
// face such as Liberation Sans), bold for fsBold, and the pixel size whose ascent + descent equals
// Height (the largest that does not exceed it when no size matches exactly). A negative Height is
// the character height without internal leading, i.e. the pixel size; 0 means the default cell
// of 13 pixels. Sizes are searched once per name, height and style.
QFont CellFont(const TFont& font);

// Width and height of the text cell of text in font.
int TextCellWidth(const std::string& text, const TFont& font);
int TextCellHeight(const TFont& font);

// Paints the cell (x, y, x + TextCellWidth, y + TextCellHeight) with background, then text in
// font.Color with its baseline at y + ascent. The painter's pen, brush and font are restored.
void DrawTextCell(QPainter& painter, int x, int y, const std::string& text, const TFont& font,
                  TColor background);
