/*
 * Checks the settings file from both ends: text written by hand is read into TZentavoSettings, and
 * settings written by the program are read back or compared byte by byte. The fixture gives each
 * test an empty temporary folder, so a test decides itself whether Zentavo.ini exists.
 * DefaultSettings is the yardstick for whatever is missing or unreadable, and the first test ties
 * it to literal values. The later tests cover failed writes and their messages, files that are set
 * aside, and the number formatting and failure reporting used along with the settings.
 */
#include "i18n/Sprachen.h"
#include "persistence/IniFile.h"
#include "persistence/SettingsFile.h"
#include "persistence/WriteFailureReporter.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {

// Expected default paths are made by appending to this text, so it has to end with a slash.
const QString kFolder = "/opt/zentavo/";

// A file that cannot be opened gives the same empty result as an empty one; the tests therefore
// compare with text that is not empty.
QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SettingsFile : public ::testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, so no test runs without its
    // folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString file() const { return dir.filePath("Zentavo.ini"); }
    // The language is fixed at 1, so tests that use this compare with DefaultSettings(1, kFolder).
    TZentavoSettings readText(const QByteArray& text, QChar decimal = u'.') {
        WriteTextFile(file(), text);
        return ReadSettings(file(), 1, kFolder, decimal);
    }
    QTemporaryDir dir;
};

// Nothing writes the file here, so every value comes from the defaults. Language 0 gets the German
// preset name, while 1 and 2 share the English one.
TEST_F(SettingsFile, MissingFileGivesTheDefaults) {
    const struct {
        uint8_t language;
        const char* preset;
    } languages[] = {{0, "Presets/1kHz Sinus L=R.pst"},
                     {1, "Presets/1kHz Sine L=R.pst"},
                     {2, "Presets/1kHz Sine L=R.pst"}};
    for (const auto& l : languages) {
        const TZentavoSettings s = ReadSettings(file(), l.language, kFolder, u',');
        EXPECT_EQ(s.CurrentPresetFile, kFolder + l.preset);
        EXPECT_EQ(s.Bitmapfile, kFolder + "Backgrounds/Silver panel.jpg");
        EXPECT_TRUE(s.PresetChanged && s.ShowTitle && s.SoftChange);
        EXPECT_FALSE(s.AutoOn || s.AutoOff || s.HighResolution);
        EXPECT_EQ(s.Fontcolor, 0);
        EXPECT_EQ(s.AudioDriver, 0);
        EXPECT_EQ(s.LeftPos, 0);
        EXPECT_EQ(s.TopPos, 0);
        EXPECT_TRUE(s.ForumAddress.isEmpty() && s.WebAddressGerman.isEmpty() &&
                    s.WebAddress.isEmpty());
        // SCPI on loopback, port 5025.
        EXPECT_EQ(s.Scpi, (TScpiSettings{5025, "127.0.0.1", ""}));
        // These are amplitude ratios for 3, 6, 10, 20 and 30 dB of attenuation, 10^(-dB/20): 20 dB
        // gives 10^-1 = 0.1. The array index follows that order, so index 3 belongs to the key
        // 20DB.
        const double expected[] = {0.707945784384138, 0.501187233627272, 0.316227766016838, 0.1,
                                   0.0316227766016838};
        // The tolerance covers the digits that the 15-digit literals leave off.
        for (size_t i = 0; i < 5; ++i)
            EXPECT_NEAR(s.DBFaktor[i], expected[i], 1e-15) << i;
        // Comparing the whole structure also covers fields not listed above, and lets the later
        // tests use DefaultSettings as the expected result.
        EXPECT_EQ(s, DefaultSettings(l.language, kFolder));
    }
}

