/*
 * Paints the button images pixel by pixel. The function at the end picks a drawing routine, which
 * starts from a blank canvas, layers shapes on it and returns the finished image. Order matters:
 * later shapes overwrite earlier ones, so fills come before their outlines and highlights. Pixels
 * hold palette indices, which ties the colour enum to the palette list.
 */
#include "widgets/ButtonPictures.h"

#include <cmath>
#include <numbers>

namespace {

// The classic 16-colour set, with transparency in place of magenta.
enum Colour : uint {
    Clear,
    Black,
    Maroon,
    Green,
    Olive,
    Navy,
    Purple,
    Teal,
    Grey,
    Silver,
    Red,
    Lime,
    Yellow,
    Blue,
    Aqua,
    White
};

// Indexed by Colour, so the order must match the enum: Silver is 9 and entry 9 is (192, 192, 192).
const QList<QRgb> Palette = {
    qRgba(0, 0, 0, 0),   qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),
    qRgb(128, 128, 0),   qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128),
    qRgb(128, 128, 128), qRgb(192, 192, 192), qRgb(255, 0, 0),   qRgb(0, 255, 0),
    qRgb(255, 255, 0),   qRgb(0, 0, 255),     qRgb(0, 255, 255), qRgb(255, 255, 255)};

class Canvas {
public:
    Canvas() : image(20, 20, QImage::Format_Indexed8) {
        image.setColorTable(Palette);
        // A sized QImage starts with undefined pixels. Clear converts to uint, which selects the
        // overload that writes a raw index.
        image.fill(Clear);
    }
    // Drops points outside 0 to 19, so a shape may run past the edge without an invalid setPixel
    // call.
    void dot(int x, int y, Colour c) {
        if (x >= 0 && x < 20 && y >= 0 && y < 20) image.setPixel(x, y, c);
    }
    // Inclusive corners.
    void fill(int x0, int y0, int x1, int y1, Colour c) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                dot(x, y, c);
    }
    void frame(int x0, int y0, int x1, int y1, Colour c) {
        fill(x0, y0, x1, y0, c);
        fill(x0, y1, x1, y1, c);
        fill(x0, y0, x0, y1, c);
        fill(x1, y0, x1, y1, c);
    }
    // A curve through one point per column; a jump is split between the two columns, as a
    // line between the points would be drawn.
    template <typename F> void curve(int x0, int x1, F y, Colour c) {
        int previous = y(x0);
        dot(x0, previous, c);
        for (int x = x0 + 1; x <= x1; ++x) {
            const int now = y(x);
            // Truncated or not, mid lies between the two rows, so both loops end. From 10 to 4,
            // mid is 7: column x - 1 gets 10, 9, 8 and column x gets 7, 6, 5, then 4.
            const int mid = (previous + now) / 2;
            const int step = now > previous ? 1 : -1;
            for (int v = previous; v != mid; v += step)
                dot(x - 1, v, c);
            for (int v = mid; v != now; v += step)
                dot(x, v, c);
            dot(x, now, c);
            previous = now;
        }
    }
    QImage image;
};

QImage disk() {
    Canvas c;
    c.fill(2, 2, 17, 17, Navy);
    c.frame(2, 2, 17, 17, Black);
    // Cuts the corner; the black dot diagonally inside it closes the outline again.
    c.dot(17, 2, Clear);
    c.dot(16, 3, Black);
    c.fill(3, 3, 3, 16, Blue);
    // Metal shutter with its window.
    c.fill(6, 2, 14, 7, Silver);
    c.frame(6, 2, 14, 7, Black);
    c.fill(7, 3, 7, 6, White);
    c.fill(11, 3, 12, 6, Navy);
    // Label.
    c.fill(5, 10, 15, 17, White);
    c.frame(5, 10, 15, 17, Black);
    c.fill(7, 12, 13, 12, Grey);
    c.fill(7, 14, 13, 14, Grey);
    c.fill(6, 17, 14, 17, Silver);
    return c.image;
}

