/*
 * Tests notices, window scaling and picture reading against real widgets and files. The notice
 * tests look for the box among the top-level widgets while events are being run, since a box may
 * block its caller or appear later. The scaling tests fix the pixels per inch and must restore it
 * themselves, as they have no fixture. The picture test reads on a second thread so that a blocked
 * read becomes a failure.
 */
#include "testing/TestSupport.h"
#include "widgets/Notice.h"
#include "widgets/PictureFile.h"
#include "widgets/Scaling.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns the first visible message box or null; one that has been created but not yet shown does
// not count.
QMessageBox* OpenBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
    return nullptr;
}

// The program's boxes: who they belong to, whom they hold, and the line beside them on stderr.
TEST(Notice, EachWaitGetsItsBox) {
    QWidget main;
    QWidget other;
    main.show();
    other.show();
    // Without an owner, a Window box falls back on main, while None and Answer boxes stay without
    // a parent.
    const struct {
        TNotice::TWait wait;
        QObject* owner;
        QWidget* parent;
        Qt::WindowModality modality;
    } cases[] = {
        {TNotice::TWait::None, nullptr, nullptr, Qt::NonModal},
        {TNotice::TWait::None, &other, &other, Qt::NonModal},
        {TNotice::TWait::Window, nullptr, &main, Qt::WindowModal},
        {TNotice::TWait::Window, &other, &other, Qt::WindowModal},
        {TNotice::TWait::Answer, nullptr, nullptr, Qt::ApplicationModal},
        {TNotice::TWait::Answer, &other, &other, Qt::ApplicationModal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.wait));
        bool returned = false;
        bool seen = false;
        bool heldInTheBox = false;
        QString text;
        QMessageBox::Icon icon{};
        QWidget* parent = nullptr;
        Qt::WindowModality modality{};
        // Queued before ShowNotice is called, because an Answer box does not return until it is
        // closed: the timer fires inside its event loop, finds returned still false and closes it.
        // For the other kinds it fires later, in PumpUntil.
        QTimer::singleShot(0, [&] {
            QMessageBox* box = OpenBox();
            if (!box) return;
            seen = true;
            heldInTheBox = !returned;
            // Everything is copied before close(), as a box that deletes itself must not be read
            // afterwards.
            text = box->text();
            icon = box->icon();
            parent = box->parentWidget();
            modality = box->windowModality();
            box->close();
        });
        ::testing::internal::CaptureStderr();
        ShowNotice({.title = "Zentavo 2.0",
                    .text = "Kein Platz",
                    .icon = TNotice::TIcon::Critical,
                    .wait = c.wait,
                    .owner = c.owner,
                    .source = "ZentavoGen"},
                   &main);
        returned = true;
        // Qt's own warnings may come beside it.
        const std::string told = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(told.find("ZentavoGen: Kein Platz\n"), std::string::npos) << told;
        // seen stays false if the timer found no box, so the test stops here before comparing
        // values that were never filled in.
        ASSERT_TRUE(PumpUntil([&] { return seen; }, 2000));
        EXPECT_EQ(text, "Kein Platz");
        EXPECT_EQ(icon, QMessageBox::Critical);
        EXPECT_EQ(parent, c.parent);
        EXPECT_EQ(modality, c.modality);
        EXPECT_EQ(heldInTheBox, c.wait == TNotice::TWait::Answer);
        PumpEvents(10);
    }
}

// A box that waits for nobody is shown now or once the event loop runs; while it is open, the
// same notice brings it to the front in place of a second box.
TEST(Notice, AnOpenNoticeIsNotShownTwice) {
    QWidget main;
    main.show();
    const TNotice notice{
        .title = "Zentavo 2.0", .text = "läuft bereits", .owner = &main, .later = true};
    ::testing::internal::CaptureStderr();
    ShowNotice(notice, &main);
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(told.find("Zentavo"), std::string::npos) << "no source, no line: " << told;
    // With later set, the box is shown by a timer, so nothing may be visible until events run.
    EXPECT_EQ(OpenBox(), nullptr);
    ASSERT_TRUE(PumpUntil([] { return OpenBox() != nullptr; }, 2000));
    QMessageBox* first = OpenBox();
    // The first box is visible by now, so this call should raise it; main having a single message
    // box as child proves that no second one was made.
    ShowNotice(notice, &main);
    PumpEvents(50);
    EXPECT_EQ(main.findChildren<QMessageBox*>().size(), 1);
    // Title and owner are the same; a different text alone must bring up a second box.
    ShowNotice({.title = notice.title, .text = "anders", .owner = &main}, &main);
    EXPECT_EQ(main.findChildren<QMessageBox*>().size(), 2);
    // The second box remains open and is destroyed with main, its parent.
    first->close();
}

TEST(Scaling, MulDivRoundsToNearest) {
    // The quotients are 17.45 and 26.18; the third case has equal numbers above and below and must
    // return its input.
    EXPECT_EQ(MulDiv(20, 96, 110), 17);
    EXPECT_EQ(MulDiv(20, 144, 110), 26);
    EXPECT_EQ(MulDiv(773, 110, 110), 773);
    EXPECT_EQ(MulDiv(11, 5, 10), 6); // 5.5 rounds away from zero
}

