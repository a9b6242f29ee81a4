/*
 * Checks how presets are read, brought within limits, written, listed and shipped. ReadPresetFile
 * is expected to return the values as the text states them, SanitisePreset to bring them into
 * range, and LoadPresetData to give values that are already in range, so the parsing tests use the
 * first and the fuzz test the last. Tests that need files work in a temporary folder of their own;
 * the writing tests build on that fixture and use a process file size limit to make a write fail
 * midway. The last test compares the shipped presets with their sources and with the program's own
 * written form, and depends on an environment variable for the output folder.
 */
#include "persistence/PresetFile.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <climits>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A file that cannot be opened reads as empty, so a missing file shows up as a mismatch against
// the expected bytes and not as an error of its own.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// GoogleTest builds a new fixture object for each test, so no test sees the files of another.
class PresetFiles : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
    // folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString& name) const { return dir.filePath(name); }
    // Overwrites the same "t.pst" at each call and returns the values unclamped; a test that wants
    // the limits applied passes the result through SanitisePreset.
    TPresetData readText(const QByteArray& text) {
        WriteTextFile(path("t.pst"), text);
        return ReadPresetFile(path("t.pst"));
    }
    // Deletes the folder with its contents when the fixture is destroyed.
    QTemporaryDir dir;
};

// Every field away from its default, and no two neighbours alike, so a key that is not written,
// read into the wrong field or swapped shows up.
TPresetData everyKeyChanged() {
    // The braced lists fill members by position, so adding or moving a member in one of the
    // structs shifts the meaning of the numbers after it and they have to be revised together.
    TPresetData d;
    d.GeneratorChainLR = false;
    d.GeneratorL = {1, 3, 20, 15000, 2, 7, 500, 0, 0, 440};
    d.Phase = -90;
    d.GeneratorR = {1, 5, 30, 12000, 3, 3, 700, 2, 0, 880};
    d.dBl = -10;
    d.AttenuatorChainLR = false;
    d.dBr = -20;
    d.LevelChainLR = false;
    d.LevelL = {655, 60000, 20, 1, 300, 1, 0, 0, 30000, true};
    d.LevelR = {100, 50000, 500, 2, 400, 1, 3, 0, 20000, true};
    d.Modulator = {4, 100, 5000, 100, 50, false, true, true, true};
    return d;
}

TEST_F(PresetFiles, EveryKeySurvivesWriteAndRead) {
    // The changed set catches a lost or swapped key, which the defaults alone could not: a key
    // missing from the file reads back as its default. The defaults then go over the same file, so
    // a value left from the first round would show.
    for (const TPresetData& data : {everyKeyChanged(), TPresetData{}}) {
        QString error;
        ASSERT_TRUE(WritePresetFile(path("round.pst"), data, &error)) << error.toStdString();
        EXPECT_TRUE(error.isEmpty());
        EXPECT_EQ(ReadPresetFile(path("round.pst")), data);
    }
}

// In the oversized case Mode=1 stands in front of 2 MiB of spaces, so the test also fails if the
// reader takes in the start of such a file instead of refusing it whole.
TEST_F(PresetFiles, NothingReadableGivesTheDefaults) {
    EXPECT_EQ(ReadPresetFile(path("missing.pst")), TPresetData{});
    EXPECT_EQ(ReadPresetFile(dir.path()), TPresetData{}); // a folder
    EXPECT_EQ(ReadPresetFile(QString()), TPresetData{});
    EXPECT_EQ(readText(""), TPresetData{});
    // A known key under a foreign section must not reach any field.
    EXPECT_EQ(readText("[Other]\nMode=1\n"), TPresetData{});
    // Not one of our files: far too large to be a preset.
    EXPECT_EQ(readText("[GeneratorL]\nMode=1\n" + QByteArray(2 << 20, ' ')), TPresetData{});
}