QImage folder() {
    Canvas c;
    // Back of the folder with its tab.
    c.fill(2, 4, 7, 5, Yellow);
    c.frame(2, 4, 7, 5, Olive);
    c.fill(1, 6, 15, 17, Yellow);
    c.frame(1, 6, 15, 17, Olive);
    c.fill(2, 7, 14, 7, White);
    // The opened front flap leans out towards the viewer.
    for (int y = 10; y <= 17; ++y) {
        // Integer division gives 0 at rows 10 to 12 and 3 at row 17, so the flap slides from
        // columns 5-19 to 2-16 at constant width.
        const int shift = (y - 10) * 3 / 7;
        const int left = 5 - shift, right = 19 - shift;
        c.fill(left, y, right, y, y == 10 ? Olive : Yellow);
        c.dot(left, y, Olive);
        c.dot(right, y, Olive);
    }
    c.fill(3, 17, 16, 17, Olive);
    c.fill(6, 11, 17, 11, White);
    // Arrow out of the folder.
    c.fill(13, 2, 15, 2, Green);
    c.fill(16, 1, 16, 5, Green);
    c.fill(17, 2, 17, 4, Green);
    c.dot(18, 3, Green);
    c.fill(11, 3, 12, 6, Green);
    c.fill(13, 3, 15, 3, Green);
    return c.image;
}

QImage modulated() {
    Canvas c;
    // A little screen with an amplitude-modulated burst on it.
    c.fill(1, 2, 18, 17, Black);
    c.frame(0, 1, 19, 18, Grey);
    c.fill(1, 18, 19, 18, Silver);
    c.fill(19, 1, 19, 18, Silver);
    for (int x = 2; x <= 17; x += 2)
        c.dot(x, 10, Teal);
    const auto envelope = [](int x) {
        return 0.2 + 0.8 * std::sin(std::numbers::pi * (x - 1.5) / 17.0);
    };
    c.curve(
        2, 17,
        [&](int x) {
            // The carrier repeats every 4 columns. Rows grow downwards, hence the subtraction: at
            // column 3, v is about 0.42, 6 * v rounds to 3 and the trace is at row 7.
            const double v = envelope(x) * std::sin(2 * std::numbers::pi * (x - 2) / 4.0);
            return 10 - static_cast<int>(std::lround(6.0 * v));
        },
        Lime);
    return c.image;
}

// A slider with its knob: the "adjust" part of the two setup pictures.
void slider(Canvas& c, int knob) {
    c.fill(2, 15, 17, 15, Grey);
    c.fill(2, 16, 17, 16, White);
    for (int x = 3; x <= 16; x += 3)
        c.dot(x, 18, Grey);
    // The knob spans two columns either side of its centre, so centres 4 to 15 keep it within the
    // groove. Drawn last, it hides the groove and ticks beneath.
    c.fill(knob - 1, 12, knob + 1, 18, Silver);
    c.frame(knob - 2, 12, knob + 2, 18, Black);
    c.fill(knob - 1, 13, knob - 1, 17, White);
    c.fill(knob + 1, 13, knob + 1, 17, Grey);
}

QImage frequencySetup() {
    Canvas c;
    const auto sine = [](int x) {
        return 6 -
               static_cast<int>(std::lround(3.5 * std::sin(2 * std::numbers::pi * (x - 2) / 15.0)));
    };
    // The same wave one row lower goes first, so the blue one covers it where they meet and it
    // reads as a shadow.
    c.curve(
        2, 17, [&](int x) { return sine(x) + 1; }, Navy);
    c.curve(2, 17, sine, Blue);
    slider(c, 12);
    return c.image;
}

QImage levelSetup() {
    Canvas c;
    // Bars rising like a level wedge, green through yellow to red, each with a shaded side.
    const struct {
        int top;
        Colour face, side;
    } bars[] = {{8, Lime, Green},
                {7, Lime, Green},
                {5, Yellow, Olive},
                {4, Yellow, Olive},
                {2, Red, Maroon}};
    // Bars are three columns wide and adjoin from column 2 to 16. A smaller top means a taller
    // bar: top 8 fills 2 rows, top 2 fills 8.
    for (int i = 0; i < 5; ++i) {
        const int x = 2 + 3 * i;
        c.fill(x, bars[i].top, x + 1, 9, bars[i].face);
        c.fill(x + 2, bars[i].top, x + 2, 9, bars[i].side);
    }
    c.fill(2, 10, 16, 10, Black);
    slider(c, 7);
    return c.image;
}

} // namespace

QImage ButtonPicture(TButtonPicture which) {
    switch (which) {
    case TButtonPicture::Save:
        return disk();
    case TButtonPicture::Open:
        return folder();
    case TButtonPicture::Modulator:
        return modulated();
    case TButtonPicture::FrequencyLeft:
    case TButtonPicture::FrequencyRight:
        return frequencySetup();
    case TButtonPicture::LevelLeft:
    case TButtonPicture::LevelRight:
        return levelSetup();
    }
    // A value outside the enumerators yields a null image.
    return {};
}