TEST(Scaling, ScaleValueFollowsTheSwitch) {
    SetPixelsPerInchForTesting(144);
    ScalingOn = false;
    EXPECT_EQ(ScaleValue(20), 20);
    ScalingOn = true;
    EXPECT_EQ(ScaleValue(20), 26);
    // Both settings are global and would otherwise carry over into later tests.
    ScalingOn = false;
    SetPixelsPerInchForTesting(0);
}

TEST(Scaling, AWindowScalesItsOwnControlsOnceAndLeavesItsChildWindowsAlone) {
    SetPixelsPerInchForTesting(144);
    QWidget window;
    window.setFixedSize(200, 100);
    auto* label = new QLabel("a", &window);
    label->setGeometry(10, 20, 30, 40);
    // A dialog owned by the window scales itself when it is made, before the window does.
    auto* dialog = new QDialog(&window);
    dialog->setFixedSize(110, 110);
    auto* inner = new QLabel("b", dialog);
    inner->setGeometry(11, 22, 33, 44);
    // Scaled first, as a dialog does for itself. If the window's own scaling reached it again, its
    // side would go from 144 to 189.
    ScaleWindow(dialog, 110);
    ScaleWindow(&window, 110);
    // The factor is 144 / 110 = 1.309, so 200 x 100 becomes 261.8 x 130.9, rounded to 262 x 131.
    EXPECT_EQ(window.size(), QSize(262, 131));
    EXPECT_EQ(label->geometry(), QRect(13, 26, 39, 52));
    EXPECT_EQ(dialog->size(), QSize(144, 144));
    EXPECT_EQ(inner->geometry(), QRect(MulDiv(11, 144, 110), MulDiv(22, 144, 110),
                                       MulDiv(33, 144, 110), MulDiv(44, 144, 110)));
    SetPixelsPerInchForTesting(0);
}

// A window's frame on a 1600 x 1000 screen whose top 30 pixels a task bar takes.
TEST(Scaling, AFrameIsMovedOrShrunkOntoTheAvailableArea) {
    // The last column is 1599 and the last row 999. The frame at 689 with width 1015 ends 104
    // pixels too far right and so moves to 585.
    const QRect area(0, 30, 1600, 970);
    const struct {
        const char* what;
        QRect frame;
        bool resizable;
        QRect fitted;
    } cases[] = {
        {"inside stays", {100, 100, 800, 400}, false, {100, 100, 800, 400}},
        {"off the right edge", {689, 100, 1015, 330}, false, {585, 100, 1015, 330}},
        {"title above the screen", {11, -6, 800, 400}, false, {11, 30, 800, 400}},
        {"off the bottom", {0, 800, 800, 400}, false, {0, 600, 800, 400}},
        {"left of the screen", {-50, 100, 800, 400}, false, {0, 100, 800, 400}},
        {"too large: top left", {300, 300, 1700, 1100}, false, {0, 30, 1700, 1100}},
        {"too high, resizable: fits", {100, 0, 1470, 1041}, true, {100, 30, 1470, 970}},
        {"too large, resizable: fits", {300, 300, 1700, 1100}, true, area},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitOnArea(c.frame, area, c.resizable), c.fitted) << c.what;
}

// Only a regular file of bounded size is read, and nothing waits: a pipe without a writer would
// hold an open() for good.
TEST(PictureFile, PicturesAreReadOnlyFromRegularFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage red(4, 3, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(dir.filePath("picture.bmp")));
    // JPEG data under a .bmp name: it must be read by its content, not by its suffix.
    ASSERT_TRUE(red.save(dir.filePath("jpeg named.bmp"), "JPG"));
    const QByteArray fifo = QFile::encodeName(dir.filePath("fifo.bmp"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // A link with a harmless name must be refused for what it points to.
    ASSERT_TRUE(QFile::link(dir.filePath("fifo.bmp"), dir.filePath("link to fifo.jpg")));
    {
        // One byte more than the 64 << 20 that ReadPicture accepts.
        QFile huge(dir.filePath("huge.bmp")); // sparse: takes no disk
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(qint64(64 << 20) + 1));
    }

    struct Case {
        const char* name;
        bool read;
    };
    // The last name, ".", is the temporary directory itself, which exists but is not a regular
    // file.
    for (const Case& c : {Case{"picture.bmp", true}, Case{"jpeg named.bmp", true},
                          Case{"fifo.bmp", false}, Case{"link to fifo.jpg", false},
                          Case{"huge.bmp", false}, Case{"missing.bmp", false}, Case{".", false}}) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        // Runs on its own thread, so that a read stuck on the pipe is reported after five seconds
        // instead of hanging the test.
        auto reading = std::async(std::launch::async, [path] { return ReadPicture(path); });
        if (reading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "reading blocks";
            // A writer lets the blocked open return.
            ::close(::open(fifo.constData(), O_WRONLY | O_NONBLOCK));
        }
        // get() waits for the thread without a limit, so the blocked open has to be released
        // before this.
        const QImage picture = reading.get();
        EXPECT_EQ(!picture.isNull(), c.read);
        if (c.read) {
            EXPECT_EQ(picture.size(), QSize(4, 3));
        }
    }
}

} // namespace
