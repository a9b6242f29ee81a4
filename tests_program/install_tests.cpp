// Desktop integration: an installation under a prefix is one folder the installed program runs
// from, with a menu entry that validates; and a program folder the user may not write sends the
// program's own files to the user's folder.
#include "testing/TestSupport.h"
#include "tests_program/ProgramUnderTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <pwd.h>
#include <thread>
#include <unistd.h>

namespace {
// Runs a command to its end; empty when it succeeded, else its output.
QString run(const QString& program, const QStringList& arguments, QString* output = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(300000)) return program + " did not finish";
    const QString text = QString::fromLocal8Bit(process.readAll());
    if (output) *output = text;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + " failed: " + text;
    return {};
}

class Install : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(prefix.isValid());
        ASSERT_EQ(
            run(CMAKE_COMMAND_PATH, {"--install", ZENTAVO_BUILD_DIR, "--prefix", prefix.path()}),
            "");
    }
    QString installed(const QString& relative) const { return prefix.filePath(relative); }
    QString folder() const { return installed("lib/zentavo/"); }
    QTemporaryDir prefix;
};

TEST_F(Install, GivesOneFolderFromWhichTheInstalledProgramStarts) {
    for (const char* name :
         {"ZentavoGen", "ZentavoRemote", "TITEL.BMP", "Backgrounds/Silver panel.jpg",
          "DefaultPresets/de/1kHz Sinus L=R.pst", "DefaultPresets/en/1kHz Sine L=R.pst",
          "ANLEITUNG.qch", "MANUAL.qch", "ANLEITUNG/index.html", "ANLEITUNG/calibration.html",
          "MANUAL/index.html", "MANUAL/remote.html", "MANUAL/style.css"})
        EXPECT_TRUE(QFileInfo(folder() + name).isFile()) << name;
    // A run of the build leaves its state files and its presets in the output folder; they are
    // not installed.
    for (const char* name : {"Zentavo.ini", "CurrentSettings.ini", "Temp.wav", "Presets"})
        EXPECT_FALSE(QFileInfo::exists(folder() + name)) << name;
    for (const char* name : {"ZentavoGen", "ZentavoRemote"})
        EXPECT_EQ(QFileInfo(installed("bin/") + name).canonicalFilePath(),
                  QFileInfo(folder() + name).canonicalFilePath())
            << name;

    TProgramUnderTest program(folder());
    ASSERT_EQ(program.start().toStdString(), "") << program.output().toStdString();
    EXPECT_EQ(program.command(40, 440), 0);
    ASSERT_TRUE(program.stop(SIGTERM));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    // A folder it may write is its own: it keeps its state beside itself, and its presets are
    // the German set (no language file).
    TIniFile state(folder() + "CurrentSettings.ini");
    ASSERT_TRUE(state.loaded());
    EXPECT_EQ(state.number("GeneratorL", "CurrentFrequency"), 440);
    EXPECT_TRUE(QFileInfo(folder() + "Zentavo.ini").isFile());
    EXPECT_EQ(QDir(folder() + "Presets").entryList(QDir::Files),
              QDir(folder() + "DefaultPresets/de").entryList(QDir::Files));
}

TEST_F(Install, TheMenuEntryValidatesAndNamesTheInstalledProgramAndIcon) {
    const QString entry = installed("share/applications/ZentavoGen.desktop");
    QString report;
    EXPECT_EQ(run(DESKTOP_FILE_VALIDATE, {entry}, &report).toStdString(), "");
    EXPECT_EQ(report.trimmed(), "") << "no warnings either";

    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    const auto exec =
        QRegularExpression("^Exec=\"([^\"]*)\"$", QRegularExpression::MultilineOption).match(text);
    ASSERT_TRUE(exec.hasMatch()) << text.toStdString();
    EXPECT_EQ(exec.captured(1), folder() + "ZentavoGen");
    EXPECT_TRUE(QFileInfo(exec.captured(1)).isExecutable());

    const auto icon =
        QRegularExpression("^Icon=(.+)$", QRegularExpression::MultilineOption).match(text);
    ASSERT_TRUE(icon.hasMatch());
    QFile picture(installed("share/icons/hicolor/scalable/apps/") + icon.captured(1) + ".svg");
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly)) << picture.fileName().toStdString();
    EXPECT_TRUE(picture.readAll().contains("<svg"));
}

