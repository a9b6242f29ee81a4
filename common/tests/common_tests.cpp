#include "common/GuardedFile.h"
#include "common/IniValues.h"
#include "common/Rounding.h"
#include "common/Scaling.h"
#include "testing/TestSupport.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <cmath>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(IniInteger, DecimalHexAndRejects) {
    EXPECT_EQ(ParseIniInteger("42"), 42);
    EXPECT_EQ(ParseIniInteger("  -7 "), -7);
    EXPECT_EQ(ParseIniInteger("0x1F"), 31);
    EXPECT_EQ(ParseIniInteger("0XFFFFFFFF"), -1);
    EXPECT_EQ(ParseIniInteger("2147483647"), 2147483647);
    EXPECT_EQ(ParseIniInteger("-2147483648"), INT32_MIN);
    EXPECT_FALSE(ParseIniInteger("2147483648"));
    EXPECT_FALSE(ParseIniInteger("0x100000000"));
    EXPECT_FALSE(ParseIniInteger(""));
    EXPECT_FALSE(ParseIniInteger("0x"));
    EXPECT_FALSE(ParseIniInteger("12abc"));
    EXPECT_FALSE(ParseIniInteger("1e3"));
}

TEST(Scaling, MulDivRoundsToNearest) {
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
    ScaleWindow(dialog, 110);
    ScaleWindow(&window, 110);
    EXPECT_EQ(window.size(), QSize(262, 131));
    EXPECT_EQ(label->geometry(), QRect(13, 26, 39, 52));
    EXPECT_EQ(dialog->size(), QSize(144, 144));
    EXPECT_EQ(inner->geometry(), QRect(MulDiv(11, 144, 110), MulDiv(22, 144, 110),
                                       MulDiv(33, 144, 110), MulDiv(44, 144, 110)));
    SetPixelsPerInchForTesting(0);
}

// The one rounding rule of the system, across the range the tables, levels and frame counts use.
// A window's frame on a 1600 x 1000 screen whose top 30 pixels a task bar takes.
TEST(Scaling, AFrameIsMovedOrShrunkOntoTheAvailableArea) {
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

TEST(Rounding, HalvesGoToTheEvenNeighbour) {
    const struct {
        double x, expected;
    } cases[] = {
        {0.5, 0},         {1.5, 2},         {2.5, 2},           {-0.5, 0},
        {-1.5, -2},       {-2.5, -2},       {16383.5, 16384},   {-16384.5, -16384},
        {0.49999999, 0},  {32766.6, 32767}, {1e15 + 0.5, 1e15}, {0x1p51 + 1.5, 0x1p51 + 2},
        {0x1p53, 0x1p53},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundHalfEven(c.x), c.expected) << c.x;
    for (double x = -70000; x <= 70000; x += 0.25)
        ASSERT_EQ(RoundHalfEven(x), std::nearbyint(x)) << x;
    EXPECT_TRUE(std::isnan(RoundHalfEven(NAN)));
}

TEST(IniFile, NotARegularFileReadsAsEmpty) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CSimpleIniA ini;
    WriteTextFile(dir.filePath("good.ini"), "[A]\nB=1\n");
    LoadIniFile(dir.filePath("good.ini"), ini);
    EXPECT_STREQ(ini.GetValue("a", "b", "-"), "1");
    LoadIniFile(dir.path(), ini); // a folder
    EXPECT_STREQ(ini.GetValue("a", "b", "-"), "-");
    LoadIniFile(dir.filePath("missing.ini"), ini);
    EXPECT_STREQ(ini.GetValue("a", "b", "-"), "-");
}

