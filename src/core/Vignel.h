#pragma once
// The composition pipeline, sheet layout, page preview and printing routines.

#include <memory>
#include <string>

#include "graphics/Canvas.h"
#include "ComposerHost.h"
#include "ComposerState.h"
#include "SheetExtras.h"

class TBitmap;
class TImage;
class TPrinter;

// ---- Composition -------------------------------------------------------------------------------

// Turns the host's current options into a finished vignel in state.VignelBitmap, shows it at 100
// pixels per inch in the host's MainImage and redraws the page preview.
void ComposeVignel(ComposerState& state, TPrinter& printer, ComposerHost& host);

// Step 3 of the pipeline: new empty vignel, picture loaded, caption set, MainImage cleared.
void LoadSourceImage(ComposerState& state, ComposerHost& host);

// Replaces bitmap with the picture named by fileName (JPEG, BMP, or the placeholder, told by the name;
// with the host's PictureKindRule::ByContent also PNG, TIFF, WebP or GIF, told by the first bytes,
// and a file of no known kind is refused rather than drawn as the placeholder), then whitens
// it when the host's "Print Blank Vignels" is ticked.
void LoadPicture(ComposerHost& host, const std::string& fileName, std::unique_ptr<TBitmap>& bitmap);

// Every exactly black pixel of bitmap becomes color; the result is written to "a.bmp".
void RecolourBlack(TBitmap& bitmap, TColor color);

// Draws source with a border of the given kind into dest (w x h pixels), lengths from dpi.
void DrawBorder(int kind, TColor color, int dpi, int w, int h, const TBitmap& source, TBitmap& dest);

// ---- Sheet layout and preview ---------------------------------------------------------------------

// Reads the printer's page and resolution and sets the cell and vignel sizes for `across` columns.
void ComputeLayout(ComposerState& state, TPrinter& printer, int across);

// Draws the page preview into preview, for `across` columns.
void DrawPreview(const ComposerState& state, TImage& preview, int across, const TRect& cellRect,
                 int cellWidth, int cellHeight, const TBitmap& vignel);

// The Print Preview action: DrawPreview with the current cell, then PrintReady := 'y'.
void PreviewAction(ComposerState& state, ComposerHost& host);

// ---- Printing ------------------------------------------------------------------------------------

void ReadPrinterInfo(PrinterMetrics& metrics, TPrinter& printer);

// Draws the whole bitmap stretched into r of the open job's page.
void PrintBitmap(TPrinter& printer, const TRect& r, const TBitmap& bitmap);

// Recomposes, then prints the 200-dpi page image (also saved as "$$$.bmp") and, after the message
// "save", the sheet at device resolution. Does nothing unless state.PrintReady is 'y'. The extras add
// cut guides to both jobs and move both by the printer offset; an offset that would push either off
// the printable area raises Exception before the first job starts.
void PrintSheet(ComposerState& state, TPrinter& printer, ComposerHost& host, int across,
                const PrintExtras& extras = {});

// The sheet at device resolution as one print job, each vignel pixel for pixel at its place in the
// grid of `across` columns: the second job of PrintSheet, and the whole print of the command-line tool.
void PrintDeviceSheet(const ComposerState& state, TPrinter& printer, int across,
                      const PrintExtras& extras = {});

// The printer alignment test page, moved by the extras' printer offset (its lines may then leave the
// page in part; they are cut off there).
void PrintTestPage(PrinterMetrics& metrics, TPrinter& printer, const PrintExtras& extras = {});