// Each case pairs a text with the edit it should make to a default preset. Whole presets are
// compared, so a value that also lands in a second field fails the case.
TEST_F(PresetFiles, ValueRules) {
    const struct {
        QByteArray text;
        std::function<void(TPresetData&)> expect;
    } cases[] = {
        {"[generatorl]\nCHAINLR=0\ncurrentfrequency=440\n",
         [](auto& d) { d.GeneratorChainLR = false, d.GeneratorL.CurrentFrequency = 440; }},
        {"[GeneratorR]\r\nCurrentFrequency=0x1F4\r\nHighestFrequency=0X3e8\r\n",
         [](auto& d) {
             // Hexadecimal is accepted with either case of prefix and digits: 0x1F4 is 256 + 240 +
             // 4 = 500, 0X3e8 is 768 + 224 + 8 = 1000. The text also has CRLF line ends, which
             // must not become part of the value.
             d.GeneratorR.CurrentFrequency = 500, d.GeneratorR.HighestFrequency = 1000;
         }},
        {"[PhaseLR]\nPhase =  -45  \n", [](auto& d) { d.Phase = -45; }},
        // Not integers: the default stays.
        {"[GeneratorL]\nCurrentFrequency=1000Hz\nLowestFrequency=2.5\nHighestFrequency=\n"
         "StepWidth=0x\nStepInterval=99999999999\n",
         [](auto&) {}},
        // Low 8 bits.
        {"[GeneratorL]\nMode=257\nSignal=0x105\nStepUnit=-1\n[LevelR]\nEndMode=770\n",
         [](auto& d) {
             // 257 is 256 + 1 and leaves 1, 0x105 is 256 + 5 and leaves 5, and -1 has all bits set
             // and leaves 255. That 255 is no valid unit, but reading keeps it; rejecting it is
             // left to SanitisePreset.
             d.GeneratorL.Mode = 1, d.GeneratorL.Signal = 5, d.GeneratorL.StepUnit = 255;
             // 770 is 3 * 256 + 2, so 2 remains.
             d.LevelR.EndMode = 2;
         }},
        // Booleans: 0 is false, every other integer true.
        {"[LevelL]\nMute=2\n[LevelR]\nMute=-1\n[Modulator]\nFM=0\nAM=0x10\nNoise=yes\n",
         [](auto& d) {
             // Noise=yes is not an integer, so it is missing here: the field keeps its default
             // instead of turning true.
             d.LevelL.Mute = true, d.LevelR.Mute = true, d.Modulator.FM = false,
             d.Modulator.AM = true;
         }},
        // Lines that are not key lines are skipped; the last of two equal keys counts.
        // A broken section line opens no section.
        {"garbage\n[Attenuator\ndBl=-3\n[Attenuator]\n=5\ndBr\ndBr=-6\ndbr=-10\n",
         [](auto& d) { d.dBr = -10; }},
        {"\xEF\xBB\xBF[Modulator]\nDuration=7\n", [](auto& d) { d.Modulator.Duration = 7; }},
        {"[GeneratorL]\nSignal=5\n", [](auto& d) { d.GeneratorL.Signal = 5; }},
    };
    for (const auto& c : cases) {
        TPresetData expected;
        c.expect(expected);
        EXPECT_EQ(readText(c.text), expected) << c.text.toStdString();
    }
    // Noise stays noise once within the limits.
    EXPECT_EQ(SanitisePreset(readText("[GeneratorL]\nSignal=5\n")).GeneratorL.Signal, 5);
}