// A program folder the user may not write (a system installation): the program keeps what it
// writes in the user's folder, seeded from the program folder at the first start, and says
// nothing about it.
TEST(UnwritableFolder, TheProgramKeepsItsFilesInTheUsersFolder) {
    TProgramUnderTest program;
    ASSERT_EQ(program.setupError().toStdString(), "");
    const QString folder = program.programFolder() + "/";
    const QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString user = home.filePath("config/Zentavo/");
    ASSERT_TRUE(QDir().mkpath(home.filePath("config")));
    program.setEnvironment("XDG_CONFIG_HOME", home.filePath("config"));
    // English, and a stored preset and background in the program folder.
    WriteTextFile(folder + "SPRACHE.INI", "[Sprache]\nSprache=1\n");
    ASSERT_TRUE(program.writeSettings({{"CurrentPresetFile", folder + "Presets/Level sweep.pst"},
                                       {"Bitmapfile", folder + "Backgrounds/Sand panel.bmp"}}));
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                          QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    const auto writable = QFile::permissions(folder);
    QFile::setPermissions(folder, readOnly);
    struct TRestore {
        QString folder;
        QFileDevice::Permissions permissions;
        ~TRestore() { QFile::setPermissions(folder, permissions); }
    } restore{folder, writable};

    // Root writes wherever it likes, so then the program and its client run as nobody.
    unsigned uid = ::geteuid(), gid = ::getegid();
    if (uid == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        uid = nobody->pw_uid;
        gid = nobody->pw_gid;
        program.runAsUser(uid, gid);
        QFile::setPermissions(home.path(), readOnly | QFileDevice::WriteOwner);
        ASSERT_EQ(::chown(QFile::encodeName(home.filePath("config")).constData(), uid, gid), 0);
        // Nobody has no sound server; it must not try to start one.
        program.setEnvironment("PULSE_SERVER", "unix:" + program.runtimeFolder() + "/none");
    }
    ASSERT_EQ(program.launch().toStdString(), "");
    const QString socket = program.socketPath();
    const qint64 pid = program.pid();
    EXPECT_EQ(RunAsUser(uid, gid,
                        [&] {
                            return SendWhenUp(socket, pid, {{40, 440}});
                        }),
              0)
        << program.output().toStdString();
    ASSERT_TRUE(program.stop(SIGTERM)) << "the end is not held up";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_FALSE(program.output().contains("ZentavoGen: ")) << program.output().toStdString();

    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    TIniFile state(user + "CurrentSettings.ini");
    ASSERT_TRUE(state.loaded()) << program.output().toStdString();
    EXPECT_EQ(state.number("GeneratorL", "CurrentFrequency"), 440);
    TIniFile language(user + "SPRACHE.INI");
    EXPECT_EQ(language.number("Sprache", "Sprache"), 1);
    EXPECT_EQ(QDir(user + "Presets").entryList(QDir::Files),
              QDir(folder + "DefaultPresets/en").entryList(QDir::Files));
    // The stored paths still name what they named: the background in the program folder, the
    // preset in the user's presets (the preset list found and selected it).
    TIniFile settings(user + "Zentavo.ini");
    EXPECT_EQ(settings.text("Zentavo20", "CurrentPresetFile"), user + "Presets/Level sweep.pst");
    EXPECT_EQ(settings.text("Zentavo20", "Bitmapfile"), folder + "Backgrounds/Sand panel.bmp");
}
} // namespace
