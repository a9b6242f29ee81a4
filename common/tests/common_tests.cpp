/*
 * Checks the notice report, the parsing of INI integers, the rounding rule and the guarded reading
 * of INI files. The file tests write their input into a temporary folder of their own and load it
 * through LoadIniFile or ReadGuardedFile. The report test works on state shared by the whole
 * process, so it relies on TReportInstall putting that state back at the end of each scope.
 */
#include "common/GuardedFile.h"
#include "common/IniValues.h"
#include "common/Report.h"
#include "common/Rounding.h"
#include "testing/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The installed report gets every notice; with none, and once the program ends on a signal,
// stderr gets one line, named by the notice's source or else its title.
TEST(Report, GoesToTheInstalledReportOrElseToStderr) {
    const TNotice named{.title = "Zentavo 2.0", .text = "Kein Platz", .source = "ZentavoGen"};
    const TNotice untitled{.title = "Kalibrierung", .text = "Faktoren"};
    // Catches what a single Report call writes to stderr; an empty string means that the line was
    // left out.
    const auto onStderr = [](const TNotice& n) {
        ::testing::internal::CaptureStderr();
        Report(n);
        return QString::fromLocal8Bit(::testing::internal::GetCapturedStderr());
    };
    EXPECT_EQ(onStderr(named), "ZentavoGen: Kein Platz\n");
    EXPECT_EQ(onStderr(untitled), "Kalibrierung: Faktoren\n");

    QStringList seen;
    {
        const TReportInstall report([&](const TNotice& n) { seen << n.title + ": " + n.text; });
        EXPECT_EQ(onStderr(named), "");
        EXPECT_EQ(seen, QStringList{"Zentavo 2.0: Kein Platz"});
        // From here the installed report is passed over: the untitled notice reaches stderr and
        // seen stays at 1.
        ReportOnStderrOnly();
        EXPECT_EQ(onStderr(untitled), "Kalibrierung: Faktoren\n");
        EXPECT_EQ(seen.size(), 1);
        {
            // A report installed later starts afresh and leaves the former as it was.
            const TReportInstall inner([&](const TNotice& n) { seen << n.text; });
            Report(untitled);
            EXPECT_EQ(seen.size(), 2);
        }
        // The inner install had switched stderr-only off for its own lifetime. Its destructor
        // brings the setting back, so the outer report is still passed over and seen stays at 2.
        EXPECT_EQ(onStderr(named), "ZentavoGen: Kein Platz\n");
    }
    EXPECT_EQ(onStderr(named), "ZentavoGen: Kein Platz\n");
    EXPECT_EQ(seen.size(), 2);
}

// Decimal text must fit a signed 32-bit integer. Hex text may use all 32 bits and is taken as
// their signed value, so 0XFFFFFFFF is -1 while 0x100000000, one bit longer, is refused. Spaces
// around the number are allowed, but anything left over after the digits refuses the whole text.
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

// The one rounding rule of the system, across the range the tables, levels and frame counts use.
TEST(Rounding, HalvesGoToTheEvenNeighbour) {
    // The large values sit on both sides of the 2^51 switch to nearbyint. 1e15 + 0.5 is below it
    // and still exact, a true half that goes down to the even 1e15. 2^51 + 1.5 is above it and
    // lies between +1 and +2, where +2 is even.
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
    // Quarters are exact in binary, so the loop meets real halves and not values close to them. A
    // result of -0.0 compares equal to 0.0, so the sign of a zero is not tested.
    for (double x = -70000; x <= 70000; x += 0.25)
        ASSERT_EQ(RoundHalfEven(x), std::nearbyint(x)) << x;
    EXPECT_TRUE(std::isnan(RoundHalfEven(NAN)));
}

TEST(IniFile, NotARegularFileReadsAsEmpty) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The same object is used for all three loads. The good file fills it first, so the "-" after
    // the folder and after the missing file shows that a failed load also clears the old values.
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
    // Writes the mark and then each 16-bit unit as two bytes in the order asked for: the ö,
    // U+00F6, becomes F6 00 in little endian and 00 F6 in big endian.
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
    // The NUL stands right before a key. That key must still be found by its plain name, and the
    // section after it must still be read.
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
        // Section and key are asked for in lower case on purpose: names match whatever their case.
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
    // The header takes 8 bytes, so large.ini is 8 bytes over 1 << 20 and limit.ini, cut to exactly
    // 1 << 20, is the largest file that is still read.
    large += QByteArray(1 << 20, ' ');
    WriteTextFile(dir.filePath("large.ini"), large);
    WriteTextFile(dir.filePath("limit.ini"), large.left(1 << 20));
    // The link exists but its target does not, which must count as NotAFile and not as Missing.
    // The empty name in the table stands for the folder itself.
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
TEST(GuardedFile, IniFilesAreReadOnlyFromRegularFilesOfBoundedSize) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteTextFile(dir.filePath("small.ini"), "[A]\nB=1\n");
    const QByteArray fifo = QFile::encodeName(dir.filePath("fifo.ini"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);

    // Runs on a thread of its own, so that a read that hangs on the pipe becomes a failed test and
    // not a test run that never ends.
    auto readingIni = std::async(std::launch::async, [&] {
        CSimpleIniA ini;
        LoadIniFile(dir.filePath("fifo.ini"), ini);
        return ini.IsEmpty();
    });
    // Opening the write end lets a reader stuck in open() go on, and closing it gives that reader
    // the end of the file. Without this, get() below would wait for good.
    if (readingIni.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "reading blocks";
        ::close(::open(fifo.constData(), O_WRONLY | O_NONBLOCK));
    }
    EXPECT_TRUE(readingIni.get());
    // The file has 8 bytes; above the limit of 5 nothing is returned, not even the first 5 bytes.
    EXPECT_FALSE(ReadGuardedFile(dir.filePath("small.ini"), 5));
    EXPECT_EQ(ReadGuardedFile(dir.filePath("small.ini"), 1 << 20).value_or(""), "[A]\nB=1\n");
}

} // namespace