TEST_F(SettingsFile, ReadsEveryKey) {
    // Section and key names are spelled in mixed case and some values have blanks around them;
    // neither may change what is read. The factors use the decimal comma passed at the end.
    const TZentavoSettings s = readText("[zentavo20]\n"
                                        "currentpresetfile=  /home/u/Presets/Mein Test.pst \n"
                                        "PresetChanged=0\nFontcolor=0xFF8000\n"
                                        "Bitmapfile=/home/u/Bilder/Holz.jpg\nAudioDriver=3\n"
                                        "AutoOn=1\nAutoOff=7\nShowTitle=0\nSoftChange=0\n"
                                        "highresolution=1\n"
                                        "LeftPos=-20\nTopPos=300\n"
                                        "forumaddress= https://forum.example/zentavo \n"
                                        "WebAddressGerman=https://example.de/\n"
                                        "WEBADDRESS=http://example.com/en\n"
                                        "[CALIBRATION]\n3db=0,7\n6DB=0,5\n10DB=0,25\n"
                                        "20DB=1E-1\n30DB=0,0001\n",
                                        u',');
    // Starting from the defaults means that fields without a key in the text, such as
    // AudioDriverName and Scpi, must keep their default.
    TZentavoSettings expected = DefaultSettings(1, kFolder);
    expected.CurrentPresetFile = "/home/u/Presets/Mein Test.pst";
    expected.PresetChanged = false;
    expected.Fontcolor = 0xFF8000;
    expected.Bitmapfile = "/home/u/Bilder/Holz.jpg";
    expected.AudioDriver = 3;
    // AutoOff was given as 7: a number other than 0 and 1 still switches a flag on.
    expected.AutoOn = expected.AutoOff = true;
    expected.ShowTitle = expected.SoftChange = false;
    expected.HighResolution = true;
    expected.LeftPos = -20;
    expected.TopPos = 300;
    expected.ForumAddress = "https://forum.example/zentavo";
    expected.WebAddressGerman = "https://example.de/";
    expected.WebAddress = "http://example.com/en";
    // 1E-1 is read as 0.1, so an exponent is accepted on input although the program writes none.
    expected.DBFaktor = {0.7, 0.5, 0.25, 0.1, 0.0001};
    EXPECT_EQ(s, expected);
}

TEST_F(SettingsFile, UnreadableValuesTakeTheirDefault) {
    // A bad value is dropped as a whole, not read in part: LeftPos=1.5 gives 0 and not 1. An empty
    // ShowTitle stays true, as by default, and does not turn into false.
    const TZentavoSettings s = readText("[Zentavo20]\nCurrentPresetFile=   \nBitmapfile=\n"
                                        "AudioDriver=zwei\nLeftPos=1.5\nShowTitle=\n"
                                        "HighResolution=ja\n");
    EXPECT_EQ(s, DefaultSettings(1, kFolder));
}

// Either mark is read, whatever the locale: a file written under another one keeps its factors.
TEST_F(SettingsFile, FactorsAreReadWithEitherDecimalMark) {
    // The cases mark out the accepted range: 0.0001 to 1 is kept, while 1,0001 and 0,00009 lie
    // just outside and fall back. A number may hold one mark only, so a thousands separator as in
    // 1.000,5 makes the text unreadable instead of giving 1000.5 or 1.
    const struct {
        QChar decimal;
        // UTF-8 bytes. The Arabic entry is split into two literals because a hex escape would
        // otherwise take the following 5 as one more of its digits.
        const char* text;
        double expected; // 0: the default
    } cases[] = {
        {u',', "0,5", 0.5},
        {u',', "0.5", 0.5},
        {u'.', "0.5", 0.5},
        {u'.', "0,5", 0.5},
        {u'.', "0,25e0", 0.25},
        {u'.', "0,5.0", 0},
        {u'.', "1,000.5", 0},
        {u',', " +0,25 ", 0.25},
        {u',', "5E-1", 0.5},
        {u',', "1", 1},
        {u',', ",5", 0.5},
        {u',', "1,0001", 0},
        {u',', "0,00009", 0},
        {u',', "0", 0},
        {u',', "-0,5", 0},
        {u',', "abc", 0},
        {u',', "", 0},
        {u',', "0,5x", 0},
        {u',', "0,5 0", 0},
        {u',', "1.000,5", 0},
        {u',', "+-0,5", 0},
        {u',', "nan", 0},
        {u',', "inf", 0},
        {u',', "0x1p-1", 0},
        {QChar(0x066B),
         "0\xd9\xab"
         "5",
         0.5}, // the Arabic decimal separator
        {QChar(0x066B), "0,5", 0.5},
    };
    for (const auto& c : cases) {
        const TZentavoSettings s = readText(QByteArray("[Calibration]\n20DB=") + c.text, c.decimal);
        // An expected 0 stands for the default of 20DB, which is 0.1. No accepted case expects 0.1
        // itself, so a fallback cannot pass for a value that was read.
        EXPECT_EQ(s.DBFaktor[3], c.expected ? c.expected : 0.1) << c.text;
    }
}

