#pragma once
// The picture shown until the user has chosen one of their own.

class TBitmap;

// Makes bitmap the 400 x 400 yellow placeholder asking for a picture, in blue Arial.
void DrawPlaceholder(TBitmap& bitmap);