// Both edits start from defaults, and an empty expected edit means that every bad value has to end
// at its default. The unit must be settled before the step width, because the width's upper limit
// depends on it: unknown unit 9 with width 500 gives the default unit and width 100.
TEST(PresetLimits, ValuesBeyondTheLimitsAreClampedOrDefaulted) {
    const struct {
        const char* what;
        std::function<void(TPresetData&)> raw, expected;
    } cases[] = {
        {"frequencies clamped",
         [](auto& d) {
             // The range is 1 to 20000, so 0 and 20001 lie one step outside each end. INT_MIN and
             // INT_MAX show that the clamping does not overflow.
             d.GeneratorL.LowestFrequency = 0, d.GeneratorL.HighestFrequency = 20001;
             d.GeneratorL.CurrentFrequency = INT_MIN, d.GeneratorR.CurrentFrequency = INT_MAX;
         },
         [](auto& d) {
             d.GeneratorL.LowestFrequency = 1, d.GeneratorL.HighestFrequency = 20000;
             d.GeneratorL.CurrentFrequency = 1, d.GeneratorR.CurrentFrequency = 20000;
         }},
        {"limits the other way round are kept",
         [](auto& d) { d.GeneratorL.LowestFrequency = 5000, d.GeneratorL.HighestFrequency = 100; },
         [](auto& d) { d.GeneratorL.LowestFrequency = 5000, d.GeneratorL.HighestFrequency = 100; }},
        {"phase clamped", [](auto& d) { d.Phase = 181; }, [](auto& d) { d.Phase = 180; }},
        {"phase clamped below", [](auto& d) { d.Phase = -1000; }, [](auto& d) { d.Phase = -180; }},
        {"attenuator to the next step down", [](auto& d) { d.dBl = -4, d.dBr = -25; },
         [](auto& d) { d.dBl = -6, d.dBr = -30; }},
        {"attenuator beyond both ends", [](auto& d) { d.dBl = 6, d.dBr = -31; },
         [](auto& d) { d.dBl = 0, d.dBr = -30; }},
        {"attenuator steps kept", [](auto& d) { d.dBl = -3, d.dBr = -20; },
         [](auto& d) { d.dBl = -3, d.dBr = -20; }},
        {"enumerations beyond their last member",
         [](auto& d) {
             // Each number lies beyond the last valid member of its enumeration. Such a value is
             // not cut to the last member but replaced by the default, hence the empty expected
             // edit.
             d.GeneratorL.Mode = 2, d.GeneratorL.Signal = 6, d.GeneratorL.StepUnit = 8;
             d.GeneratorL.EndMode = 4, d.GeneratorL.UpDown = 2, d.LevelR.Mode = 255;
             d.LevelR.StepUnit = 3, d.LevelR.EndMode = 200, d.LevelR.UpDown = 9;
             d.Modulator.LFOMode = 5;
         },
         [](auto&) {}},
        {"last members kept",
         [](auto& d) {
             // The step width of 12 belongs to unit 7, where 12 is the widest step allowed, so
             // both limits are met exactly and nothing may change.
             d.GeneratorL.Mode = 1, d.GeneratorL.Signal = 5, d.GeneratorL.StepUnit = 7;
             d.GeneratorL.StepWidth = 12, d.GeneratorL.EndMode = 3, d.GeneratorL.UpDown = 0;
             d.LevelR.StepUnit = 2, d.Modulator.LFOMode = 4;
         },
         [](auto& d) {
             d.GeneratorL.Mode = 1, d.GeneratorL.Signal = 5, d.GeneratorL.StepUnit = 7;
             d.GeneratorL.StepWidth = 12, d.GeneratorL.EndMode = 3, d.GeneratorL.UpDown = 0;
             d.LevelR.StepUnit = 2, d.Modulator.LFOMode = 4;
         }},
        {"step interval",
         [](auto& d) {
             // 0 and -5 end at the default, so only the two level intervals appear on the expected
             // side: 2000000 is cut to 1000000, and 1 is the smallest value kept.
             d.GeneratorL.StepInterval = 0, d.GeneratorR.StepInterval = -5;
             d.LevelL.StepInterval = 2000000, d.LevelR.StepInterval = 1;
         },
         [](auto& d) { d.LevelL.StepInterval = 1000000, d.LevelR.StepInterval = 1; }},
        {"frequency step width by unit",
         [](auto& d) {
             // Unit 0 allows widths up to 20000, so 30000 is cut to that; under unit 7 a width of
             // 0 is raised to 1.
             d.GeneratorL.StepUnit = 0, d.GeneratorL.StepWidth = 30000;
             d.GeneratorR.StepUnit = 7, d.GeneratorR.StepWidth = 0;
         },
         [](auto& d) {
             d.GeneratorL.StepUnit = 0, d.GeneratorL.StepWidth = 20000;
             d.GeneratorR.StepUnit = 7, d.GeneratorR.StepWidth = 1;
         }},
        {"step width of an unknown unit follows the default unit",
         [](auto& d) { d.GeneratorL.StepUnit = 9, d.GeneratorL.StepWidth = 500; },
         [](auto& d) { d.GeneratorL.StepWidth = 100; }},
        {"level values clamped",
         [](auto& d) {
             // The outer levels have to end at their defaults, so the expected edit names only the
             // current levels: -9 becomes 0 and 65536 becomes 65535.
             d.LevelL.LowestLevel = -1, d.LevelL.HighestLevel = 70000, d.LevelL.CurrentLevel = -9;
             d.LevelR.CurrentLevel = 65536;
         },
         [](auto& d) { d.LevelL.CurrentLevel = 0, d.LevelR.CurrentLevel = 65535; }},
        {"level step width by unit",
         [](auto& d) {
             // LevelL keeps its default unit, whose limit is 100, so 101 becomes 100; unit 2
             // allows 1000, so 1001 becomes 1000.
             d.LevelL.StepWidth = 101, d.LevelR.StepUnit = 2, d.LevelR.StepWidth = 1001;
         },
         [](auto& d) {
             d.LevelL.StepWidth = 100, d.LevelR.StepUnit = 2, d.LevelR.StepWidth = 1000;
         }},
        {"modulator beyond its ranges",
         [](auto& d) {
             // Each value lies one step outside its range and has to come back as the default.
             d.Modulator.Duration = 6001, d.Modulator.HighestFrequency = 0;
             d.Modulator.LowestFrequency = 20001, d.Modulator.AMPercent = 0;
         },
         [](auto&) {}},
        {"modulator range ends kept",
         [](auto& d) {
             d.Modulator.Duration = 6000, d.Modulator.HighestFrequency = 1;
             d.Modulator.LowestFrequency = 20000, d.Modulator.AMPercent = 1;
         },
         [](auto& d) {
             d.Modulator.Duration = 6000, d.Modulator.HighestFrequency = 1;
             d.Modulator.LowestFrequency = 20000, d.Modulator.AMPercent = 1;
         }},
    };
    // The defaults must pass unchanged, otherwise the expected presets below, which are built from
    // them, would themselves lie outside the limits.
    EXPECT_EQ(SanitisePreset(TPresetData{}), TPresetData{});
    for (const auto& c : cases) {
        TPresetData raw, expected;
        c.raw(raw);
        c.expected(expected);
        EXPECT_EQ(SanitisePreset(raw), expected) << c.what;
    }
}

