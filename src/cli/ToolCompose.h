#pragma once
// The composition as the tool runs it: the window's routines, with their failures told as the
// tool's user needs them (why a file could not be opened, which bitmap is too large or has no
// pixels), where the window keeps the bare messages.

#include <functional>
#include <string>

struct ComposerState;
struct SheetOptions;
class ComposerHost;
class TPrinter;

// Composes the vignel of picture (the host's file) into state: sized by --across, or by --cell.
// Returns the number of vignels across. composeFitted, when given, composes instead (a batch's
// vignel fitted into the first one's frame), with the same failures told.
int ComposeForTheTool(ComposerState& state, TPrinter& printer, ComposerHost& host,
                      const SheetOptions& options, const std::string& picture,
                      const std::function<void()>& composeFitted = {});
