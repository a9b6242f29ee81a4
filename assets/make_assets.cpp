// Draws the pictures of the output folder: the background panels and the title picture.
// Usage: make_assets <output folder>. Runs headless (offscreen platform); the output is the same
// on every run because the brushing noise comes from fixed seeds.

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

namespace {

// The front panel's design size; the backgrounds are drawn at twice that for sharp screens.
constexpr int PanelWidth = 773;
constexpr int PanelHeight = 314;

struct PanelLook {
    const char* file;
    int scale;
    QColor base;
    double streak;   // strength of the brushing streaks
    double grain;    // fine per-pixel grain
    bool brushed;    // false: powder-coated, no direction
    int grooveDark;  // alpha of the shadow side of an engraved line
    int grooveLight; // alpha of the lit side
    unsigned seed;
};

// Box blur along a row, in place, `radius` on each side, edges repeated.
void blurRow(std::vector<float>& row, int radius) {
    const int n = static_cast<int>(row.size());
    std::vector<float> out(n);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += row[std::clamp(i, 0, n - 1)];
    for (int i = 0; i < n; ++i) {
        out[i] = static_cast<float>(sum / (2 * radius + 1));
        sum += row[std::clamp(i + radius + 1, 0, n - 1)] - row[std::clamp(i - radius, 0, n - 1)];
    }
    row.swap(out);
}

QImage metalSurface(const PanelLook& look) {
    const int w = PanelWidth * look.scale, h = PanelHeight * look.scale;
    std::mt19937 rng(look.seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);

    // Each row: long horizontal streaks from heavily blurred noise, plus a row-wide tone.
    std::vector<float> rowTone(h);
    for (float& t : rowTone)
        t = uniform(rng);
    blurRow(rowTone, look.scale);

    QImage img(w, h, QImage::Format_RGB32);
    std::vector<float> row(w);
    for (int y = 0; y < h; ++y) {
        for (float& v : row)
            v = uniform(rng);
        if (look.brushed) {
            blurRow(row, 30 * look.scale);
            blurRow(row, 12 * look.scale);
        }
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        // A soft sheen across the face: a little lighter above the middle.
        const double fy = static_cast<double>(y) / h;
        const double sheen = 0.035 * std::cos((fy - 0.35) * std::numbers::pi) - 0.01;
        for (int x = 0; x < w; ++x) {
            const double fx = static_cast<double>(x) / w;
            const double sideFall = -0.02 * std::pow(std::abs(fx - 0.5) * 2, 2);
            double v = 1.0 + sheen + sideFall;
            v += look.streak * (look.brushed ? row[x] * 9.0 + rowTone[y] * 0.6 : 0.0);
            v += look.grain * uniform(rng);
            const auto channel = [&](int c) {
                return std::clamp(static_cast<int>(std::lround(c * v)), 0, 255);
            };
            line[x] = qRgb(channel(look.base.red()), channel(look.base.green()),
                           channel(look.base.blue()));
        }
    }
    return img;
}

// An engraved outline: a shadow line above and left, a lit line below and right.
void engrave(QPainter& p, const QRectF& r, double radius, const PanelLook& look) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, look.grooveLight), 1.0));
    p.drawRoundedRect(r.translated(0.8, 0.8), radius, radius);
    p.setPen(QPen(QColor(0, 0, 0, look.grooveDark), 1.0));
    p.drawRoundedRect(r, radius, radius);
}

// A recessed field: slightly darker inside, engraved rim.
void field(QPainter& p, const QRectF& r, const PanelLook& look) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 10));
    p.drawRoundedRect(r, 4, 4);
    QLinearGradient shade(r.topLeft(), r.topLeft() + QPointF(0, 6));
    shade.setColorAt(0, QColor(0, 0, 0, 18));
    shade.setColorAt(1, QColor(0, 0, 0, 0));
    p.setBrush(shade);
    p.drawRoundedRect(r, 4, 4);
    engrave(p, r, 4, look);
}