// Limits as the instrument states them, checked independently of the loader.
::testing::AssertionResult withinLimits(const TPresetData& d) {
    // Both ends belong to the range.
    auto in = [](int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; };
    for (const TPresetGenerator& g : {d.GeneratorL, d.GeneratorR}) {
        // Widest step width, indexed by StepUnit. The test of StepUnit comes earlier in the same
        // condition, so a unit of 8 returns a failure before the table is read; the mask keeps the
        // index within the eight entries in any case.
        const int32_t widest[] = {20000, 100, 1000, 12, 12, 12, 12, 12};
        if (!in(g.Mode, 0, 1) || !in(g.Signal, 0, 5) || !in(g.StepUnit, 0, 7) ||
            !in(g.EndMode, 0, 3) || !in(g.UpDown, 0, 1) || !in(g.LowestFrequency, 1, 20000) ||
            !in(g.HighestFrequency, 1, 20000) || !in(g.CurrentFrequency, 1, 20000) ||
            !in(g.StepInterval, 1, 1000000) || !in(g.StepWidth, 1, widest[g.StepUnit & 7]))
            return ::testing::AssertionFailure() << "generator";
    }
    for (const TPresetLevel& l : {d.LevelL, d.LevelR}) {
        // The same scheme for levels with three units: units 0 and 1 allow 100, unit 2 allows
        // 1000.
        const int32_t widest[] = {100, 100, 1000};
        if (!in(l.Mode, 0, 1) || !in(l.StepUnit, 0, 2) || !in(l.EndMode, 0, 3) ||
            !in(l.UpDown, 0, 1) || !in(l.LowestLevel, 0, 65535) || !in(l.HighestLevel, 0, 65535) ||
            !in(l.CurrentLevel, 0, 65535) || !in(l.StepInterval, 1, 1000000) ||
            !in(l.StepWidth, 1, widest[l.StepUnit % 3]))
            return ::testing::AssertionFailure() << "level";
    }
    const auto& m = d.Modulator;
    if (!in(m.LFOMode, 0, 4) || !in(m.Duration, 1, 6000) || !in(m.HighestFrequency, 1, 20000) ||
        !in(m.LowestFrequency, 1, 20000) || !in(m.AMPercent, 1, 100))
        return ::testing::AssertionFailure() << "modulator";
    const auto isStep = [](int32_t dB) {
        return dB == 0 || dB == -3 || dB == -6 || dB == -10 || dB == -20 || dB == -30;
    };
    if (!in(d.Phase, -180, 180) || !isStep(d.dBl) || !isStep(d.dBr))
        return ::testing::AssertionFailure() << "phase or attenuator";
    return ::testing::AssertionSuccess();
}

