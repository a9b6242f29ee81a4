/*
 * Runs the picture generator as a child process and judges it by its exit code and the files it
 * leaves, then checks the button pictures by direct calls. The fixture's tests share one generator
 * run: its temporary folder is filled before the first of them, read through load() and removed
 * after the last. The repeat run and the failure case start processes of their own.
 */
#include "widgets/ButtonPictures.h"

#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

double meanLightness(const QImage& img) {
    double sum = 0;
    for (int y = 0; y < img.height(); y += 3)
        for (int x = 0; x < img.width(); x += 3)
            sum += qGray(img.pixel(x, y));
    // The divisor is the number of sampled pixels, rounded up because sampling starts at 0: a
    // height of 314 gives rows 0 to 312, (314 + 2) / 3 = 105. An empty image would divide zero by
    // zero, so check for null first.
    return sum / (((img.height() + 2) / 3) * ((img.width() + 2) / 3));
}

class GeneratedPictures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        ASSERT_TRUE(dir->isValid());
        QProcess generator;
        generator.start(QStringLiteral(MAKE_ASSETS), {dir->path()});
        ASSERT_TRUE(generator.waitForFinished(60000));
        // The exit code means something only after a normal exit, so a crash is ruled out first.
        ASSERT_EQ(generator.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(generator.exitCode(), 0) << generator.readAllStandardError().toStdString();
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static QImage load(const QString& name) { return QImage(dir->filePath(name)); }
    static QTemporaryDir* dir;
};
QTemporaryDir* GeneratedPictures::dir = nullptr;

TEST_F(GeneratedPictures, BackgroundsFitThePanelAndSuitTheirTextColour) {
    const struct {
        const char* file;
        bool light; // made for the default black lettering
    } cases[] = {
        {"Backgrounds/Silver panel.jpg", true},
        {"Backgrounds/Blue-grey panel.jpg", true},
        {"Backgrounds/Sand panel.bmp", true},
        {"Backgrounds/Anthracite panel.jpg", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QImage img = load(c.file);
        ASSERT_FALSE(img.isNull());
        // The front panel's proportions, 773 x 314 or a whole multiple.
        EXPECT_EQ(img.width() % 773, 0);
        // Relies on the width being a whole multiple: 1546 / 773 = 2, and 2 * 314 = 628.
        EXPECT_EQ(img.width() / 773 * 314, img.height());
        const double lightness = meanLightness(img);
        if (c.light)
            EXPECT_GT(lightness, 150);
        else
            EXPECT_LT(lightness, 90);
    }
}

TEST_F(GeneratedPictures, BrushedSurfaceIsNotFlat) {
    const QImage img = load("Backgrounds/Silver panel.jpg");
    ASSERT_FALSE(img.isNull());
    // Inside a band, away from the engraving: neighbouring rows differ, a row varies slowly.
    const int y0 = img.height() * 45 / 100, x0 = img.width() / 5;
    // At 1546 x 628 the walks start at column 309, row 282 and end at column 369 and row 342,
    // inside the field spanning columns 27 to 679 and rows 165 to 365.
    int rowSteps = 0, columnSteps = 0;
    for (int i = 0; i < 60; ++i) {
        rowSteps += std::abs(qGray(img.pixel(x0, y0 + i + 1)) - qGray(img.pixel(x0, y0 + i)));
        columnSteps += std::abs(qGray(img.pixel(x0 + i + 1, y0)) - qGray(img.pixel(x0 + i, y0)));
    }
    EXPECT_GT(rowSteps, 0);
    EXPECT_GT(rowSteps, columnSteps);
}

TEST_F(GeneratedPictures, TitlePictureHasTheDesignProportions) {
    const QImage img = load("TITEL.BMP");
    ASSERT_FALSE(img.isNull());
    // Cross-multiplied so that no integer division hides a small error: 520 * 140 = 280 * 260 =
    // 72800.
    EXPECT_EQ(img.width() * 140, img.height() * 260);
    EXPECT_GE(img.width(), 260);
}

TEST_F(GeneratedPictures, SecondRunGivesTheSamePictures) {
    QTemporaryDir again;
    QProcess generator;
    generator.start(QStringLiteral(MAKE_ASSETS), {again.path()});
    ASSERT_TRUE(generator.waitForFinished(60000));
    ASSERT_EQ(generator.exitCode(), 0);
    // Compares decoded pixels, not file bytes, for one brushed panel, the unbrushed one and the
    // title.
    for (const char* name :
         {"Backgrounds/Silver panel.jpg", "Backgrounds/Sand panel.bmp", "TITEL.BMP"})
        EXPECT_EQ(QImage(again.filePath(name)), load(name)) << name;
}

TEST(GeneratorFailure, UnwritableFolderFailsLoudly) {
    QProcess generator;
    // Even root cannot create a folder under /proc.
    generator.start(QStringLiteral(MAKE_ASSETS), {QStringLiteral("/proc/no-such-folder")});
    ASSERT_TRUE(generator.waitForFinished(60000));
    EXPECT_NE(generator.exitCode(), 0);
}

TEST(ButtonPictures, SixteenColourPicturesOfTwentyPixels) {
    QSet<QByteArray> distinct;
    for (int i = 0; i <= static_cast<int>(TButtonPicture::LevelRight); ++i) {
        SCOPED_TRACE(i);
        const QImage img = ButtonPicture(static_cast<TButtonPicture>(i));
        ASSERT_EQ(img.size(), QSize(20, 20));
        EXPECT_EQ(img.format(), QImage::Format_Indexed8);
        EXPECT_LE(img.colorCount(), 16);
        QSet<int> used;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                used.insert(img.pixelIndex(x, y));
        EXPECT_GE(used.size(), 4);
        // Only the pixel indices are compared, so pictures differing in palette alone count as
        // one.
        distinct.insert(
            QByteArray(reinterpret_cast<const char*>(img.constBits()), img.sizeInBytes()));
    }
    // Save, open, modulator, frequency setup and level setup look different.
    EXPECT_EQ(distinct.size(), 5);
}

} // namespace
