/*
 * Checks ScaleBitmap by its results: size, format, palette and pixel values. The expected values
 * come from referenceLine, which evaluates the kernel in a different form from the scaler. The
 * fixture switches scaling on, and a test picks its factor through the pixels per inch, where 220
 * doubles a picture and 55 halves it.
 */
#include "widgets/Scaling.h"

#include <QImage>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace {

class ScaleBitmapTest : public ::testing::Test {
protected:
    void SetUp() override { ScalingOn = true; }
    // Both settings are global to the program, so they are put back here, which also happens after
    // a failed assertion.
    void TearDown() override {
        ScalingOn = false;
        SetPixelsPerInchForTesting(0);
    }
};

double sinc(double x) {
    if (x == 0.0) return 1.0;
    return std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
}

// Plain Lanczos-3 reference for one line: target pixel centres mapped onto the source, kernel
// widened by the shrink factor, edge samples repeated, weights summed over a generous range.
std::vector<int> referenceLine(const std::vector<int>& src, int dstSize) {
    const int n = static_cast<int>(src.size());
    const double ratio = static_cast<double>(n) / dstSize;
    const double widen = std::max(1.0, ratio);
    std::vector<int> out;
    for (int j = 0; j < dstSize; ++j) {
        const double centre = (j + 0.5) * ratio - 0.5;
        double sum = 0, weights = 0;
        // The kernel reaches 3 * widen samples to either side, which is 6 when a line is halved;
        // 40 extra positions at both ends cover that amply.
        for (int k = -40; k < n + 40; ++k) {
            const double x = (centre - k) / widen;
            // The second sinc is the window: it falls to 0 at a distance of 3, where the kernel is
            // cut off.
            const double w = std::abs(x) < 3 ? sinc(x) * sinc(x / 3) : 0.0;
            sum += w * src[std::clamp(k, 0, n - 1)];
            weights += w;
        }
        out.push_back(std::clamp(static_cast<int>(std::lround(sum / weights)), 0, 255));
    }
    return out;
}

QImage picture(int w, int h, const std::function<QRgb(int, int)>& colour) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, colour(x, y));
    return img;
}

// A 16-colour picture like the button pictures.
QImage buttonLike() {
    QImage img(20, 20, QImage::Format_Indexed8);
    QList<QRgb> palette;
    for (int i = 0; i < 16; ++i)
        palette.append(qRgb(i * 17, 255 - i * 17, (i * 40) % 256));
    img.setColorTable(palette);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            img.setPixel(x, y, static_cast<uint>((x / 3 + y / 5) % 16));
    return img;
}

TEST_F(ScaleBitmapTest, SizeFollowsPixelsPerInchAndResultHasAPalette) {
    // The sizes follow from 20 * ppi / 110: 17.45, 20, 26.18 and 40, rounded to nearest.
    const struct { int ppi, size; } cases[] = {{96, 17}, {110, 20}, {144, 26}, {220, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ppi);
        SetPixelsPerInchForTesting(c.ppi);
        QImage img = buttonLike();
        ScaleBitmap(img);
        EXPECT_EQ(img.size(), QSize(c.size, c.size));
        EXPECT_EQ(img.format(), QImage::Format_Indexed8);
        EXPECT_LE(img.colorCount(), 256);
        EXPECT_GE(img.colorCount(), 2);
    }
}

TEST_F(ScaleBitmapTest, LeavesThePictureAloneWhileScalingIsOff) {
    ScalingOn = false;
    // At 144 a scaled picture would be 26 pixels wide, so scaling by mistake could not go
    // unnoticed.
    SetPixelsPerInchForTesting(144);
    const QImage original = buttonLike();
    QImage img = original;
    ScaleBitmap(img);
    EXPECT_EQ(img.size(), QSize(20, 20));
    EXPECT_EQ(img.format(), QImage::Format_Indexed8);
    EXPECT_EQ(img, original);
}

