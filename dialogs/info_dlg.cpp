/*
 * Shows the program's information box and, after MachKlein, the same dialog as a frameless title
 * picture. Each show event runs FormShow, which stacks the controls from top to bottom, draws the
 * picture and sets the final height, so MachKlein has to be called before the dialog is shown. The
 * web address comes from two texts shared by all dialogs; it is checked both when the label is
 * filled and again when it is opened.
 */
#include "dialogs/info_dlg.h"

#include "i18n/Sprachen.h"
#include "widgets/PictureFile.h"
#include "widgets/Scaling.h"

#include <QDate>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

namespace {

// Both stay empty until SetWebAddresses is called. An empty address fails IsWebAddress, so the
// label is then blank and does not react to clicks.
QString germanPage;
QString otherPage;

// The colour that title mode makes transparent around the picture.
const QColor TransparentKey(123, 157, 169);

// Distances around a control in pixels at 110 PPI; FormShow scales them when it places the
// controls.
struct Margins {
    int left, top, right, bottom;
};
constexpr Margins TitelMargins{15, 8, 15, 15};
constexpr Margins NoticeMargins{15, 8, 15, 3};
constexpr Margins TextMargins{15, 3, 15, 3};
constexpr Margins ButtonMargins{80, 12, 80, 3};

} // namespace

// Accepts http and https with a host name and nothing else, so a local file or a mail address is
// never handed to the desktop. QUrl gives the scheme in lower case, so HTTP passes too.
bool IsWebAddress(const QString& address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    return url.isValid() && (url.scheme() == "http" || url.scheme() == "https") &&
           !url.host().isEmpty();
}

bool OpenWebAddress(const QString& address) {
    if (!IsWebAddress(address)) return false;
    return QDesktopServices::openUrl(QUrl(address.trimmed(), QUrl::StrictMode));
}

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void TLinkLabel::SetLink(bool on) {
    fLink = on;
    // Starts from the parent's palette and not from its own, so that switching the link off also
    // removes the blue.
    QPalette p = parentWidget() ? parentWidget()->palette() : QPalette();
    if (on) p.setColor(QPalette::WindowText, QColor(0, 0, 255));
    setPalette(p);
    if (on)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    setUnderline(false);
}

void TLinkLabel::setUnderline(bool on) {
    QFont f = font();
    f.setUnderline(on);
    setFont(f);
}

void TLinkLabel::enterEvent(QEnterEvent* event) {
    if (fLink) setUnderline(true);
    QLabel::enterEvent(event);
}