TEST_F(SettingsFile, WrittenSettingsReadBackTheSame) {
    TZentavoSettings s = DefaultSettings(0, kFolder);
    // The value holds an equals sign, blanks and umlauts: only the first equals sign of a line may
    // separate key and value, and the encoding has to survive the round trip.
    s.CurrentPresetFile = "/home/jörg/Presets/Übung = 1.pst";
    s.PresetChanged = false;
    s.Fontcolor = 0x123456;
    s.Bitmapfile = "/home/jörg/Hintergrund.bmp";
    s.AudioDriver = 2;
    s.AudioDriverName = "USB Audio (ALSA)";
    s.AutoOn = s.AutoOff = true;
    s.ShowTitle = s.SoftChange = false;
    s.HighResolution = true;
    s.LeftPos = -1;
    s.TopPos = 1200;
    s.ForumAddress = "https://forum.example/t?id=5&lang=de";
    s.WebAddressGerman = "https://example.de/zentavo";
    s.WebAddress = "https://example.com/zentavo";
    // None of these needs more than 15 significant digits, so the written text gives back exactly
    // the same double and plain equality can be used below.
    s.DBFaktor = {0.123456789012345, 0.707945784384138, 0.00015, 0.5, 0.0001};
    // The last text has a comma and a blank in it, which must come back as part of one value.
    s.Scpi = {0, "0.0.0.0", "192.168.1.0/24, 10.0.0.7"};
    for (QChar decimal : {QChar(u','), QChar(u'.')}) {
        QString error;
        ASSERT_TRUE(WriteSettings(file(), s, decimal, &error)) << error.toStdString();
        EXPECT_EQ(ReadSettings(file(), 0, kFolder, decimal), s);
        // The next start under another locale keeps them too.
        const QChar other = decimal == u',' ? u'.' : u',';
        EXPECT_EQ(ReadSettings(file(), 0, kFolder, other).DBFaktor, s.DBFaktor);
    }
}

// What a first run writes: the locale's mark, 15 significant digits, no exponent.
TEST_F(SettingsFile, FactorsAreWrittenWithTheLocalesMarkAndFifteenDigits) {
    TZentavoSettings s = DefaultSettings(0, kFolder);
    ASSERT_TRUE(WriteSettings(file(), s, u',', nullptr));
    QByteArray text = FileBytes(file());
    // The line feeds on both sides make this a match of the whole line: 20DB=0,10 or a longer run
    // of digits would not pass.
    for (const char* line :
         {"\n3DB=0,707945784384138\n", "\n6DB=0,501187233627272\n", "\n10DB=0,316227766016838\n",
          "\n20DB=0,1\n", "\n30DB=0,0316227766016838\n"})
        EXPECT_TRUE(text.contains(line)) << line << "\n" << text.toStdString();
    s.DBFaktor = {1, 0.0001, 0.00012345678901234567, 0.999999999999999999, 0.5};
    ASSERT_TRUE(WriteSettings(file(), s, u'.', nullptr));
    text = FileBytes(file());
    for (const char* line : {"\n3DB=1\n", "\n6DB=0.0001\n", "\n10DB=0.000123456789012346\n",
                             "\n20DB=1\n", "\n30DB=0.5\n"})
        EXPECT_TRUE(text.contains(line)) << line << "\n" << text.toStdString();
}

TEST_F(SettingsFile, ATextThatWouldBreakTheLineIsLeftOut) {
    TZentavoSettings s = DefaultSettings(1, kFolder);
    // Written as it stands, this path would end its own line and open a second Calibration section
    // with 3DB=1.
    s.CurrentPresetFile = "/tmp/x\n[Calibration]\n3DB=1";
    s.Bitmapfile = QString("/tmp/a") + QChar(0) + "b";
    // Differs both from the injected 1 and from the default, so the check at the end shows which
    // 3DB line was read.
    s.DBFaktor[0] = 0.5;
    // The write as a whole still succeeds; only the two texts are dropped, and they read back as
    // their defaults.
    ASSERT_TRUE(WriteSettings(file(), s, u'.', nullptr));
    const TZentavoSettings back = ReadSettings(file(), 1, kFolder, u'.');
    EXPECT_EQ(back.CurrentPresetFile, DefaultSettings(1, kFolder).CurrentPresetFile);
    EXPECT_EQ(back.Bitmapfile, DefaultSettings(1, kFolder).Bitmapfile);
    EXPECT_EQ(back.DBFaktor[0], 0.5);
}

