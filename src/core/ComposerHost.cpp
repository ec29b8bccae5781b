#include "ComposerHost.h"

const char* const ApplicationTitle =
    "Vignel Sheet - framed picture sheets, by the Vignel Sheet authors";

PlainComposerHost::PlainComposerHost() : mainImage_(450, 450), previewImage_(410, 500) {}

BorderKind BorderKindOf(int style) {
  if (style == bkNone) return bkNone;
  if (style == bkBox) return bkBox;
  return bkStamp;
}
