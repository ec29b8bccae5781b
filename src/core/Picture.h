#pragma once
// The source picture: loaded from its file, and recoloured when the user asks for it.

#include <cstdint>
#include <memory>
#include <string>

#include "decoders/DecodeSize.h"
#include "graphics/Color.h"

class ComposerHost;
class TBitmap;

// Replaces bitmap with the picture named by fileName (JPEG, BMP, or the placeholder, told by the
// name; with the host's PictureKindRule::ByContent also PNG, TIFF, WebP or GIF, told by the first
// bytes, and a file of no known kind is refused rather than drawn as the placeholder), then whitens
// it when the host's "Print Blank Vignels" is ticked. With a rule for the least size, a JPEG may
// come out smaller than its own size, down to that least size. Returns the picture's own upright
// size.
DecodeSize LoadPicture(ComposerHost& host, const std::string& fileName,
                       std::unique_ptr<TBitmap>& bitmap, const LeastDecodeSize& least = {});

// The least decoded size of a width x height picture (its own upright size) that is drawn whole at
// drawnWidth x drawnHeight: twice that each way, so that the resample to its place still averages
// every place pixel over several decoded ones, and never more than the picture's own size.
DecodeSize LeastForDrawnSize(int width, int height, std::int64_t drawnWidth,
                             std::int64_t drawnHeight);

// Every exactly black pixel of bitmap becomes color.
void RecolourBlack(TBitmap& bitmap, TColor color);
