// Where the files the programs write live, and what the first start puts there.
#include "common/DataFolder.h"
#include "common/ProgramFolder.h"
#include "i18n/Sprachen.h"
#include "persistence/UserFolder.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// A missing file reads as empty, so a comparison with its expected content still fails.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Hidden entries are included so that leftovers under a dotted name show up too. Sorting by name
// lets the result be compared with a fixed list; a missing folder gives an empty one.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                  QDir::Name);
}

// Both lists are in name order because they are compared directly with what entries returns.
const QStringList kGerman{"1kHz Sinus L=R.pst", "Pegelsweep.pst"};
const QStringList kEnglish{"1kHz Sine L=R.pst", "Level sweep.pst"};

// A program folder with its two shipped sets, each file holding its own name.
class UserFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        program = dir.filePath("program/");
        for (const auto& [language, names] :
             {std::pair{"de", kGerman}, std::pair{"en", kEnglish}}) {
            ASSERT_TRUE(QDir().mkpath(program + "DefaultPresets/" + language));
            for (const QString& name : names)
                WriteTextFile(program + "DefaultPresets/" + language + "/" + name, name.toUtf8());
        }
        SetProgramFolder(program);
    }
    // The program folder is process-wide state; without the reset the next test would start with a
    // path whose temporary folder is gone.
    void TearDown() override { SetProgramFolder({}); }
    QTemporaryDir dir;
    QString program;
};

TEST_F(UserFolder, AWritableProgramFolderKeepsEverything) {
    // SetUp makes no Presets folder, so these functions are asked for paths that need not exist
    // yet.
    EXPECT_EQ(DataFolder(), program);
    EXPECT_EQ(PresetsFolder(), program + "Presets/");
    EXPECT_EQ(InPresetsFolder(program + "Presets/x.pst"), program + "Presets/x.pst");
}

TEST_F(UserFolder, AProgramFolderThatTakesNoFileSendsThemToTheUsersConfigFolder) {
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The test relies on the variable being set by its surroundings. Without this check an empty
    // value would turn the expected paths into /Zentavo/ at the root.
    ASSERT_FALSE(config.isEmpty());
    // A folder that does not exist takes no file either, which gives the read-only case without
    // changing any permissions.
    SetProgramFolder(dir.filePath("missing/"));
    EXPECT_EQ(DataFolder(), config + "/Zentavo/");
    EXPECT_EQ(PresetsFolder(), config + "/Zentavo/Presets/");
    // A stored preset path keeps naming its preset; other paths stay as they are.
    EXPECT_EQ(InPresetsFolder(dir.filePath("missing/Presets/Mein Test.pst")),
              config + "/Zentavo/Presets/Mein Test.pst");
    // One path lies in another subfolder, one only begins with the word Presets, and one is
    // outside the program folder. A plain prefix test without the slash would wrongly redirect the
    // second.
    for (const QString& other : {dir.filePath("missing/Backgrounds/Sand panel.bmp"),
                                 dir.filePath("missing/Presets.pst"), QString("/home/u/x.pst")})
        EXPECT_EQ(InPresetsFolder(other), other);
}

TEST_F(UserFolder, ANewPresetsFolderHoldsTheSetOfTheLanguageInUse) {
    // Only 0 selects the German set; other numbers, even 255, which names no language here, get
    // the English one.
    const struct {
        int language;
        QStringList set;
    } cases[] = {{0, kGerman}, {1, kEnglish}, {2, kEnglish}, {255, kEnglish}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // A folder left from the round before would count as existing and would not be filled
        // again.
        QDir(program + "Presets").removeRecursively();
        SeedDataFolder(c.language);
        EXPECT_EQ(entries(program + "Presets"), c.set);
        for (const QString& name : c.set)
            EXPECT_EQ(readBytes(program + "Presets/" + name), name.toUtf8());
        // Nothing is left beside it.
        EXPECT_EQ(entries(program), (QStringList{"DefaultPresets", "Presets"}));
    }
}