void screw(QPainter& p, QPointF c, double angle) {
    const double r = 5.2;
    // Countersink shadow, then the head.
    QRadialGradient sink(c + QPointF(0.6, 0.8), r + 1.6);
    sink.setColorAt(0.7, QColor(0, 0, 0, 90));
    sink.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(sink);
    p.drawEllipse(c + QPointF(0.6, 0.8), r + 1.6, r + 1.6);

    QRadialGradient head(c + QPointF(-1.8, -2.0), r * 1.6);
    head.setColorAt(0.0, QColor(250, 250, 250));
    head.setColorAt(0.45, QColor(190, 192, 196));
    head.setColorAt(1.0, QColor(105, 108, 114));
    p.setBrush(head);
    p.setPen(QPen(QColor(70, 72, 76), 0.6));
    p.drawEllipse(c, r, r);

    // Cross slot, turned a little differently on every screw.
    p.save();
    p.translate(c);
    p.rotate(angle);
    for (int i = 0; i < 2; ++i) {
        p.setPen(QPen(QColor(255, 255, 255, 150), 1.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(-3.3 + 0.5, 0.5), QPointF(3.3 + 0.5, 0.5));
        p.setPen(QPen(QColor(40, 40, 44), 1.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(-3.3, 0), QPointF(3.3, 0));
        p.rotate(90);
    }
    p.restore();
}

QImage panel(const PanelLook& look) {
    QImage img = metalSurface(look);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(look.scale, look.scale);

    // The bands between the rules at y 17, 76, 186 and 294 (drawn by the program), split into
    // the sections of a channel: frequency, attenuator, level.
    field(p, QRectF(13.5, 23.5, 746, 49), look);
    for (double top : {82.5, 192.5}) {
        const double height = 100;
        field(p, QRectF(13.5, top, 326, height), look);
        field(p, QRectF(343.5, top, 234, height), look);
        field(p, QRectF(581.5, top, 178, height), look);
    }

    // Bevel of the face: lit from the top left.
    p.setBrush(Qt::NoBrush);
    const QRectF face(0.5, 0.5, PanelWidth - 1, PanelHeight - 1);
    for (int i = 0; i < 3; ++i) {
        const QRectF r = face.adjusted(i, i, -i, -i);
        const int a = 150 - i * 45;
        p.setPen(QPen(QColor(255, 255, 255, a), 1));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(QPen(QColor(0, 0, 0, a * 2 / 3), 1));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    }

    screw(p, {8.5, 8.5}, 12);
    screw(p, {PanelWidth - 8.5, 8.5}, 57);
    screw(p, {8.5, PanelHeight - 8.5}, 33);
    screw(p, {PanelWidth - 8.5, PanelHeight - 8.5}, 78);
    return img;
}

QPainterPath tracePath(const std::function<double(double)>& f, double x0, double x1, double mid,
                       double amplitude) {
    QPainterPath path;
    const int steps = 400;
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        const QPointF pt(x0 + t * (x1 - x0), mid - amplitude * f(t));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    return path;
}

// A trace with the glow of a phosphor screen.
void glowTrace(QPainter& p, const QPainterPath& path, QColor colour) {
    p.setBrush(Qt::NoBrush);
    for (const auto& [width, alpha] : {std::pair{6.0, 25}, {3.6, 50}, {2.0, 120}}) {
        QColor c = colour;
        c.setAlpha(alpha);
        p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
    }
    p.setPen(QPen(colour.lighter(150), 0.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

QImage title() {
    // 260 x 140 design, drawn at twice the size.
    constexpr int Scale = 2;
    QImage img(260 * Scale, 140 * Scale, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(Scale, Scale);

    QLinearGradient sky(0, 0, 0, 140);
    sky.setColorAt(0.0, QColor(30, 44, 66));
    sky.setColorAt(0.5, QColor(14, 22, 36));
    sky.setColorAt(1.0, QColor(6, 10, 18));
    p.fillRect(QRectF(0, 0, 260, 140), sky);
    QRadialGradient glow(QPointF(130, 100), 140);
    glow.setColorAt(0.0, QColor(40, 110, 90, 60));
    glow.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.fillRect(QRectF(0, 0, 260, 140), glow);

    // Screen with graticule in the lower part.
    const QRectF screen(14, 72, 232, 56);
    p.setPen(QPen(QColor(90, 140, 130, 70), 0.5));
    for (int i = 0; i <= 10; ++i) {
        const double x = screen.left() + screen.width() * i / 10;
        p.drawLine(QPointF(x, screen.top()), QPointF(x, screen.bottom()));
    }
    for (int i = 0; i <= 4; ++i) {
        const double y = screen.top() + screen.height() * i / 4;
        p.drawLine(QPointF(screen.left(), y), QPointF(screen.right(), y));
    }
    p.setPen(QPen(QColor(120, 180, 165, 110), 0.7));
    p.drawLine(QPointF(screen.left(), screen.center().y()),
               QPointF(screen.right(), screen.center().y()));
    p.drawLine(QPointF(screen.center().x(), screen.top()),
               QPointF(screen.center().x(), screen.bottom()));

    const double mid = screen.center().y();
    const auto sine = [](double t) { return std::sin(t * 2 * std::numbers::pi * 2.5); };
    const auto square = [](double t) {
        // Soft corners as a real square wave shows them.
        return std::tanh(18.0 * std::sin(t * 2 * std::numbers::pi * 2.5 - 0.9)) * 0.62;
    };
    glowTrace(p, tracePath(square, screen.left() + 2, screen.right() - 2, mid, 20),
              QColor(255, 176, 40));
    glowTrace(p, tracePath(sine, screen.left() + 2, screen.right() - 2, mid, 22),
              QColor(70, 255, 140));

    // Product name, silver lettering with a shadow.
    QFont name(QStringLiteral("DejaVu Sans"));
    name.setPixelSize(34);
    name.setWeight(QFont::Bold);
    name.setLetterSpacing(QFont::PercentageSpacing, 96);
    QPainterPath text;
    text.addText(QPointF(14, 42), name, QStringLiteral("Zentavo"));
    QFont version = name;
    version.setPixelSize(30);
    version.setWeight(QFont::DemiBold);
    QPainterPath number;
    number.addText(QPointF(text.boundingRect().right() + 8, 42), version, QStringLiteral("2.0"));

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 150));
    p.drawPath(text.translated(1.2, 1.6));
    p.drawPath(number.translated(1.2, 1.6));
    QLinearGradient silver(0, 14, 0, 44);
    silver.setColorAt(0.0, QColor(255, 255, 255));
    silver.setColorAt(0.5, QColor(200, 208, 218));
    silver.setColorAt(0.56, QColor(160, 170, 184));
    silver.setColorAt(1.0, QColor(232, 238, 246));
    p.setBrush(silver);
    p.drawPath(text);
    QLinearGradient amber(0, 16, 0, 44);
    amber.setColorAt(0.0, QColor(255, 220, 120));
    amber.setColorAt(1.0, QColor(240, 150, 30));
    p.setBrush(amber);
    p.drawPath(number);

    QFont sub(QStringLiteral("DejaVu Sans"));
    sub.setPixelSize(11);
    sub.setWeight(QFont::DemiBold);
    sub.setLetterSpacing(QFont::AbsoluteSpacing, 1.3);
    p.setFont(sub);
    p.setPen(QColor(160, 200, 225));
    // The same picture serves both languages: figures and signs only.
    p.drawText(QPointF(16, 60), QStringLiteral("L · R   1 Hz – 20 kHz"));

    // Thin rule between lettering and screen.
    QLinearGradient rule(14, 0, 246, 0);
    rule.setColorAt(0.0, QColor(160, 200, 225, 200));
    rule.setColorAt(1.0, QColor(160, 200, 225, 0));
    p.setPen(QPen(QBrush(rule), 0.7));
    p.drawLine(QPointF(14, 65), QPointF(246, 65));
    return img;
}

bool save(const QImage& img, const QString& path, const char* format, int quality = -1) {
    if (img.save(path, format, quality)) return true;
    std::fprintf(stderr, "make_assets: cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_assets <output folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral("Backgrounds"))) return 1;

    const PanelLook looks[] = {
        {"Silver panel.jpg", 2, QColor(206, 209, 213), 0.014, 0.012, true, 60, 170, 1},
        {"Anthracite panel.jpg", 2, QColor(62, 65, 70), 0.022, 0.020, true, 140, 40, 2},
        {"Blue-grey panel.jpg", 2, QColor(158, 172, 186), 0.011, 0.012, true, 70, 140, 3},
        {"Sand panel.bmp", 1, QColor(216, 204, 174), 0.0, 0.035, false, 70, 150, 4},
    };
    bool ok = true;
    for (const PanelLook& look : looks) {
        const QString name = QString::fromUtf8(look.file);
        const bool jpeg = name.endsWith(QStringLiteral(".jpg"));
        ok &= save(panel(look), out.filePath(QStringLiteral("Backgrounds/") + name),
                   jpeg ? "JPEG" : "BMP", jpeg ? 92 : -1);
    }
    ok &= save(title(), out.filePath(QStringLiteral("TITEL.BMP")), "BMP");
    return ok ? 0 : 1;
}