void TLinkLabel::leaveEvent(QEvent* event) {
    setUnderline(false);
    QLabel::leaveEvent(event);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    // The click counts on release and only inside the label: pressing, dragging off and letting go
    // does nothing.
    if (fLink && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Click();
    QLabel::mouseReleaseEvent(event);
}

// The density is read once here, and scaled() uses that value for every later layout.
TInfoDlg::TInfoDlg(QWidget* parent) : QDialog(parent), fPpi(PixelsPerInch()) {
    setWindowTitle(QStringLiteral("Info"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    Titel = new QLabel(this);
    Titel->setGeometry(15, 8, 260, 140);

    NoticeLabel = new QLabel(LanguageIndex == 1
                                 ? QStringLiteral("© 2004-<xxx> Zentavo. All rights reserved.")
                                 : QStringLiteral("© 2004-<xxx> Zentavo. Alle Rechte vorbehalten."),
                             this);
    NoticeLabel->setAlignment(Qt::AlignCenter);
    NoticeLabel->setWordWrap(true);
    QFont small = NoticeLabel->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    NoticeLabel->setFont(small);
    NoticeLabel->setGeometry(15, 171, 260, 16);

    L_Adresse = new QLabel(QStringLiteral("Zentavo Messtechnik\n"
                                          "Musterstraße 12\n"
                                          "12345 Beispielstadt\n"
                                          "info@zentavo.example"),
                           this);
    L_Adresse->setAlignment(Qt::AlignCenter);
    L_Adresse->setWordWrap(true);
    L_Adresse->setGeometry(15, 193, 260, 64);

    WebLabel = new TLinkLabel(QString(), this);
    WebLabel->setObjectName("WebLabel");
    WebLabel->setAlignment(Qt::AlignCenter);
    WebLabel->setGeometry(15, 263, 260, 16);
    connect(WebLabel, &TLinkLabel::Click, this, &TInfoDlg::WebLabelClick);

    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    OKBtn->setGeometry(80, 294, 130, 25);
    OKBtn->setDefault(true);
    // Esc rejects the dialog, so the button is the cancel button too.
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);

    setFixedSize(290, 331);
    ScaleWindow(this, 110);
}

void TInfoDlg::showWebAddress() {
    // Asked for at each information show, so an address or a language changed since the last one
    // is picked up.
    const QString address = WebAddress();
    const bool link = IsWebAddress(address);
    WebLabel->setText(link ? QUrl(address.trimmed()).toDisplayString() : QString());
    WebLabel->SetLink(link);
}

int TInfoDlg::scaled(int n) const {
    return MulDiv(n, fPpi, 110);
}

void TInfoDlg::MachKlein(bool BigBitmap) {
    // Changing the flags hides a window that is already visible, one more reason to do this before
    // showing.
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    NoticeLabel->hide();
    L_Adresse->hide();
    WebLabel->hide();
    OKBtn->hide();
    if (BigBitmap) {
        // Only the height matters here, as FormShow sets the width: 556 less the margins of 15 on
        // each side leaves 526 design pixels for the picture.
        Titel->resize(Titel->width(), scaled(280));
        setFixedWidth(scaled(556));
    }
    QPalette p = palette();
    p.setColor(QPalette::Window, TransparentKey);
    setPalette(p);
    // Composited desktops see through the surround; the mask also cuts it away where none runs.
    setAttribute(Qt::WA_TranslucentBackground);
    BisteKlein = true;
}

bool TInfoDlg::LoadTitle(const QString& path) {
    fTitle = ReadPicture(path);
    // Before the first show the picture is only kept, because the label's final size is not known
    // until FormShow has run. The result is false when no picture could be read; the label then
    // shows no image.
    if (isVisible()) renderTitle();
    return !fTitle.isNull();
}

void TInfoDlg::renderTitle() {
    const qreal dpr = devicePixelRatioF();
    // The pixmap has the device's real pixels: a 260 x 140 label at a ratio of 1.5 gets 390 x 210.
    // Setting the ratio lets the painter go on working in the label's own units.
    QPixmap pixmap(Titel->size() * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect area(QPoint(0, 0), Titel->size());
    // The picture is stretched to fill the label, whatever its own proportions.
    if (!fTitle.isNull()) painter.drawImage(area, fTitle);
    if (BisteKlein) {
        // 2 pixels wide from (1, 1) to the far corner: it covers the picture's outer two pixels.
        painter.setPen(QPen(RahmenFarbe, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(1, 1, area.width() - 2, area.height() - 2));
    }
    painter.end();
    Titel->setPixmap(pixmap);
}

void TInfoDlg::FormShow() {
    const int w = width();
    int y = 0;
    int previousBottomMargin = 0;
    // Margins add up and do not overlap. At 110 PPI the picture starts at 8 and is 140 high, so
    // the notice starts at 8 + 140 + 15 + 8 = 171. The calls must follow the order on screen,
    // since y and the last bottom margin carry over from one to the next.
    const auto place = [&](QWidget* control, const Margins& m, int height) {
        y += previousBottomMargin + scaled(m.top);
        const int left = scaled(m.left);
        control->setGeometry(left, y, w - left - scaled(m.right), height);
        y += height;
        previousBottomMargin = scaled(m.bottom);
    };
    // Wrapped text needs more lines in a narrower label, so the height is asked for at the width
    // that place() will give it.
    const auto textHeight = [&](QLabel* label, const Margins& m) {
        return label->heightForWidth(w - scaled(m.left) - scaled(m.right));
    };

    if (!BisteKlein) {
        showWebAddress();
        const QString year = QString::number(QDate::currentDate().year()).rightJustified(4, '0');
        // The placeholder is there only the first time; later shows find nothing to replace and
        // keep the year.
        NoticeLabel->setText(NoticeLabel->text().replace(QStringLiteral("<xxx>"), year));
    }

    place(Titel, TitelMargins, Titel->height());
    place(NoticeLabel, NoticeMargins, textHeight(NoticeLabel, NoticeMargins));
    place(L_Adresse, TextMargins, textHeight(L_Adresse, TextMargins));
    place(WebLabel, TextMargins, textHeight(WebLabel, TextMargins));
    place(OKBtn, ButtonMargins, OKBtn->height());

    renderTitle();
    if (BisteKlein) {
        // The hidden controls were placed as well, and the notice's top edge marks the end of the
        // title window: 171, or 8 + 280 + 15 + 8 = 311 with the big picture, both at 110 PPI.
        setFixedHeight(NoticeLabel->y());
        setMask(Titel->geometry());
    } else {
        setFixedHeight(OKBtn->geometry().bottom() + 1 + scaled(12));
    }

    if (QScreen* s = screen()) {
        // The frame is centred, title bar included, within the area that panels leave free, and
        // only now that the height is final.
        QRect frame = frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TInfoDlg::showEvent(QShowEvent* event) {
    // Runs for every show event. The layout starts again from y = 0 with the same heights, so
    // repeating it gives the same positions.
    FormShow();
    QDialog::showEvent(event);
}

void TInfoDlg::paintEvent(QPaintEvent* event) {
    // In title mode nothing but the picture control is painted; the surround stays see-through.
    if (!BisteKlein) QDialog::paintEvent(event);
}

void TInfoDlg::SetWebAddresses(const QString& german, const QString& other) {
    germanPage = german;
    otherPage = other;
}

QString TInfoDlg::WebAddress() {
    // Index 0 gets the German page; every other language shares the second one.
    return LanguageIndex == 0 ? germanPage : otherPage;
}

void TInfoDlg::WebLabelClick() {
    OpenWebAddress(WebAddress());
}
