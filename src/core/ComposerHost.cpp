/*
 * Gives the plain host its two images and narrows style numbers to border kinds: 7 becomes
 * bkStamp.
 */
#include "ComposerHost.h"

PlainComposerHost::PlainComposerHost() : mainImage_(450, 450), previewImage_(410, 500) {}

BorderKind BorderKindOf(int style) {
  if (style == bkNone) return bkNone;
  if (style == bkBox) return bkBox;
  return bkStamp;
}