TEST_F(PresetFiles, FuzzedFilesNeverLeaveTheLimits) {
    // The fixed seed gives the same sequence at every run, so the case number in a failure message
    // leads back to the same text. Adding or removing a call of the generator changes all cases
    // after it.
    std::mt19937 rng(20261220);
    // Gives 0 to n - 1. n must be above 0, since the remainder by zero is undefined; callers that
    // pass the length of a possibly empty line add 1.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    QString error;
    ASSERT_TRUE(WritePresetFile(path("base.pst"), everyKeyChanged(), &error));
    // Splitting gives at least one entry even for empty input, so choosing a line below has
    // something to choose from.
    const QList<QByteArray> baseLines = readBytes(path("base.pst")).split('\n');
    const QByteArray alphabet = "[]=\n\r \t0123456789-+xXabcdefABCDEF;#GeneratorLevelMode";
    // Values at or just past a border: 2147483648 is one more than a 32-bit integer holds, 20001,
    // -181 and 65536 are one past the frequency, phase and level limits, and 256 leaves 0 in a
    // field that keeps the low 8 bits.
    const QByteArray values[] = {"0",           "-1",         "2147483647",
                                 "-2147483648", "2147483648", "0x",
                                 "0xFFFFFFFF",  "0x7fffffff", "99999999999999999999",
                                 "1e9",         "",           "-",
                                 "20001",       "-181",       "65536",
                                 "\xff\xfe",    "255",        "256"};
    for (int n = 0; n < 3000; ++n) {
        QByteArray text;
        if (n % 3 == 0) { // random bytes, mostly from the INI alphabet
            const int length = pick(1500);
            // About three bytes of four come from the alphabet, so sections and key lines have a
            // chance to form; the rest may be any byte, including zero.
            for (int i = 0; i < length; ++i)
                text += pick(4) ? alphabet[pick(alphabet.size())] : static_cast<char>(pick(256));
        } else { // a valid file with some lines changed
            // A copy, so the edits of one case do not carry over into the next.
            QList<QByteArray> lines = baseLines;
            for (int edits = 1 + pick(8); edits > 0; --edits) {
                QByteArray& line = lines[pick(lines.size())];
                // -1 for a line without "=", such as a section line; the edits that replace a
                // value then leave the line as it is.
                const qsizetype eq = line.indexOf('=');
                // Border values have two of the six cases and so come up twice as often as each
                // other edit.
                switch (pick(6)) {
                case 0:
                case 1:
                    if (eq >= 0) line = line.left(eq + 1) + values[pick(std::size(values))];
                    break;
                case 2:
                    if (eq >= 0) line = line.left(eq + 1) + QByteArray::number(int32_t(rng()));
                    break;
                case 3:
                    // Names are matched without regard to case, so the values of a lowered line
                    // still reach their fields.
                    line = line.toLower();
                    break;
                case 4:
                    // The added 1 permits the full length, which changes nothing, and keeps an
                    // empty line from asking for a choice among none.
                    line.truncate(pick(int(line.size()) + 1));
                    break;
                case 5:
                    // The inserted byte can be a line break, "=" or "]", which splits the line or
                    // changes what kind of line it is.
                    line.insert(pick(int(line.size()) + 1), char(pick(256)));
                    break;
                }
            }
            text = lines.join(pick(2) ? "\n" : "\r\n");
        }
        WriteTextFile(path("fuzz.pst"), text);
        // LoadPresetData and not ReadPresetFile, which would hand back values outside the limits,
        // such as a StepUnit of 255.
        const TPresetData loaded = LoadPresetData(path("fuzz.pst"));
        // The text goes out as hex because it can hold zero and unprintable bytes; the failing
        // file can be rebuilt from it exactly.
        ASSERT_TRUE(withinLimits(loaded)) << "case " << n << ": " << text.toHex().toStdString();
        // Values already within the limits must not move when the rules are applied a second time.
        ASSERT_EQ(SanitisePreset(loaded), loaded) << "case " << n;
    }
    // Long lines and odd bytes within the size a file may have.
    for (const QByteArray& text :
         {QByteArray(900000, 'x'), "[GeneratorL]\nCurrentFrequency=" + QByteArray(900000, '9'),
          QByteArray(5000, '\0'), QByteArray(100000, '['), QByteArray(100000, '=')}) {
        WriteTextFile(path("fuzz.pst"), text);
        EXPECT_TRUE(withinLimits(LoadPresetData(path("fuzz.pst"))));
    }
}