// Editors on other systems save UTF-16 with a byte-order mark; a stray NUL ends nothing.
TEST(IniFile, ReadsUtf16WithAByteOrderMarkAndThroughANul) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString text =
        QStringLiteral("[Zentavo20]\r\nLeftPos=40\r\nBitmapfile=/home/jörg/Holz.jpg\r\n"
                       "[Calibration]\r\n20DB=0,5\r\n");
    auto utf16 = [&](bool bigEndian) {
        QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
        for (QChar c : text) {
            const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
            bytes += bigEndian ? QByteArray{&high, 1} + QByteArray{&low, 1}
                               : QByteArray{&low, 1} + QByteArray{&high, 1};
        }
        return bytes;
    };
    QByteArray withNul = text.toUtf8();
    withNul.insert(withNul.indexOf("Bitmapfile"), '\0');
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"UTF-8", text.toUtf8()},    {"UTF-8 with a mark", "\xEF\xBB\xBF" + text.toUtf8()},
        {"UTF-16 LE", utf16(false)}, {"UTF-16 BE", utf16(true)},
        {"a NUL inside", withNul},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteTextFile(dir.filePath("x.ini"), c.bytes);
        CSimpleIniA ini;
        EXPECT_EQ(LoadIniFile(dir.filePath("x.ini"), ini), TIniFileState::Read);
        EXPECT_STREQ(ini.GetValue("zentavo20", "leftpos", "-"), "40");
        EXPECT_EQ(QString::fromUtf8(ini.GetValue("Zentavo20", "Bitmapfile", "-")),
                  QStringLiteral("/home/jörg/Holz.jpg"));
        EXPECT_STREQ(ini.GetValue("Calibration", "20DB", "-"), "0,5");
    }
}

TEST(IniFile, TellsAMissingFileFromOneThatCannotBeRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray large = "[A]\nB=1\n";
    large += QByteArray(1 << 20, ' ');
    WriteTextFile(dir.filePath("large.ini"), large);
    WriteTextFile(dir.filePath("limit.ini"), large.left(1 << 20));
    ASSERT_TRUE(QFile::link(dir.filePath("none"), dir.filePath("dangling.ini")));
    const struct {
        const char* name;
        TIniFileState state;
    } cases[] = {
        {"missing.ini", TIniFileState::Missing},   {"", TIniFileState::NotAFile},
        {"dangling.ini", TIniFileState::NotAFile}, {"large.ini", TIniFileState::Unreadable},
        {"limit.ini", TIniFileState::Read},
    };
    for (const auto& c : cases) {
        CSimpleIniA ini;
        EXPECT_EQ(LoadIniFile(dir.filePath(c.name), ini), c.state) << c.name;
    }
}

// Only a regular file of bounded size is read, and nothing waits: a pipe without a writer would
// hold an open() for good.
TEST(GuardedFile, PicturesAndIniFilesAreReadOnlyFromRegularFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage red(4, 3, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(dir.filePath("picture.bmp")));
    ASSERT_TRUE(red.save(dir.filePath("jpeg named.bmp"), "JPG"));
    const QByteArray fifo = QFile::encodeName(dir.filePath("fifo.bmp"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(dir.filePath("fifo.bmp"), dir.filePath("link to fifo.jpg")));
    {
        QFile huge(dir.filePath("huge.bmp")); // sparse: takes no disk
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(qint64(64 << 20) + 1));
    }

    struct Case {
        const char* name;
        bool read;
    };
    for (const Case& c : {Case{"picture.bmp", true}, Case{"jpeg named.bmp", true},
                          Case{"fifo.bmp", false}, Case{"link to fifo.jpg", false},
                          Case{"huge.bmp", false}, Case{"missing.bmp", false}, Case{".", false}}) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        auto reading = std::async(std::launch::async, [path] { return ReadPicture(path); });
        if (reading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "reading blocks";
            // A writer lets the blocked open return.
            ::close(::open(fifo.constData(), O_WRONLY | O_NONBLOCK));
        }
        const QImage picture = reading.get();
        EXPECT_EQ(!picture.isNull(), c.read);
        if (c.read) {
            EXPECT_EQ(picture.size(), QSize(4, 3));
        }
    }

    auto readingIni = std::async(std::launch::async, [&] {
        CSimpleIniA ini;
        LoadIniFile(dir.filePath("fifo.bmp"), ini);
        return ini.IsEmpty();
    });
    ASSERT_EQ(readingIni.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(readingIni.get());
    EXPECT_FALSE(ReadGuardedFile(dir.filePath("picture.bmp"), 10));
    EXPECT_EQ(ReadGuardedFile(dir.filePath("picture.bmp"), 1 << 20).value_or("").left(2), "BM");
}

} // namespace
