#include "common/IniValues.h"
#include "common/Rounding.h"
#include "common/Scaling.h"
#include "testing/TestSupport.h"

#include <QDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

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

} // namespace
