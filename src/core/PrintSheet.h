#pragma once
// Printing the sheet of vignels.

struct ComposerState;
class ComposerHost;
class TPrinter;

// Recomposes, then prints the 200-dpi page image (also saved as "$$$.bmp") and, after the message
// "save", the sheet at device resolution. Does nothing unless state.PrintReady is 'y'.
void PrintSheet(ComposerState& state, TPrinter& printer, ComposerHost& host, int across);

// The sheet at device resolution as one print job, each vignel pixel for pixel at its place in the
// grid of `across` columns: the second job of PrintSheet, and the whole print of the command-line tool.
void PrintDeviceSheet(const ComposerState& state, TPrinter& printer, int across);
