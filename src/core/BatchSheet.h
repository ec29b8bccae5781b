#pragma once
// A batch of pictures on as many sheets as they need: each picture's vignel a number of times, in
// order, across then down, from the sheet's start place on the first sheet and from the top left
// on every later one. Every vignel of a batch has the first one's size.

#include <memory>
#include <vector>

#include "PrintLayout.h"
#include "Progress.h"
#include "SheetExtras.h"

class TBitmap;
class TPrinter;

// A place that gets no vignel.
inline constexpr int kEmptyPlace = -1;

// For each sheet, for each of its placesPerSheet places (across then down), the index of the
// vignel it gets, from 0 to vignelCount - 1, or kEmptyPlace: every vignel `copies` times in a row.
// The first sheet's places before startPlace stay empty; the last sheet is filled no further than
// the batch goes. Raises Exception when startPlace is not one of the sheet's places.
std::vector<std::vector<int>> BatchSheets(int placesPerSheet, int startPlace, int vignelCount,
                                          int copies);

// Draws one sheet of a batch onto the printer's open page: vignels[places[k]] at place k of the
// device grid of `across` columns that geometry gives, each pixel for pixel, with the cut guides
// beside the places that get one, everything moved by the extras' offset. Raises Exception, before
// anything is drawn, when the offset would push any of it off the printable area. progress is told
// of each vignel drawn.
void PrintBatchSheet(const SheetGeometry& geometry, TPrinter& printer, int across,
                     const PrintExtras& extras, const std::vector<int>& places,
                     const std::vector<std::unique_ptr<TBitmap>>& vignels,
                     const ProgressSteps& progress = {});
