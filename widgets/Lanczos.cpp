/*
 * Resizes a picture to the display's resolution and reduces it to an 8-bit image with a palette.
 * ScaleBitmap converts to premultiplied pixels, resample filters along x and then y with the
 * weights from filterTaps, and the result returns to plain ARGB before toIndexed picks at most 256
 * colours. The palette is thus averaged from unpremultiplied colours. Both resample and toIndexed
 * read scan lines as QRgb and so need 32-bit input.
 */
#include "widgets/Scaling.h"

#include <QColor>
#include <QImage>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

constexpr double LobeCount = 3.0;

// The value at 0 is the limit of the formula, which would divide zero by zero there. At 0.5 it
// gives 3 * 1 * 0.5 / 2.47 = 0.61, at 1.5 about -0.14.
double lanczos(double x) {
    if (x == 0.0) return 1.0;
    if (std::abs(x) >= LobeCount) return 0.0;
    const double px = std::numbers::pi * x;
    return LobeCount * std::sin(px) * std::sin(px / LobeCount) / (px * px);
}

struct Tap {
    int index;
    double weight;
};

// For every target sample the source samples it reads and their normalised weights. When
// shrinking, the kernel is stretched by the inverse scale so that it also low-passes.
std::vector<std::vector<Tap>> filterTaps(int srcSize, int dstSize) {
    const double scale = static_cast<double>(dstSize) / srcSize;
    const double stretch = scale < 1.0 ? 1.0 / scale : 1.0;
    // Shrinking 8 samples to 4 gives scale 0.5, stretch 2 and a reach of 6 source samples to
    // either side; when enlarging, the reach stays 3.
    const double support = LobeCount * stretch;
    std::vector<std::vector<Tap>> taps(dstSize);
    for (int d = 0; d < dstSize; ++d) {
        // Sample centres lie at half positions, which keeps both ends symmetrical: from 4 to 8
        // samples, d = 0 lands at -0.25 and d = 7 at 3.25.
        const double center = (d + 0.5) / scale - 0.5;
        const int first = static_cast<int>(std::floor(center - support));
        const int last = static_cast<int>(std::ceil(center + support));
        double sum = 0.0;
        for (int s = first; s <= last; ++s) {
            const double w = lanczos((center - s) / stretch);
            if (w == 0.0) continue;
            // Positions beyond the line repeat its edge sample, so several taps may carry the same
            // index; their weights simply add up.
            taps[d].push_back({std::clamp(s, 0, srcSize - 1), w});
            sum += w;
        }
        // The sampled kernel does not sum to exactly 1; without this division a flat area would
        // change its brightness.
        for (Tap& t : taps[d])
            t.weight /= sum;
    }
    return taps;
}

using Pixel = std::array<double, 4>; // premultiplied b, g, r, a

// Resamples premultiplied ARGB32 first along x into a floating buffer, then along y.
QImage resample(const QImage& src, int width, int height) {
    const int sw = src.width(), sh = src.height();
    const auto xTaps = filterTaps(sw, width);
    const auto yTaps = filterTaps(sh, height);

    // Neither rounded nor clamped, so that the second pass works on the true overshoot of the
    // first.
    std::vector<Pixel> rows(static_cast<size_t>(width) * sh, Pixel{});
    for (int y = 0; y < sh; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            Pixel& p = rows[static_cast<size_t>(y) * width + x];
            for (const Tap& t : xTaps[x]) {
                const QRgb c = line[t.index];
                p[0] += qBlue(c) * t.weight;
                p[1] += qGreen(c) * t.weight;
                p[2] += qRed(c) * t.weight;
                p[3] += qAlpha(c) * t.weight;
            }
        }
    }

    QImage dst(width, height, QImage::Format_ARGB32_Premultiplied);
    const auto toByte = [](double v, int high) {
        return std::clamp(static_cast<int>(std::lround(v)), 0, high);
    };
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(dst.scanLine(y));
        for (int x = 0; x < width; ++x) {
            Pixel p{};
            for (const Tap& t : yTaps[y]) {
                const Pixel& q = rows[static_cast<size_t>(t.index) * width + x];
                for (int c = 0; c < 4; ++c)
                    p[c] += q[c] * t.weight;
            }
            // The negative lobes may overshoot; premultiplied colour may not exceed alpha.
            const int a = toByte(p[3], 255);
            // Pixel is ordered b, g, r, a while qRgba takes r, g, b, a, hence the indices 2, 1, 0.
            line[x] = qRgba(toByte(p[2], a), toByte(p[1], a), toByte(p[0], a), a);
        }
    }
    return dst;
}

struct Box {
    std::vector<std::pair<QRgb, int>> colours; // distinct colour and its pixel count
    int widestChannel = 0;
    int range = 0;
};

// Numbers r, g, b, a as 0 to 3, unlike Pixel, which starts with blue. The measuring, sorting and
// averaging of boxes all depend on this order.
int channel(QRgb c, int i) {
    switch (i) {
    case 0:
        return qRed(c);
    case 1:
        return qGreen(c);
    case 2:
        return qBlue(c);
    default:
        return qAlpha(c);
    }
}

