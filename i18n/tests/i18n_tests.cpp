#include "i18n/IniValues.h"
#include "i18n/Scaling.h"
#include "i18n/Sprachen.h"
#include "i18n/Translator.h"
#include "testing/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class LanguageFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        SetProgramFolder(dir.path());
    }
    void TearDown() override { SetProgramFolder({}); }
    void write(const QByteArray& text) { WriteTextFile(dir.filePath("SPRACHE.INI"), text); }
    QTemporaryDir dir;
};

TEST_F(LanguageFile, MissingFileGivesGerman) {
    EXPECT_EQ(ReadLanguage(), 0);
}

TEST_F(LanguageFile, ReadsLowEightBitsOfTheKey) {
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"[Sprache]\nSprache=1\n", 1},    {"[Sprache]\nSprache=2\n", 2},
        {"[Sprache]\nSprache=257\n", 1},  {"[sprache]\nSPRACHE=0x101\n", 1},
        {"[Sprache]\nSprache=3\n", 3},    {"[Sprache]\nSprache=-1\n", 255},
        {"[Sprache]\nSprache=eins\n", 0}, {"[Sprache]\nSprache=1.5\n", 0},
        {"[Sprache]\nAnders=1\n", 0},     {"[Language]\nSprache=1\n", 0},
    };
    for (const auto& c : cases) {
        write(c.text);
        EXPECT_EQ(ReadLanguage(), c.expected) << c.text;
    }
}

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

class Translation : public ::testing::Test {
protected:
    void SetUp() override { BuildTranslationTable(); }
    void TearDown() override { LanguageIndex = 0; }
};

TEST_F(Translation, KeinInEveryLanguage) {
    const char* expected[] = {"Kein", "None", "Aucun", "??? <Kein>"};
    for (int index = 0; index < 4; ++index) {
        LanguageIndex = static_cast<uint8_t>(index);
        EXPECT_EQ(Translate("Kein"), expected[index]);
    }
    LanguageIndex = 1;
    EXPECT_EQ(Translate("Frequenz"), "Frequency");
    LanguageIndex = 2;
    EXPECT_EQ(Translate("Fehler"), "Erreur");
}

TEST_F(Translation, UnknownOrLowerCaseGivesMarker) {
    LanguageIndex = 1;
    EXPECT_EQ(Translate("kein"), "??? <kein>");
    EXPECT_EQ(Translate("Gibt es nicht"), "??? <Gibt es nicht>");
}

TEST_F(Translation, CarriageReturnMatchesSpaceAndStaysInMarker) {
    TranslationTable.push_back({"Zwei Worte", "Two words", "Deux mots", 0});
    LanguageIndex = 1;
    EXPECT_EQ(Translate("Zwei\rWorte"), "Two words");
    EXPECT_EQ(Translate("Drei\rWorte"), "??? <Drei\rWorte>");
    EXPECT_EQ(Translate("Zwei\nWorte"), "??? <Zwei\nWorte>");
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

} // namespace
