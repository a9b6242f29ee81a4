/*
 * Drives real TInfoDlg windows in both modes and checks their texts, geometry, pixels and clicks.
 * The fixture pins the density and writes a small BMP; a test then builds a dialog, may switch it
 * to title mode, loads the picture and shows it before looking, because the layout and final texts
 * come with the show. Link tests put a recorder in place of the desktop's URL handlers, so a click
 * becomes a list entry instead of a browser window. LanguageIndex, the web addresses and the
 * handlers outlive a dialog, so tests that change them put them back at their end.
 */
#include "dialogs/info_dlg.h"
#include "i18n/Sprachen.h"
#include "testing/TestSupport.h"
#include "testing/UrlRecorder.h"
#include "widgets/Scaling.h"

#include <QDate>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

namespace {

class InfoDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // folder or a saved picture.
        ASSERT_TRUE(dir.isValid());
        // 110 is the density of the design, so the scaled sizes equal the plain numbers in the
        // tests: a margin of 15 is 15 pixels.
        SetPixelsPerInchForTesting(110);
        // A dark picture, so a white frame stands out.
        QImage title(260, 140, QImage::Format_RGB32);
        title.fill(QColor(20, 40, 90));
        titlePath = dir.filePath("TITEL.BMP");
        ASSERT_TRUE(title.save(titlePath, "BMP"));
    }
    void TearDown() override { SetPixelsPerInchForTesting(0); }

    // Each test gets a new fixture and so a folder of its own, removed with its contents when the
    // fixture is destroyed.
    QTemporaryDir dir;
    QString titlePath;
};

// Compares the three colour channels and leaves alpha out, so it works whatever alpha the grabbed
// image carries.
bool IsWhite(QRgb c) {
    return qRed(c) == 255 && qGreen(c) == 255 && qBlue(c) == 255;
}

TEST_F(InfoDlgTest, NoticeLineShowsTheCurrentYear) {
    TInfoDlg dlg;
    // The constructor leaves the placeholder in the text; showing the window puts the year in its
    // place.
    EXPECT_TRUE(dlg.NoticeLabel->text().contains("<xxx>"));
    dlg.LoadTitle(titlePath);
    dlg.show();
    const QString year = QString::number(QDate::currentDate().year());
    EXPECT_TRUE(dlg.NoticeLabel->text().contains(year)) << dlg.NoticeLabel->text().toStdString();
    EXPECT_FALSE(dlg.NoticeLabel->text().contains("<xxx>"));
    EXPECT_FALSE(dlg.BisteKlein);
    EXPECT_EQ(dlg.RahmenFarbe, QColor(Qt::white));
}

// English has a notice of its own; French keeps the German windows' texts.
TEST_F(InfoDlgTest, NoticeLineInTheLanguageOfTheWindows) {
    const QString year = QString::number(QDate::currentDate().year());
    const char* const notices[] = {"© 2004-%1 Zentavo. Alle Rechte vorbehalten.",
                                   "© 2004-%1 Zentavo. All rights reserved.",
                                   "© 2004-%1 Zentavo. Alle Rechte vorbehalten."};
    // The language number is also the index into notices, so both lists must keep the same order.
    for (uint8_t language : {0, 1, 2}) {
        LanguageIndex = language;
        TInfoDlg dlg;
        dlg.show();
        EXPECT_EQ(dlg.NoticeLabel->text(), QString::fromUtf8(notices[language]).arg(year))
            << int(language);
    }
    LanguageIndex = 0;
}