// Must run again whenever the colours of a box change, as the choice of the next split rests on
// range. On a tie the earlier channel wins; a box of one colour gets range 0.
void measure(Box& box) {
    box.range = 0;
    for (int i = 0; i < 4; ++i) {
        int lo = 255, hi = 0;
        for (const auto& [c, n] : box.colours) {
            lo = std::min(lo, channel(c, i));
            hi = std::max(hi, channel(c, i));
        }
        if (hi - lo > box.range) {
            box.range = hi - lo;
            box.widestChannel = i;
        }
    }
}

// Median cut over the distinct colours: a picture of up to 256 colours keeps them exactly.
QImage toIndexed(const QImage& argb) {
    std::vector<QRgb> pixels;
    pixels.reserve(static_cast<size_t>(argb.width()) * argb.height());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        pixels.insert(pixels.end(), line, line + argb.width());
    }
    // Sorting brings equal colours together for counting; pixels itself keeps the picture order
    // for the last pass.
    std::vector<QRgb> sorted = pixels;
    std::sort(sorted.begin(), sorted.end());

    std::vector<Box> boxes(1);
    for (size_t i = 0; i < sorted.size();) {
        size_t j = i;
        while (j < sorted.size() && sorted[j] == sorted[i])
            ++j;
        boxes[0].colours.emplace_back(sorted[i], static_cast<int>(j - i));
        i = j;
    }
    measure(boxes[0]);

    while (boxes.size() < 256) {
        auto widest = std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
            return a.range < b.range;
        });
        // Distinct colours differ in at least one channel, so range 0 in the widest box means that
        // each box is down to a single colour.
        if (widest->range == 0) break;
        // The push_back below may reallocate and end this reference, so the upper half is built
        // apart and added last.
        Box& box = *widest;
        const int ch = box.widestChannel;
        std::sort(box.colours.begin(), box.colours.end(), [ch](const auto& a, const auto& b) {
            return channel(a.first, ch) < channel(b.first, ch);
        });
        // Split where half of the pixels lie on each side, never leaving a side empty.
        int total = 0;
        for (const auto& e : box.colours)
            total += e.second;
        // Counts 5, 1, 2 (total 8) stop at cut 1, since 5 * 2 >= 8. Counts 1, 1, 6 advance to cut
        // 2 and stop there to leave the upper side one colour. The range above 0 guarantees the
        // two colours needed here.
        size_t cut = 1;
        for (int seen = box.colours[0].second; cut + 1 < box.colours.size() && seen * 2 < total;
             ++cut)
            seen += box.colours[cut].second;
        Box upper;
        upper.colours.assign(box.colours.begin() + static_cast<std::ptrdiff_t>(cut),
                             box.colours.end());
        box.colours.resize(cut);
        measure(box);
        measure(upper);
        boxes.push_back(std::move(upper));
    }

    QList<QRgb> palette;
    std::vector<std::pair<QRgb, int>> lookup; // colour -> palette index
    for (const Box& box : boxes) {
        double sum[4] = {};
        double count = 0;
        for (const auto& [c, n] : box.colours)
            for (int i = 0; i < 4; ++i)
                sum[i] += channel(c, i) * static_cast<double>(n);
        for (const auto& e : box.colours)
            count += e.second;
        // Weighted by pixel count: red 10 on three pixels and 20 on one give 50 / 4 = 12.5,
        // rounded to 13. A box of one colour returns it exactly.
        const auto mean = [&](int i) { return static_cast<int>(std::lround(sum[i] / count)); };
        // Has to precede the append: the current size is the index that this box's mean is about
        // to get.
        for (const auto& e : box.colours)
            lookup.emplace_back(e.first, static_cast<int>(palette.size()));
        palette.append(qRgba(mean(0), mean(1), mean(2), mean(3)));
    }
    std::sort(lookup.begin(), lookup.end());

    QImage indexed(argb.size(), QImage::Format_Indexed8);
    indexed.setColorTable(palette);
    for (int y = 0; y < argb.height(); ++y) {
        uchar* line = indexed.scanLine(y);
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb c = pixels[static_cast<size_t>(y) * argb.width() + x];
            // Indices start at 0, so (c, 0) sorts no later than the entry of c. The boxes together
            // hold every pixel colour once, so that entry exists.
            const auto it = std::lower_bound(lookup.begin(), lookup.end(), std::make_pair(c, 0));
            line[x] = static_cast<uchar>(it->second);
        }
    }
    return indexed;
}

} // namespace

// At 110 pixels per inch the size stays the same, but the picture still passes through the filter
// and comes out as Format_Indexed8.
void ScaleBitmap(QImage& bitmap) {
    if (!ScalingOn || bitmap.isNull()) return;
    const int ppi = PixelsPerInch();
    // A side of one pixel at 50 pixels per inch would round from 0.45 to 0 and leave no image.
    const int width = std::max(1, MulDiv(bitmap.width(), ppi, 110));
    const int height = std::max(1, MulDiv(bitmap.height(), ppi, 110));
    // With premultiplied pixels a fully transparent neighbour adds no colour of its own to the
    // blend.
    const QImage src = bitmap.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage scaled = resample(src, width, height).convertToFormat(QImage::Format_ARGB32);
    bitmap = toIndexed(scaled);
}