TEST_F(SettingsFile, AFailedWriteLeavesTheOldFile) {
    WriteTextFile(file(), "[Zentavo20]\nLeftPos=5\n");
    ASSERT_TRUE(QDir(dir.path()).mkdir("Zentavo.ini.d"));
    // Two targets that cannot be written: a folder already has the first name, and the folder of
    // the second does not exist.
    for (const QString& target :
         {dir.filePath("Zentavo.ini.d"), dir.filePath("none/Zentavo.ini")}) {
        QString error;
        EXPECT_FALSE(WriteSettings(target, DefaultSettings(0, kFolder), u'.', &error));
        EXPECT_TRUE(error.contains(target)) << error.toStdString();
    }
    EXPECT_EQ(ReadSettings(file(), 0, kFolder, u'.').LeftPos, 5);
}

// 15 significant digits, in plain notation, that a rewrite keeps as they are.
// The reason is the program's own text in its language, and the message names the file.
TEST_F(SettingsFile, AFailedWriteSaysWhyInTheProgramsLanguage) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("Zentavo.ini"));
    // The link points into a folder that does not exist. The expected message names that folder,
    // gone, and not the one holding the link, so the link has to be followed to find the reason.
    ASSERT_TRUE(QFile::link(dir.filePath("gone/Zentavo.ini"), dir.filePath("link.ini")));
    const QString folder = QDir::toNativeSeparators(dir.path());
    const struct {
        uint8_t language;
        QString target, expected;
    } cases[] = {
        {0, file(),
         "Die Datei " + file() +
             " konnte nicht gespeichert werden. An ihrer Stelle steht ein "
             "Ordner."},
        {1, file(),
         "The file " + file() + " could not be saved. A folder of that name is in the way."},
        {0, dir.filePath("none/x.ini"),
         "Die Datei " + dir.filePath("none/x.ini") +
             " konnte nicht gespeichert werden. Der Ordner " + folder + "/none existiert nicht."},
        {1, dir.filePath("link.ini"),
         "The file " + dir.filePath("link.ini") + " could not be saved. The folder " + folder +
             "/gone does not exist."},
    };
    for (const auto& c : cases) {
        // The message follows this global, not the language handed to DefaultSettings, which is 0
        // in each case.
        LanguageIndex = c.language;
        QString error;
        EXPECT_FALSE(WriteSettings(c.target, DefaultSettings(0, kFolder), u'.', &error));
        EXPECT_EQ(error, c.expected);
    }
    // Back to German for the text below and for tests that run later in this process. The loop
    // uses EXPECT and not ASSERT, so a failed case does not skip this line.
    LanguageIndex = 0;
    // The error number is passed in directly, which tests the text for a full disk without filling
    // one.
    EXPECT_EQ(
        WriteFailureText("/x/Zentavo.ini", ENOSPC),
        "Die Datei /x/Zentavo.ini konnte nicht gespeichert werden. Der Datenträger ist voll.");
}

// A state file that cannot be read is kept beside, never replaced; a readable one stays.
TEST_F(SettingsFile, AnUnreadableFileIsSetAside) {
    // The same two lines are accepted further down in a small file, so it is the size, 23 bytes
    // over 1 MiB, that makes this one unreadable.
    QByteArray large = "[Zentavo20]\nLeftPos=40\n" + QByteArray(1 << 20, '\n');
    WriteTextFile(file(), large);
    EXPECT_EQ(SetAsideUnreadable(file()), file() + ".unreadable");
    EXPECT_FALSE(QFileInfo::exists(file()));
    EXPECT_EQ(FileBytes(file() + ".unreadable"), large);
    // A second one does not replace the first.
    WriteTextFile(file(), large + "x");
    // The name .unreadable is taken by then, so the second file gets a number. Its extra x tells
    // the two contents apart.
    EXPECT_EQ(SetAsideUnreadable(file()), file() + ".unreadable.2");
    EXPECT_EQ(FileBytes(file() + ".unreadable"), large);
    EXPECT_EQ(FileBytes(file() + ".unreadable.2"), large + "x");

    WriteTextFile(file(), "[Zentavo20]\nLeftPos=40\n");
    // An empty result means nothing was moved: the file is readable, does not exist or, in the
    // last case, is a folder.
    EXPECT_EQ(SetAsideUnreadable(file()), "");
    EXPECT_EQ(SetAsideUnreadable(dir.filePath("missing.ini")), "");
    EXPECT_EQ(SetAsideUnreadable(dir.path()), "");
    EXPECT_EQ(ReadSettings(file(), 0, kFolder, u'.').LeftPos, 40);
}

