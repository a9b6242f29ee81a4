// Desktop integration: an installation under a prefix is one folder the installed program runs
// from, with a menu entry that validates; and a program folder it may not write to is told once
// and never holds up the end.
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
          "Presets/1kHz Sinus L=R.pst", "Presets/1kHz Sine L=R.pst", "ANLEITUNG.qch", "MANUAL.qch",
          "ANLEITUNG/index.html", "ANLEITUNG/calibration.html", "MANUAL/index.html",
          "MANUAL/remote.html", "MANUAL/style.css"})
        EXPECT_TRUE(QFileInfo(folder() + name).isFile()) << name;
    // A run of the build leaves its state files in the output folder; they are not installed.
    for (const char* name : {"Zentavo.ini", "CurrentSettings.ini", "Temp.wav"})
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
    // It keeps its state beside itself, in the installed folder.
    TIniFile state(folder() + "CurrentSettings.ini");
    ASSERT_TRUE(state.loaded());
    EXPECT_EQ(state.number("GeneratorL", "CurrentFrequency"), 440);
    EXPECT_TRUE(QFileInfo(folder() + "Zentavo.ini").isFile());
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

TEST(UnwritableFolder, TheProgramStartsSaysSoOnceAndEndsCleanly) {
    TProgramUnderTest program;
    ASSERT_EQ(program.setupError().toStdString(), "");
    const QString folder = program.programFolder();
    const auto writable = QFile::permissions(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                      QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                      QFileDevice::ReadOther | QFileDevice::ExeOther);
    struct TRestore {
        QString folder;
        QFileDevice::Permissions permissions;
        ~TRestore() { QFile::setPermissions(folder, permissions); }
    } restore{folder, writable};
    // Root writes wherever it likes, so the program then runs as nobody.
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        program.runAsUser(nobody->pw_uid, nobody->pw_gid);
        // Nobody has no sound server; it must not try to start one.
        program.setEnvironment("PULSE_SERVER", "unix:" + program.runtimeFolder() + "/none");
    }

    const QString nativeFolder = QDir::toNativeSeparators(folder + "/");
    const auto timesTold = [&] {
        int told = 0;
        for (const QString& line : program.output().split('\n'))
            if (line.startsWith("ZentavoGen: ") && line.contains(nativeFolder)) ++told;
        return told;
    };
    if (::geteuid() == 0) {
        // The socket answers its owner only; the notice comes at the end of the start-up.
        ASSERT_EQ(program.launch().toStdString(), "");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (timesTold() == 0 && program.isRunning() &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } else {
        ASSERT_EQ(program.start().toStdString(), "") << program.output().toStdString();
        EXPECT_EQ(program.command(40, 440), 0);
    }
    EXPECT_TRUE(program.isRunning()) << program.output().toStdString();
    ASSERT_TRUE(program.stop(SIGTERM)) << "the end is not held up";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    for (const char* name : {"Zentavo.ini", "CurrentSettings.ini"})
        EXPECT_FALSE(QFileInfo::exists(program.file(name))) << name;
    EXPECT_EQ(timesTold(), 1) << program.output().toStdString();
}
} // namespace
