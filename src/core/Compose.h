#pragma once
// The composition pipeline: from the host's options to a finished vignel and its page preview.

#include "ComposerHost.h"
#include "ComposerState.h"
#include "decoders/DecodeSize.h"

class TPrinter;

// Turns the host's current options into a finished vignel in state.VignelBitmap, shows it at 100
// pixels per inch in the host's MainImage and redraws the page preview.
void ComposeVignel(ComposerState& state, TPrinter& printer, ComposerHost& host);

// Step 3 of the pipeline: new empty vignel, picture loaded, the program's title shown, MainImage
// cleared. With a rule for the least size, the picture may be decoded smaller than its own size;
// SourceWidth and SourceHeight are its own size all the same.
void LoadSourceImage(ComposerState& state, ComposerHost& host, const LeastDecodeSize& least = {});

// The Print Preview action: DrawPreview with the current cell, then PrintReady := 'y'.
void PreviewAction(ComposerState& state, ComposerHost& host);