TEST(DecimalNumbers, FormattedNumbersKeepFifteenDigitsAndReadBackToTheSameText) {
    // The fixed seed repeats the same values on each run, so a failure can be reproduced.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> unit(0.0001, 1.0);
    std::uniform_int_distribution<int> exponent(-300, 300);
    for (int i = 0; i < 2000; ++i) {
        // Odd rounds stay in the range of the factors; even rounds scale by a power of two and
        // reach from about 5e-95 to 2e90, where plain notation needs many zeros.
        const double value = i % 2 ? unit(rng) : std::ldexp(unit(rng), exponent(rng));
        for (QChar decimal : {QChar(u','), QChar(u'.')}) {
            const QString text = FormatDecimal(value, decimal);
            ASSERT_FALSE(text.contains(u'e') || text.contains(u'E')) << text.toStdString();
            QString digits = text;
            // The mark has to go before the zeros are stripped, or stripping would stop at it:
            // 0.00012 becomes 000012 and then 12.
            digits.remove(decimal).remove(u'-');
            while (digits.startsWith(u'0'))
                digits.remove(0, 1);
            // Zeros at the end of a large number only hold its place, so 12000 counts as two
            // digits.
            while (digits.endsWith(u'0'))
                digits.chop(1);
            ASSERT_LE(digits.size(), 15) << text.toStdString();
            const std::optional<double> back = ParseDecimal(text, decimal);
            ASSERT_TRUE(back) << text.toStdString();
            // Rounding to 15 digits shifts a value by at most about 5e-15 of its size; the bound
            // leaves twice that.
            ASSERT_NEAR(*back, value, std::fabs(value) * 1e-14) << text.toStdString();
            // Reading and writing again must not change the text, or stored factors would drift
            // with each save.
            ASSERT_EQ(FormatDecimal(*back, decimal), text);
        }
    }
    EXPECT_EQ(FormatDecimal(0.5, u','), "0,5");
    EXPECT_EQ(FormatDecimal(0.1, u'.'), "0.1");
}

TEST(NumberFormat, ThousandsSeparatorNeverEqualsTheDecimalSeparator) {
    // A thousands mark that differs from the decimal mark is returned unchanged. When both are
    // equal a substitute is given: U+2019 beside a point, a point beside a comma or the Arabic
    // mark.
    const struct {
        QChar decimal, thousands, expected;
    } cases[] = {
        {u'.', u'.', QChar(0x2019)}, {u',', u',', u'.'}, {u'.', u',', u','},
        {u',', u'.', u'.'},          {u',', u' ', u' '}, {QChar(0x066B), QChar(0x066B), u'.'},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ThousandsSeparatorFor(c.decimal, c.thousands), c.expected)
            << int(c.decimal.unicode());
    // The marks depend on the machine's locale, so only the rule that they exist and differ is
    // checked.
    const TNumberFormat system = SystemNumberFormat();
    EXPECT_FALSE(system.Decimal.isNull());
    EXPECT_NE(system.Decimal, system.Thousands);
}

TEST(WriteFailureReporter, ReportsEachFileOnceUntilItIsWrittenAgain) {
    // The reporter remembers earlier calls, so the order below is part of the test.
    TWriteFailureReporter reporter;
    EXPECT_TRUE(reporter.ShouldReport("/x/Zentavo.ini", false));
    EXPECT_FALSE(reporter.ShouldReport("/x/Zentavo.ini", false));
    // The same file spelled differently counts as already reported.
    EXPECT_FALSE(reporter.ShouldReport("/x/./Zentavo.ini", false));
    EXPECT_TRUE(reporter.ShouldReport("/x/CurrentSettings.ini", false));
    // A successful write reports nothing but clears the memory of the failure, so the next failure
    // is reported again.
    EXPECT_FALSE(reporter.ShouldReport("/x/Zentavo.ini", true));
    EXPECT_TRUE(reporter.ShouldReport("/x/Zentavo.ini", false));
}

} // namespace