// ---- writing whole or not at all

class FileWriting : public PresetFiles {
protected:
    const QByteArray oldText = "[GeneratorL]\nCurrentFrequency=123\n";
    void writeOld() { WriteTextFile(path("old.pst"), oldText); }
    // Hidden entries are included so that a leftover temporary file shows up even if its name
    // begins with a dot.
    QStringList folderEntries() const {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

TEST_F(FileWriting, ImpossibleTargetsFailWithAReason) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.pst"));
    // A folder in the place of the file, a missing parent folder and an empty path.
    for (const QString& target : {path("folder.pst"), path("no such folder/x.pst"), QString()}) {
        QString error;
        EXPECT_FALSE(WritePresetFile(target, everyKeyChanged(), &error)) << target.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_TRUE(QFileInfo(path("folder.pst")).isDir());
    // The failed attempts may neither replace the folder nor leave anything beside it.
    EXPECT_EQ(folderEntries(), QStringList{"folder.pst"});
}

// Lowers the file size limit of this process, as a full disk would, for the scope.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &fOld);
        fOldHandler = signal(SIGXFSZ, SIG_IGN); // the write fails instead of ending the process
        rlimit limit = fOld;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without special rights.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit() {
        // The limit goes back before the signal handler: in the other order a write in between
        // could still exceed the limit and end the process.
        setrlimit(RLIMIT_FSIZE, &fOld);
        signal(SIGXFSZ, fOldHandler);
    }

private:
    rlimit fOld{};
    void (*fOldHandler)(int) = nullptr;
};

TEST_F(FileWriting, AFullDiskLeavesTheOldFile) {
    writeOld();
    QString error;
    {
        // 16 bytes are fewer than the preset needs, so the write breaks off partway. The inner
        // scope lifts the limit before the results are checked and before the second write, which
        // needs the full size.
        TFileSizeLimit full(16);
        EXPECT_FALSE(WritePresetFile(path("old.pst"), everyKeyChanged(), &error));
    }
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readBytes(path("old.pst")), oldText);
    EXPECT_EQ(folderEntries(), QStringList{"old.pst"}); // no temporary file left behind
    // The same target can be written once there is room, so the failed attempt left nothing that
    // blocks it.
    EXPECT_TRUE(WritePresetFile(path("old.pst"), everyKeyChanged(), &error));
    EXPECT_EQ(ReadPresetFile(path("old.pst")), everyKeyChanged());
}

TEST_F(FileWriting, AProcessKilledWhileWritingLeavesTheOldFile) {
    writeOld();
    const QString target = path("old.pst");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The kernel ends the process with SIGXFSZ in the middle of writing.
        signal(SIGXFSZ, SIG_DFL);
        // Soft and hard limit both drop to 16 bytes, but only in the child; the parent's limits
        // are untouched.
        rlimit limit{16, 16};
        setrlimit(RLIMIT_FSIZE, &limit);
        WritePresetFile(target, everyKeyChanged(), nullptr);
        // Reached only if the write was not cut off. _exit skips destructors and exit handlers, so
        // the child does not go on with the test or delete the temporary folder the parent still
        // uses.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Proves that the child really died of the size limit; without this an unchanged file could
    // also mean that nothing was attempted.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    // Only the target is checked, since a killed process gets no chance to clean up after itself.
    EXPECT_EQ(readBytes(target), oldText);
}

TEST_F(FileWriting, TheWrittenFileHoldsEveryKeyAndNothingElse) {
    WriteTextFile(path("p.pst"), "[Unknown]\nKey=1\n[GeneratorL]\nOther=2\n");
    ASSERT_TRUE(WritePresetFile(path("p.pst"), TPresetData{}, nullptr));
    const QByteArray text = readBytes(path("p.pst"));
    EXPECT_FALSE(text.contains("Unknown"));
    EXPECT_FALSE(text.contains("Other"));
    // The written defaults must match this shipped preset byte for byte, so a changed default, key
    // or key order calls for a change of that file as well.
    EXPECT_EQ(text, readBytes(ZENTAVO_PRESET_SOURCES "/de/1kHz Sinus L=R.pst"));
}

