/*
 * Fits windows laid out at a design density to the density of the screen. PixelsPerInch gives the
 * target, and ScaleWindow turns it into one factor for the child controls, their fonts and then
 * the window itself. MulDiv and ScaleValue do the same sum for single numbers, ScaleValue only
 * while ScalingOn is set.
 */
#include "common/Scaling.h"

#include <QApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>
#include <cmath>
#include <cstdint>

int DesignPixelsPerInch = 110;
bool ScalingOn = false;

namespace {
int ppiOverride = 0;

int scaled(int v, double factor) {
    return static_cast<int>(std::lround(v * factor));
}

// A font that was not set on the widget itself comes from its parent, so it is skipped here and
// follows the window's font. A font set in points has a pixelSize of -1 and is scaled as a real
// number.
void scaleFont(QWidget* w, double factor, bool always) {
    if (!always && !w->testAttribute(Qt::WA_SetFont)) return;
    QFont f = w->font();
    if (f.pixelSize() > 0)
        f.setPixelSize(std::max(1, scaled(f.pixelSize(), factor)));
    else
        f.setPointSizeF(f.pointSizeF() * factor);
    w->setFont(f);
}
} // namespace

int PixelsPerInch() {
    if (ppiOverride > 0) return ppiOverride;
    if (auto* screen = QGuiApplication::primaryScreen())
        return static_cast<int>(std::lround(screen->logicalDotsPerInch()));
    return 96;
}

void SetPixelsPerInchForTesting(int ppi) {
    ppiOverride = ppi;
}

// The product is taken in 64 bits, since two ints can overflow 32; divisor must not be 0. Halves
// go away from zero: 15 at 144 against 110 is 19.64, so 20, and 5 * 1 / 2 gives 3.
int MulDiv(int n, int ppi, int divisor) {
    const int64_t product = static_cast<int64_t>(n) * ppi;
    const double q = static_cast<double>(product) / divisor;
    return static_cast<int>(std::lround(q));
}

void ScaleWindow(QWidget* window, int designPpi) {
    const int ppi = PixelsPerInch();
    if (ppi == designPpi) return;
    const double factor = static_cast<double>(ppi) / designPpi;

    // Children first: positions of controls placed by hand; fonts set explicitly on them.
    const auto children = window->findChildren<QWidget*>();
    for (QWidget* child : children) {
        // A window owned by this one (a controller, a dialog) has scaled itself already.
        if (child->window() != window) continue;
        QWidget* parent = child->parentWidget();
        if (parent && !parent->layout()) {
            const QRect g = child->geometry();
            child->setGeometry(scaled(g.x(), factor), scaled(g.y(), factor),
                               scaled(g.width(), factor), scaled(g.height(), factor));
        }
        scaleFont(child, factor, false);
    }
    scaleFont(window, factor, true);

    const QSize size(scaled(window->width(), factor), scaled(window->height(), factor));
    // Equal limits mean a fixed size: a plain resize would be held at the old one.
    if (window->minimumSize() == window->maximumSize())
        window->setFixedSize(size);
    else
        window->resize(size);
}

int ScaleValue(int n) {
    return ScalingOn ? MulDiv(n, PixelsPerInch(), 110) : n;
}