TEST_F(InfoDlgTest, NormalLayoutFollowsTheMarginsAtEveryDensity) {
    for (int ppi : {110, 96, 144}) {
        SCOPED_TRACE(ppi);
        SetPixelsPerInchForTesting(ppi);
        // Scales one design number. At 96 PPI s(290) is 253 and s(15) is 13, so the picture is 253
        // - 2 * 13 = 227 wide. Margins are scaled one by one and then added or subtracted, as the
        // expectations below do, since scaling a sum can round differently.
        const auto s = [ppi](int n) { return MulDiv(n, ppi, 110); };
        TInfoDlg dlg;
        dlg.LoadTitle(titlePath);
        dlg.show();
        EXPECT_EQ(dlg.width(), s(290));
        EXPECT_EQ(dlg.Titel->geometry(), QRect(s(15), s(8), s(290) - 2 * s(15), s(140)));
        const auto top = [](QWidget* w) { return w->geometry().top(); };
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. At 110 PPI the
        // picture starts at 8 and is 140 high: bottom() gives 147, the edge is 148, and the notice
        // starts at 148 + 15 + 8 = 171.
        const auto bottom = [](QWidget* w) { return w->geometry().bottom() + 1; };
        EXPECT_EQ(top(dlg.NoticeLabel), bottom(dlg.Titel) + s(15) + s(8));
        EXPECT_EQ(top(dlg.L_Adresse), bottom(dlg.NoticeLabel) + s(3) + s(3));
        EXPECT_EQ(top(dlg.WebLabel), bottom(dlg.L_Adresse) + s(3) + s(3));
        EXPECT_EQ(top(dlg.OKBtn), bottom(dlg.WebLabel) + s(3) + s(12));
        EXPECT_EQ(dlg.OKBtn->x(), s(80));
        EXPECT_EQ(dlg.OKBtn->width(), s(290) - 2 * s(80));
        EXPECT_EQ(dlg.height(), bottom(dlg.OKBtn) + s(12));
        // Every line of the contact block fits.
        EXPECT_GE(dlg.L_Adresse->height(), 4 * dlg.L_Adresse->fontMetrics().height());
        for (QWidget* w :
             {static_cast<QWidget*>(dlg.NoticeLabel), static_cast<QWidget*>(dlg.L_Adresse),
              static_cast<QWidget*>(dlg.WebLabel), static_cast<QWidget*>(dlg.OKBtn)})
            EXPECT_TRUE(w->isVisible());
    }
}