// ---- the preset list

TEST_F(PresetFiles, PresetExtensionIsAddedUnlessPresent) {
    const struct {
        const char *given, *expected;
    } cases[] = {
        {"/p/Mein Preset", "/p/Mein Preset.pst"},
        {"/p/x.pst", "/p/x.pst"},
        {"/p/x.PST", "/p/x.PST"},
        {"/p/Test 1.5 kHz", "/p/Test 1.5 kHz.pst"},
        {"/p/x.txt", "/p/x.txt.pst"},
        {"/p/x.", "/p/x.pst"},
        {"/p.d/name", "/p.d/name.pst"},
        {"/p/.pst", "/p/.pst"},
    };
    // Only a final ".pst" in either case counts as the extension: the dot in "1.5 kHz" does not,
    // "x.txt" keeps its ending and gains another, and the trailing dot of "x." is not doubled.
    for (const auto& c : cases)
        EXPECT_EQ(WithPresetExtension(c.given), c.expected) << c.given;

    ASSERT_TRUE(WritePresetFile(WithPresetExtension(path("Neu")), TPresetData{}, nullptr));
    EXPECT_TRUE(ListPresetNames(dir.path()).contains("Neu"));
}

TEST_F(PresetFiles, ListShowsEveryPresetEntryWithoutItsExtension) {
    // The last three names must stay out of the list: the extension has to stand at the end and
    // include its dot. A file named just ".pst" is listed with an empty name.
    for (const char* name : {"Alpha.pst", "Übung.pst", ".pst", ".versteckt.pst", "GROSS.PST",
                             "notes.txt", "x.pst.bak", "pst"})
        WriteTextFile(path(name), "");
    ASSERT_TRUE(QDir(dir.path()).mkdir("Ordner.pst"));
    QStringList names = ListPresetNames(dir.path());
    // Sorted here because the test makes no demand on the order in which the names are listed.
    names.sort();
    EXPECT_EQ(names, (QStringList{"", ".versteckt", "Alpha", "GROSS", "Ordner", "Übung"}));
    EXPECT_EQ(ListPresetNames(path("missing")), QStringList{});
    EXPECT_EQ(PresetIndexOf(path("missing"), path("missing/Alpha.pst")), -1);
    // The temporary folder lives until the end of the full expression, so it exists and is empty
    // during the call.
    EXPECT_EQ(PresetIndexOf(QTemporaryDir().path(), "x.pst"), -1);
}

TEST_F(PresetFiles, IndexOfFoldsOnlyTheLettersAToZ) {
    for (const char* name : {"Alpha.pst", "Übung.pst", ".pst", "Beta.pst"})
        WriteTextFile(path(name), "");
    const QStringList names = ListPresetNames(dir.path());
    const struct {
        // Only the last part of the path is compared, and it needs the extension. "ÜBUNG.pst"
        // matches because B to G fold while Ü is equal already; "übung.pst" differs in a letter
        // outside A to Z.
        const char* fileName;
        const char* listed; // nullptr: no entry
    } cases[] = {
        {"/elsewhere/Alpha.pst", "Alpha"},
        {"ALPHA.PST", "Alpha"},
        {"alpha.pst", "Alpha"},
        {"Übung.pst", "Übung"},
        {"ÜBUNG.pst", "Übung"},
        {"übung.pst", nullptr},
        {"/x/.pst", ""},
        {"Alpha", nullptr},
        {"Gamma.pst", nullptr},
        {"/x/", nullptr},
    };
    for (const auto& c : cases) {
        // The position is looked up in the list itself, so the test does not depend on the listing
        // order.
        const int expected = c.listed ? static_cast<int>(names.indexOf(c.listed)) : -1;
        EXPECT_EQ(PresetIndexOf(dir.path(), c.fileName), expected) << c.fileName;
    }
}

