#pragma once
// The places of a sheet, counted from 1 at the top left, across then down: a sheet may start at a
// later place (a label sheet whose first labels are used), and the places before it stay empty,
// with no vignel, no frame and no cut guide.

#include <vector>

#include "graphics/Canvas.h"

struct SheetGrid;

// How many vignels the grid holds.
int PlaceCount(const SheetGrid& grid);

// Whether the place in row and column (from 0) gets a vignel on a sheet that starts at startPlace.
bool PlaceIsFilled(const SheetGrid& grid, int row, int column, int startPlace);

// Raises Exception when startPlace is not one of the grid's places ("The sheet has 24 places; it
// cannot start at place 25").
void RefuseStartPastSheet(const SheetGrid& grid, int startPlace);

// The dashes of dashes that border a filled place: a dash is kept when it lies within one gap of a
// vignel that is printed. With startPlace 1 every dash is kept.
std::vector<TRect> DashesBesideFilledPlaces(const SheetGrid& grid, std::vector<TRect> dashes,
                                            int startPlace);

// The dashes of dashes that border a place whose entry in filled (one per place, across then down)
// is true; with every place filled, all of them.
std::vector<TRect> DashesBesidePlaces(const SheetGrid& grid, std::vector<TRect> dashes,
                                      const std::vector<bool>& filled);