TEST_F(InfoDlgTest, TitleModeShowsOnlyTheFramedPicture) {
    TInfoDlg dlg;
    dlg.MachKlein(false);
    dlg.LoadTitle(titlePath);
    dlg.show();
    EXPECT_TRUE(dlg.BisteKlein);
    EXPECT_TRUE(dlg.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(dlg.NoticeLabel->isVisible());
    EXPECT_FALSE(dlg.L_Adresse->isVisible());
    EXPECT_FALSE(dlg.WebLabel->isVisible());
    EXPECT_FALSE(dlg.OKBtn->isVisible());
    EXPECT_TRUE(dlg.Titel->isVisible());
    EXPECT_EQ(dlg.Titel->size(), QSize(260, 140));
    // In title mode the window ends exactly where the hidden notice line would begin, so the
    // notice must still be positioned although it is not seen.
    EXPECT_EQ(dlg.height(), dlg.NoticeLabel->y());
    EXPECT_EQ(dlg.height(), 8 + 140 + 15 + 8);

    const QImage shot = dlg.Titel->grab().toImage();
    const int w = shot.width(), h = shot.height();
    // Stops here if the grab has another size, as on a screen with a scale factor, because the
    // coordinates below count single pixels of a 260 x 140 image.
    ASSERT_EQ(shot.size(), QSize(260, 140));
    // Samples every seventh pixel of the two outermost rows, and below of the two outermost
    // columns: the frame is two pixels wide on all four sides.
    for (int x = 0; x < w; x += 7)
        for (int y : {0, 1, h - 2, h - 1})
            ASSERT_TRUE(IsWhite(shot.pixel(x, y))) << x << "," << y;
    for (int y = 0; y < h; y += 7)
        for (int x : {0, 1, w - 2, w - 1})
            ASSERT_TRUE(IsWhite(shot.pixel(x, y))) << x << "," << y;
    // Just inside the frame the picture itself shows.
    for (const QPoint p : {QPoint(2, 70), QPoint(w - 3, 70), QPoint(130, 2), QPoint(130, h - 3)})
        EXPECT_EQ(shot.pixel(p), qRgb(20, 40, 90)) << p.x() << "," << p.y();
}

TEST_F(InfoDlgTest, BigTitlePicture) {
    TInfoDlg dlg;
    dlg.MachKlein(true);
    dlg.LoadTitle(titlePath);
    dlg.show();
    EXPECT_EQ(dlg.width(), 556);
    // The big picture area is twice as high, 280 instead of 140, and takes the window width less
    // both margins: 556 - 30 = 526.
    EXPECT_EQ(dlg.Titel->geometry(), QRect(15, 8, 556 - 30, 280));
    EXPECT_EQ(dlg.height(), 8 + 280 + 15 + 8);
    const QImage shot = dlg.Titel->grab().toImage();
    // (525, 279) is the last pixel of the 526 x 280 area and (263, 140) its middle, so the frame
    // follows the enlarged size and the picture fills the centre.
    EXPECT_TRUE(IsWhite(shot.pixel(525, 279)));
    EXPECT_EQ(shot.pixel(263, 140), qRgb(20, 40, 90));
}

TEST_F(InfoDlgTest, MissingOrBrokenTitlePictureLeavesItEmpty) {
    // Starts with the two letters of a BMP header but holds no picture, so loading fails in the
    // decoder and not for want of a file.
    WriteTextFile(dir.filePath("broken.bmp"), "BM this is not a picture");
    for (const QString& path : {dir.filePath("missing.bmp"), dir.filePath("broken.bmp")}) {
        for (bool titleMode : {false, true}) {
            SCOPED_TRACE(path.toStdString() + (titleMode ? " title" : " about"));
            TInfoDlg dlg;
            if (titleMode) dlg.MachKlein(false);
            EXPECT_FALSE(dlg.LoadTitle(path));
            dlg.show();
            // Lets the window paint with an empty picture; without running the event loop the
            // paint path might not be reached.
            PumpEvents(20);
            EXPECT_TRUE(dlg.isVisible());
            // The picture area keeps its size without a picture, so the controls below it do not
            // move up.
            EXPECT_EQ(dlg.Titel->size(), QSize(260, 140));
            if (!titleMode) {
                QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
                EXPECT_FALSE(dlg.isVisible());
                EXPECT_EQ(dlg.result(), QDialog::Accepted);
            }
        }
    }
}

// The key goes to the dialog itself, not to the button: Return works because OK is the default
// button, Escape through QDialog's own handling.
TEST_F(InfoDlgTest, OkAndEscapeCloseTheAboutBox) {
    for (bool escape : {false, true}) {
        TInfoDlg dlg;
        dlg.show();
        ASSERT_TRUE(dlg.OKBtn->isDefault());
        if (escape)
            QTest::keyClick(&dlg, Qt::Key_Escape);
        else
            QTest::keyClick(&dlg, Qt::Key_Return);
        EXPECT_FALSE(dlg.isVisible()) << escape;
    }
}

TEST_F(InfoDlgTest, WebLabelUnderlinesOnHoverAndOpensThePageOfTheLanguage) {
    TUrlRecorder catcher;
    // The recorder is a local object, so the handler is taken out again before the test ends.
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    const uint8_t savedLanguage = LanguageIndex;
    TInfoDlg::SetWebAddresses("https://zentavo.example/de/start",
                              "https://zentavo.example/en/start");

    TInfoDlg dlg;
    dlg.show();
    EXPECT_EQ(dlg.WebLabel->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(dlg.WebLabel->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_FALSE(dlg.WebLabel->font().underline());
    const QPointF centre = QRectF(dlg.WebLabel->rect()).center();
    QEnterEvent enter(centre, dlg.WebLabel->mapToGlobal(centre), dlg.WebLabel->mapToGlobal(centre));
    // sendEvent runs the label's handler before it returns, so the underline can be checked at
    // once and no real pointer has to move.
    QCoreApplication::sendEvent(dlg.WebLabel, &enter);
    EXPECT_TRUE(dlg.WebLabel->font().underline());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(dlg.WebLabel, &leave);
    EXPECT_FALSE(dlg.WebLabel->font().underline());

    // The dialog stays open while the language changes, so the page must be looked up at the click
    // and not remembered from the show. Language 0 gets the first address, 1 and 2 the second.
    for (uint8_t language : {0, 1, 2}) {
        LanguageIndex = language;
        QTest::mouseClick(dlg.WebLabel, Qt::LeftButton);
    }
    ASSERT_EQ(catcher.opened.size(), 3);
    EXPECT_EQ(catcher.opened[0], QUrl("https://zentavo.example/de/start"));
    EXPECT_EQ(catcher.opened[1], QUrl("https://zentavo.example/en/start"));
    EXPECT_EQ(catcher.opened[2], QUrl("https://zentavo.example/en/start"));

    LanguageIndex = savedLanguage;
    QDesktopServices::unsetUrlHandler("https");
    TInfoDlg::SetWebAddresses({}, {});
}

TEST(WebAddress, OnlyWebPagesWithAHostAreOpened) {
    const struct {
        const char* address;
        bool opened;
    } cases[] = {
        {"https://zentavo.example/forum", true},
        {"http://zentavo.example", true},
        {"  HTTPS://Zentavo.example/a?b=c#d  ", true},
        {"", false},
        {"zentavo.example/forum", false},
        {"file:///etc/passwd", false},
        {"file://host/share/run.sh", false},
        {"ftp://zentavo.example/", false},
        {"javascript:alert(1)", false},
        {"mailto:info@zentavo.example", false},
        {"https://", false},
        {"https:///path", false},
        {"https://exa mple.com/", false},
    };
    TUrlRecorder catcher;
    // The refused schemes are caught as well: an address let through by mistake then shows up in
    // the count instead of reaching the system.
    for (const char* scheme : {"http", "https", "file", "ftp", "mailto", "javascript"})
        QDesktopServices::setUrlHandler(scheme, &catcher, "open");
    for (const auto& c : cases) {
        catcher.opened.clear();
        EXPECT_EQ(IsWebAddress(c.address), c.opened) << c.address;
        EXPECT_EQ(OpenWebAddress(c.address), c.opened) << c.address;
        EXPECT_EQ(catcher.opened.size(), c.opened ? 1 : 0) << c.address;
    }
    for (const char* scheme : {"http", "https", "file", "ftp", "mailto", "javascript"})
        QDesktopServices::unsetUrlHandler(scheme);
}

TEST_F(InfoDlgTest, WithoutAWebAddressTheLabelIsPlainAndDoesNothing) {
    TUrlRecorder catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    const uint8_t savedLanguage = LanguageIndex;
    LanguageIndex = 0;
    for (const QString& german : {QString(), QString("file:///etc/passwd")}) {
        SCOPED_TRACE(german.toStdString());
        // The other languages keep a valid page, so falling back to it for German would turn the
        // label into a link and fail the test.
        TInfoDlg::SetWebAddresses(german, "https://zentavo.example/en");
        TInfoDlg dlg;
        dlg.show();
        EXPECT_FALSE(dlg.WebLabel->IsLink());
        EXPECT_TRUE(dlg.WebLabel->text().isEmpty());
        EXPECT_NE(dlg.WebLabel->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_NE(dlg.WebLabel->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        const QPointF centre = QRectF(dlg.WebLabel->rect()).center();
        QEnterEvent enter(centre, dlg.WebLabel->mapToGlobal(centre),
                          dlg.WebLabel->mapToGlobal(centre));
        QCoreApplication::sendEvent(dlg.WebLabel, &enter);
        EXPECT_FALSE(dlg.WebLabel->font().underline());
        // The label still receives the click; with no link set it must not pass it on, which the
        // empty record shows.
        QTest::mouseClick(dlg.WebLabel, Qt::LeftButton);
        EXPECT_TRUE(catcher.opened.isEmpty());
    }
    // The other languages' page is there: their about box shows it as a link.
    LanguageIndex = 1;
    TInfoDlg dlg;
    dlg.show();
    EXPECT_TRUE(dlg.WebLabel->IsLink());
    EXPECT_EQ(dlg.WebLabel->text(), "https://zentavo.example/en");

    LanguageIndex = savedLanguage;
    QDesktopServices::unsetUrlHandler("file");
    QDesktopServices::unsetUrlHandler("https");
    TInfoDlg::SetWebAddresses({}, {});
}

} // namespace