TEST_F(ScaleBitmapTest, MatchesLanczosThreeOnSmallLines) {
    // The factors are 2, 1.5 and 0.5. The vertical cases repeat two lines along y, since the two
    // directions run through separate passes.
    const struct {
        const char* name;
        int ppi;
        std::vector<int> line;
        bool vertical;
    } cases[] = {
        {"step, enlarged", 220, {40, 40, 200, 200}, false},
        {"step clipped at black and white", 220, {0, 0, 255, 255}, false},
        {"enlarged by 1.5", 165, {0, 255, 0, 255}, false},
        {"uneven line, shrunk to half", 55, {10, 200, 30, 180, 60, 90, 250, 0}, false},
        {"step, enlarged, vertical", 220, {40, 40, 200, 200}, true},
        {"shrunk to half, vertical", 55, {10, 200, 30, 180, 60, 90, 250, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetPixelsPerInchForTesting(c.ppi);
        const int n = static_cast<int>(c.line.size());
        // Red follows the line, green its inverse, blue stays constant.
        const auto colour = [&](int x, int y) {
            const int v = c.line[c.vertical ? y : x];
            // Red and green move in opposite directions, so an overshoot in one is an undershoot
            // in the other, and swapped channels would show.
            return qRgb(v, 255 - v, 77);
        };
        QImage img = c.vertical ? picture(1, n, colour) : picture(n, 1, colour);
        ScaleBitmap(img);
        const int m = MulDiv(n, c.ppi, 110);
        // The side of one pixel is scaled too: to 2 at 220, from 1.5 to 2 at 165, and from 0.5 to
        // 1 at 55.
        const int across = MulDiv(1, c.ppi, 110);
        // Stops the test on a wrong size, as the loops below read pixels by these dimensions.
        ASSERT_EQ(img.size(), c.vertical ? QSize(across, m) : QSize(m, across));

        std::vector<int> inverse;
        for (int v : c.line)
            inverse.push_back(255 - v);
        const auto red = referenceLine(c.line, m);
        const auto green = referenceLine(inverse, m);
        for (int j = 0; j < m; ++j)
            for (int k = 0; k < across; ++k) {
                const QRgb p = c.vertical ? img.pixel(k, j) : img.pixel(j, k);
                // These pictures have far fewer than 256 colours, so the palette adds no error;
                // the tolerance of 1 is for values that round differently near a half.
                EXPECT_NEAR(qRed(p), red[j], 1) << "pixel " << j;
                EXPECT_NEAR(qGreen(p), green[j], 1) << "pixel " << j;
                EXPECT_EQ(qBlue(p), 77) << "pixel " << j;
            }
    }
}

TEST_F(ScaleBitmapTest, TheStepRingsLikeLanczos) {
    // A windowed sinc overshoots next to an edge; a linear or box filter never does.
    SetPixelsPerInchForTesting(220);
    // Greys of 60 and 180 leave room below and above, so the ringing is not clipped at 0 or 255.
    QImage img =
        picture(8, 1, [](int x, int) { return x < 4 ? qRgb(60, 60, 60) : qRgb(180, 180, 180); });
    ScaleBitmap(img);
    int low = 255, high = 0;
    for (int x = 0; x < img.width(); ++x) {
        low = std::min(low, qRed(img.pixel(x, 0)));
        high = std::max(high, qRed(img.pixel(x, 0)));
    }
    EXPECT_LT(low, 60);
    EXPECT_GT(high, 180);
}

// Exact equality can be asked for because the weights of a target pixel sum to 1 and a box with
// one colour yields just that colour. The sizes run from 10 to 55 pixels, so both shrinking and
// enlarging are covered.
TEST_F(ScaleBitmapTest, ConstantPictureStaysConstant) {
    for (int ppi : {55, 96, 144, 300}) {
        SCOPED_TRACE(ppi);
        SetPixelsPerInchForTesting(ppi);
        QImage img = picture(20, 20, [](int, int) { return qRgb(90, 140, 200); });
        ScaleBitmap(img);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                ASSERT_EQ(img.pixel(x, y), qRgb(90, 140, 200)) << x << "," << y;
    }
}

TEST_F(ScaleBitmapTest, ManyColoursAreReducedToAClosePalette) {
    // 52 x 52 distinct colours after scaling: more than a palette holds.
    SetPixelsPerInchForTesting(144);
    // Red depends on x alone and green on y alone, so a single reference ramp gives the expected
    // values for both.
    QImage img = picture(40, 40, [](int x, int y) { return qRgb(x * 6, y * 6, 100); });
    ScaleBitmap(img);
    ASSERT_EQ(img.size(), QSize(52, 52));
    EXPECT_EQ(img.format(), QImage::Format_Indexed8);
    EXPECT_LE(img.colorCount(), 256);

    std::vector<int> ramp;
    for (int i = 0; i < 40; ++i)
        ramp.push_back(i * 6);
    const auto expected = referenceLine(ramp, 52);
    // The largest error over all pixels and channels, so one badly placed colour is enough to
    // fail.
    int worst = 0;
    for (int y = 0; y < 52; ++y)
        for (int x = 0; x < 52; ++x) {
            const QRgb p = img.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - expected[x]),
                              std::abs(qGreen(p) - expected[y]), std::abs(qBlue(p) - 100)});
        }
    // 256 boxes over a 240 x 240 square of colours leave boxes about 15 to 20
    // wide; their mean lies within half of that.
    EXPECT_LE(worst, 12);
}

TEST_F(ScaleBitmapTest, TransparentSurroundStaysTransparent) {
    SetPixelsPerInchForTesting(144);
    QImage img(20, 20, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    for (int y = 8; y < 12; ++y)
        for (int x = 8; x < 12; ++x)
            img.setPixel(x, y, qRgb(200, 30, 30));
    ScaleBitmap(img);
    // Pixel 0 maps to source position -0.12 and pixel 25 to 19.12. The kernel reaches 3 samples,
    // which ends well short of the block at 8 to 11, so alpha is exactly 0.
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(img.pixel(25, 25)), 0);
    // Pixel 13 maps to (13.5 / 1.3) - 0.5 = 9.88, inside the block. The limits are loose because
    // the block is only four pixels wide and its edges ring.
    const QRgb centre = img.pixel(13, 13);
    EXPECT_GT(qAlpha(centre), 200);
    EXPECT_NEAR(qRed(centre), 200, 40);
    EXPECT_LT(qGreen(centre), 80);
}

} // namespace
