#pragma once
// A sheet as it goes onto a page: its grid laid out as always on the nominal page (the paper the
// printer's pixels cover, at its scale), each box of it (a vignel, a dash of a cut guide) then
// placed in the job's pixels by ScaledRect, the one rule for every box, and everything moved by the
// printer offset. The preview, the page image and the device sheet all go through here.

#include <vector>

#include "PrintLayout.h"
#include "SheetExtras.h"

// The geometry with its printable area as the nominal pixels it covers on paper at scale.
SheetGeometry NominalGeometry(const SheetGeometry& geometry, const PrinterScale& scale);

struct PlacedSheet {
  SheetGrid Grid;            // nominal
  std::vector<TRect> Cells;  // one per place of the grid, across then down, placed and moved
  std::vector<TRect> Dashes;  // placed and moved
  TPoint Shift;               // the offset, in the job's pixels
};

// The smallest rectangle holding every cell and dash of placed.
TRect PlacedExtent(const PlacedSheet& placed);

// Places grid and its dashes (both nominal, in the job's pixels) on a page of pageWidth x
// pageHeight by scale, moved by shift. Raises Exception, before anything is drawn, when the shift
// would push any of it off the page (RefuseOffsetOffPage).
PlacedSheet PlaceSheet(SheetGrid grid, const std::vector<TRect>& dashes, const PrinterScale& scale,
                       TPoint shift, int pageWidth, int pageHeight);

// Draws dashes in the cut guides' grey. The canvas keeps its brush for whoever draws next, as the
// printer's canvas lives through every job.
void DrawCutGuides(TCanvas& canvas, const std::vector<TRect>& dashes);

// The sheet at device resolution: the device grid of `across` columns on the nominal page, its cut
// guides when asked for beside the places filled says (one per place), or, when filled is empty,
// beside the places from the extras' start place on, which must be one of the sheet's.
PlacedSheet PlaceDeviceSheet(const SheetGeometry& geometry, int across, const PrintExtras& extras,
                             const std::vector<bool>& filled);
