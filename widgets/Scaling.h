#pragma once

#include <QRect>

class QImage;
class QWidget;

// Windows are designed for 110 pixels per inch (the modulator panel for 96) and scaled once,
// at creation, to the display.
extern int DesignPixelsPerInch;
extern bool ScalingOn;

// The display's logical pixels per inch; a test may fix it (0 returns to the display's value).
int PixelsPerInch();
void SetPixelsPerInchForTesting(int ppi);

// n * ppi / divisor with 64-bit intermediate, rounded to nearest (halves away from zero).
int MulDiv(int n, int ppi, int divisor);

// Multiplies the window's size and every child's position, size and explicit font size by
// PixelsPerInch() / designPpi; the window keeps its place on the screen.
void ScaleWindow(QWidget* window, int designPpi);

// n unchanged while ScalingOn is off, otherwise MulDiv(n, PPI, 110).
int ScaleValue(int n);

// Resamples a button picture by PPI/110 with a Lanczos-3 filter and reduces it to 8 bits per
// pixel with a palette; unchanged while ScalingOn is off.
void ScaleBitmap(QImage& bitmap);

// The frame moved, and when `resizable` also shrunk, so that it lies wholly on `area`; a frame
// larger than the area that cannot shrink is placed at the area's top left.
QRect FitOnArea(QRect frame, const QRect& area, bool resizable);

// Moves a top-level window (shrinking a resizable one) so that its frame lies wholly on the
// available area of its screen. Before the window manager has framed it, the frame of another
// framed window stands in for its own; once framed, the window is fitted once more.
void KeepOnScreen(QWidget* window);
