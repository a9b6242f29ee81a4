/*
 * Scales windows and single values from their design resolution to the display's, and keeps
 * windows on the screen. The scaling functions take the resolution from PixelsPerInch, where a
 * test's override comes first. KeepOnScreen computes a place with FitOnArea; for a window without
 * a frame it also leaves a TFitWhenFramed behind, which calls KeepOnScreen again once the frame
 * exists.
 */
#include "widgets/Scaling.h"

#include <QApplication>
#include <QLayout>
#include <QPointer>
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

// A child that merely inherits its font is skipped: it follows the window's font, which
// ScaleWindow scales with always set.
void scaleFont(QWidget* w, double factor, bool always) {
    if (!always && !w->testAttribute(Qt::WA_SetFont)) return;
    QFont f = w->font();
    // pixelSize() is -1 for a font given in points, which is then scaled by its point size.
    if (f.pixelSize() > 0)
        f.setPixelSize(std::max(1, scaled(f.pixelSize(), factor)));
    else
        f.setPointSizeF(f.pointSizeF() * factor);
    w->setFont(f);
}

// QRect's right() and bottom() are both inclusive, so the differences come out even: a frame 810
// wide at x 100 around a client 800 wide at x 105 gives 909 - 904 = 5 on the right.
QMargins frameMargins(const QWidget* w) {
    const QRect frame = w->frameGeometry(), client = w->geometry();
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
}

bool framed(const QWidget* w) {
    return w->isVisible() && w->frameGeometry() != w->geometry();
}

// The window manager frames a window only after it is shown; then the real frame is fitted.
class TFitWhenFramed : public QObject {
public:
    explicit TFitWhenFramed(QWidget* window) : QObject(window) {
        setObjectName(Name);
        window->installEventFilter(this);
    }
    static constexpr const char* Name = "FitWhenFramed";
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = static_cast<QWidget*>(watched);
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && framed(window)) {
            // The filter goes first, because KeepOnScreen may move or resize the window and so
            // send the very events it waits for. The object is still running here, hence
            // deleteLater().
            window->removeEventFilter(this);
            deleteLater();
            KeepOnScreen(window);
        }
        return false;
    }
};

} // namespace

QRect FitOnArea(QRect frame, const QRect& area, bool resizable) {
    if (resizable) frame.setSize(frame.size().boundedTo(area.size()));
    // Right and bottom come before left and top, so that the top left wins for a frame that is too
    // large. With x 300 and width 1700 on an area from 0 to 1599, moveRight gives x -100 and
    // moveLeft then brings it to 0.
    frame.moveRight(std::min(frame.right(), area.right()));
    frame.moveBottom(std::min(frame.bottom(), area.bottom()));
    frame.moveLeft(std::max(frame.left(), area.left()));
    frame.moveTop(std::max(frame.top(), area.top()));
    return frame;
}

void KeepOnScreen(QWidget* window) {
    QMargins margins;
    if (framed(window)) {
        margins = frameMargins(window);
    } else {
        for (const QWidget* other : QApplication::topLevelWidgets())
            if (other != window && framed(other)) {
                margins = frameMargins(other);
                break;
            }
        // The class has no Q_OBJECT, so it is looked up by name; this keeps repeated calls from
        // stacking up filters.
        if (!window->findChild<QObject*>(TFitWhenFramed::Name, Qt::FindDirectChildrenOnly))
            new TFitWhenFramed(window); // owned by the window
    }
    // Null when the centre lies on no screen, as for a window moved far outside.
    const QScreen* screen = QGuiApplication::screenAt(window->frameGeometry().center());
    if (!screen) screen = window->screen();
    if (!screen) return;
    // A window not yet shown stands where it was moved to: that is its frame's corner.
    const QRect frame(window->pos(), window->size().grownBy(margins));
    const bool resizable = window->minimumSize() != window->maximumSize();
    const QRect fitted = FitOnArea(frame, screen->availableGeometry(), resizable);
    // resize() takes the size without the frame, so the margins come off again; move() takes the
    // frame's corner as it is.
    if (fitted.size() != frame.size()) window->resize(fitted.size().shrunkBy(margins));
    if (fitted.topLeft() != frame.topLeft()) window->move(fitted.topLeft());
}

int PixelsPerInch() {
    if (ppiOverride > 0) return ppiOverride;
    if (auto* screen = QGuiApplication::primaryScreen())
        return static_cast<int>(std::lround(screen->logicalDotsPerInch()));
    return 96;
}

void SetPixelsPerInchForTesting(int ppi) {
    ppiOverride = ppi;
}

// The divisor must not be 0. For 20, 144, 110 the quotient is 2880 / 110 = 26.18, so the result is
// 26.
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
        // A layout places its children itself and would override geometry set here.
        if (parent && !parent->layout()) {
            const QRect g = child->geometry();
            child->setGeometry(scaled(g.x(), factor), scaled(g.y(), factor),
                               scaled(g.width(), factor), scaled(g.height(), factor));
        }
        scaleFont(child, factor, false);
    }
    scaleFont(window, factor, true);

    const QSize size(scaled(window->width(), factor), scaled(window->height(), factor));
    // Equal limits mean a fixed size; resize() alone would be held to the old limits.
    if (window->minimumSize() == window->maximumSize())
        window->setFixedSize(size);
    else
        window->resize(size);
}

int ScaleValue(int n) {
    return ScalingOn ? MulDiv(n, PixelsPerInch(), 110) : n;
}