TEST_F(PresetFiles, IndexOfTakesTheLaterOfEqualNames) {
    for (const char* name : {"alpha.pst", "x.pst", "ALPHA.pst", "Alpha.PST"})
        WriteTextFile(path(name), "");
    const QStringList names = ListPresetNames(dir.path());
    // All three spellings fold to the same name on a file system that tells case apart, and the
    // one listed last must win whatever the order; "x" is there as an entry that does not match.
    const int later = static_cast<int>(
        std::max({names.indexOf("alpha"), names.indexOf("ALPHA"), names.indexOf("Alpha")}));
    EXPECT_EQ(PresetIndexOf(dir.path(), "Alpha.pst"), later);
}

// ---- the presets that ship

TEST(ShippedPresets, AreCompleteValidAndCopiedIntoTheOutputFolder) {
    // Checked first, since without the variable the path below would point to "/DefaultPresets/"
    // in the root folder.
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("ZENTAVO_OUT")) << "run through ctest";
    const QString out = qEnvironmentVariable("ZENTAVO_OUT") + "/DefaultPresets/";
    for (const QString& language : {QStringLiteral("de"), QStringLiteral("en")}) {
        const QString sources = QStringLiteral(ZENTAVO_PRESET_SOURCES "/") + language + "/";
        const QStringList shipped = QDir(sources).entryList({"*.pst"}, QDir::Files);
        // Keeps an empty or wrong source folder from passing with nothing compared.
        ASSERT_GE(shipped.size(), 2);
        // Nothing but the copies: a stale file there would reach the users' folders.
        EXPECT_EQ(
            QDir(out + language).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            shipped);
        for (const QString& name : shipped) {
            SCOPED_TRACE((language + "/" + name).toStdString());
            const QByteArray source = readBytes(sources + name);
            EXPECT_EQ(readBytes(out + language + "/" + name), source);
            // Read without clamping, so a shipped value outside the limits is found instead of
            // being corrected on the way in.
            const TPresetData data = ReadPresetFile(out + language + "/" + name);
            EXPECT_TRUE(withinLimits(data));
            // Written back the same: every key present, nothing else, in the program's own form.
            QTemporaryDir temp;
            ASSERT_TRUE(WritePresetFile(temp.filePath("p.pst"), data, nullptr));
            EXPECT_EQ(readBytes(temp.filePath("p.pst")), source);
        }
    }
    const TPresetData defaults;
    EXPECT_EQ(ReadPresetFile(out + "de/1kHz Sinus L=R.pst"), defaults);
    EXPECT_EQ(ReadPresetFile(out + "en/1kHz Sine L=R.pst"), defaults);

    const struct {
        const char *german, *english;
        // States what the preset's name promises, so that a pair that agrees but holds the wrong
        // settings still fails.
        std::function<bool(const TPresetData&)> holds;
    } pairs[] = {
        {"440 Hz Kammerton.pst", "440 Hz reference.pst",
         [](const auto& d) { return d.GeneratorL.CurrentFrequency == 440 && d.GeneratorChainLR; }},
        {"Oktavsweep 20 Hz - 20 kHz.pst", "Octave sweep 20 Hz - 20 kHz.pst",
         [](const auto& d) {
             const auto& g = d.GeneratorL;
             return g.Mode == 1 && g.StepUnit == 7 && g.LowestFrequency == 20 &&
                    g.HighestFrequency == 20000 && g.EndMode == 0 && d.GeneratorR == g;
         }},
        {"Phase 90 Grad.pst", "Stereo phase 90 deg.pst",
         [](const auto& d) {
             return d.Phase == 90 && d.GeneratorChainLR && d.LevelChainLR && d.AttenuatorChainLR;
         }},
        {"Pegelsweep.pst", "Level sweep.pst",
         [](const auto& d) {
             return d.LevelL.Mode == 1 && d.LevelL.StepUnit == 1 && d.LevelR == d.LevelL;
         }},
    };
    for (const auto& p : pairs) {
        const TPresetData german = ReadPresetFile(out + "de/" + p.german);
        EXPECT_EQ(german, ReadPresetFile(out + "en/" + p.english)) << p.german;
        // Two missing files would both read as defaults and so count as equal; this comparison
        // catches that.
        EXPECT_NE(german, defaults) << p.german;
        EXPECT_TRUE(p.holds(german)) << p.german;
    }
}

} // namespace