TEST_F(UserFolder, AnExistingPresetsFolderIsNeverTouched) {
    const struct {
        const char* name;
        // Builds the state found at the start; `after` is what must still be there once seeding
        // has run.
        std::function<void()> make;
        QStringList after;
    } cases[] = {
        {"empty", [&] { QDir().mkpath(program + "Presets"); }, {}},
        {"the user's own and an edited shipped one",
         [&] {
             QDir().mkpath(program + "Presets");
             WriteTextFile(program + "Presets/Mein Test.pst", "mine");
             WriteTextFile(program + "Presets/1kHz Sine L=R.pst", "edited");
         },
         {"1kHz Sine L=R.pst", "Mein Test.pst"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(program + "Presets").removeRecursively();
        c.make();
        // Language 0 would add Pegelsweep.pst if the folder were filled, so a missing guard shows
        // up in both cases.
        SeedDataFolder(0);
        EXPECT_EQ(entries(program + "Presets"), c.after);
    }
    // The folder of the last case is still there, since removal happens at the start of a round.
    EXPECT_EQ(readBytes(program + "Presets/1kHz Sine L=R.pst"), "edited");
    EXPECT_EQ(readBytes(program + "Presets/Mein Test.pst"), "mine");

    // A file of that name is not a folder to fill either.
    QDir(program + "Presets").removeRecursively();
    WriteTextFile(program + "Presets", "a file");
    SeedDataFolder(0);
    EXPECT_EQ(readBytes(program + "Presets"), "a file");
}

// An empty Presets folder would be taken for the user's own and, as the test before shows, stay
// empty on later starts.
TEST_F(UserFolder, WithoutAShippedSetNoPresetsFolderIsMade) {
    QDir(program + "DefaultPresets").removeRecursively();
    SeedDataFolder(0);
    EXPECT_FALSE(QFileInfo::exists(program + "Presets"));
}

// Runs the first start of a user whose program folder takes no file: root cannot be kept out of
// a folder, so the start runs as nobody in a child process. Returns the child's exit code.
class UnwritableProgramFolder : public UserFolder {
protected:
    void SetUp() override {
        UserFolder::SetUp();
        // Lies beside the program folder, not in it, so it stays writable when the program folder
        // is locked.
        config = dir.filePath("config");
        ASSERT_TRUE(QDir().mkpath(config));
    }
    // Gives 0 when the child got through the seeding; other values come from asUser.
    int firstStart(int language) {
        return asUser([language] {
            SeedDataFolder(language);
            return 0;
        });
    }
    // Runs `work` with the program folder set; its result, or 3 when the folder rule failed.
    int asUser(const std::function<int()>& work) {
        // Read and enter, but no write. The temporary folder is created for its owner alone, so it
        // is opened to 0755 for nobody to reach what is inside.
        const mode_t readOnly = 0555;
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        ::chmod(QFile::encodeName(program).constData(), readOnly);
        // Null when the system has no such user. Run by root, the child then ends with 126 instead
        // of testing with root's rights.
        const passwd* nobody = ::getpwnam("nobody");
        if (::geteuid() == 0 && nobody) {
            // The user's folder is the user's own.
            QStringList owned{config};
            for (QDirIterator it(config, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                 QDirIterator::Subdirectories);
                 it.hasNext();)
                owned << it.next();
            for (const QString& path : owned)
                if (::chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid))
                    return -1;
        }
        // The child works on a copy of the memory: the program folder and environment it sets do
        // not reach the test process.
        const pid_t child = ::fork();
        if (child == 0) {
            // A copy that blocks (a pipe) ends the child instead of the test.
            ::alarm(10);
            // The group has to change first, because after setuid the process no longer has the
            // right to change it.
            if (::geteuid() == 0 &&
                (!nobody || ::setgid(nobody->pw_gid) || ::setuid(nobody->pw_uid)))
                _exit(126);
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
            SetProgramFolder(program);
            if (DataFolder() != config + "/Zentavo/") _exit(3);
            // _exit runs no exit handlers and flushes no buffers copied from the test process.
            // Only the low 8 bits arrive, so `work` should return 0 to 255 and avoid 3 and 126.
            _exit(work());
        }
        // Once the child has ended, the program folder is made writable again so that the test can
        // go on using it and the temporary folder can be removed.
        int status = 0;
        ::waitpid(child, &status, 0);
        ::chmod(QFile::encodeName(program).constData(), 0755);
        // A child ended by a signal gives 128 plus its number: the alarm, signal 14 on Linux,
        // shows up as 142.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    QString user(const QString& name = {}) const { return config + "/Zentavo/" + name; }
    QString config;
};

TEST_F(UnwritableProgramFolder, TheFirstStartCopiesSettingsLanguageAndTheLanguagesPresets) {
    WriteTextFile(program + "Zentavo.ini", "[Zentavo20]\nLeftPos=7\n");
    WriteTextFile(program + "SPRACHE.INI", "[Sprache]\nSprache=1\n");
    ASSERT_EQ(firstStart(1), 0);
    EXPECT_EQ(entries(user()), (QStringList{"Presets", "SPRACHE.INI", "Zentavo.ini"}));
    EXPECT_EQ(readBytes(user("Zentavo.ini")), "[Zentavo20]\nLeftPos=7\n");
    EXPECT_EQ(readBytes(user("SPRACHE.INI")), "[Sprache]\nSprache=1\n");
    EXPECT_EQ(entries(user("Presets")), kEnglish);
    // The program folder holds what it held before, with no Presets folder added.
    EXPECT_EQ(entries(program), (QStringList{"DefaultPresets", "SPRACHE.INI", "Zentavo.ini"}));
}

TEST_F(UnwritableProgramFolder, WhatTheUserHasStaysAndOnlyWhatIsMissingIsAdded) {
    WriteTextFile(program + "Zentavo.ini", "[Zentavo20]\nLeftPos=7\n");
    WriteTextFile(program + "SPRACHE.INI", "[Sprache]\nSprache=1\n");
    // Made by the test process; asUser hands the folder over to nobody before the start runs.
    QDir().mkpath(user("Presets"));
    WriteTextFile(user("Zentavo.ini"), "[Zentavo20]\nLeftPos=99\n");
    WriteTextFile(user("Presets/Mein Test.pst"), "mine");
    ASSERT_EQ(firstStart(0), 0);
    // 99 and not 7: the user's file wins over the one in the program folder, while the missing
    // language file is still copied.
    EXPECT_EQ(readBytes(user("Zentavo.ini")), "[Zentavo20]\nLeftPos=99\n");
    EXPECT_EQ(readBytes(user("SPRACHE.INI")), "[Sprache]\nSprache=1\n");
    // An existing Presets folder counts as complete, so no shipped preset joins the user's own.
    EXPECT_EQ(entries(user("Presets")), QStringList{"Mein Test.pst"});
}

TEST_F(UnwritableProgramFolder, OnlyRegularFilesAreCopied) {
    // Opening a pipe for reading waits for a writer, and there is none here. A start that tried to
    // copy it would hang until the alarm ends the child.
    ASSERT_EQ(::mkfifo(QFile::encodeName(program + "Zentavo.ini").constData(), 0644), 0);
    ASSERT_TRUE(QDir().mkpath(program + "SPRACHE.INI"));
    ASSERT_EQ(firstStart(0), 0) << "a pipe must not hold the start";
    // Neither the pipe nor the folder is copied, yet the presets are still put in place after
    // them.
    EXPECT_EQ(entries(user()), QStringList{"Presets"});
    EXPECT_EQ(entries(user("Presets")), kGerman);
}
TEST_F(UnwritableProgramFolder, TheLanguageFileIsTheUsersOwnElseTheProgramFolders) {
    WriteTextFile(program + "SPRACHE.INI", "[Sprache]\nSprache=1\n");
    // Before any start of ZentavoGen (ZentavoRemote makes no folder) and with the user's own.
    EXPECT_EQ(asUser([] { return ReadLanguage() == 1 ? 0 : 4; }), 0);
    // The user's file is written inside the child, as that user. It says 0 against 1 in the
    // program folder, so the result shows which was read; 4 means the wrong language, 3 the wrong
    // folder.
    EXPECT_EQ(asUser([&] {
                  QDir().mkpath(user());
                  WriteTextFile(user("SPRACHE.INI"), "[Sprache]\nSprache=0\n");
                  return ReadLanguage() == 0 ? 0 : 4;
              }),
              0);
}
} // namespace
