#pragma once
// The cell and vignel sizes for the current printer.

struct ComposerState;
class TPrinter;

// Reads the printer's page and resolution and sets the cell and vignel sizes for `across` columns.
void ComputeLayout(ComposerState& state, TPrinter& printer, int across);
