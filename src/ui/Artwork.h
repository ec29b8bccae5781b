#pragma once
// The program's own pictures, drawn in code: the logo of the About tab and the window icon.

class QIcon;
class QImage;

// 208 x 208 pixels, 24 bits per pixel: a sheet of four perforated vignels.
QImage MakeLogo();
// The icon's design on a 32-unit grid, scaled to size x size pixels, in full colour: the desktop
// theme's icons are rendered from it, so they cannot drift from the window's.
QImage RenderIcon(int size);
// One 32 x 32 image in the 16 standard colours.
QImage MakeIconImage();
QIcon MakeIcon();
