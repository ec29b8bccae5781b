#pragma once
// What the two picture views show, in words, for a screen reader: the vignel's size, border and
// colour, and the page preview's grid and paper.

#include <QString>

#include "graphics/Color.h"

class QPageSize;

// "red", "navy", ...: the sixteen basic colours by name, any other by its three components.
QString ColorName(TColor color);

// "Letter", "A4", "4 x 6 in": the common name of the sheet, else its size; "landscape" added for
// a sheet held sideways.
QString PaperName(double widthInches, double heightInches);

// "Vignel, 1.75 x 1.31 in, stamp border, red"; borderStyle as the border radio group numbers it.
QString VignelDescription(double widthInches, double heightInches, int borderStyle, TColor color);

// "Page preview: 4 across, 6 rows, Letter"; the paper left out when empty.
QString PreviewDescription(int across, int rows, const QString& paper);
