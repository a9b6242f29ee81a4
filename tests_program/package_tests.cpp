// The Debian package: built from this build, checked by the distribution's own tools, installed
// into this machine with dpkg, run by a user created for the test, and removed again. The
// machine is left as it was: the package goes even when a check fails, and so does the user.
#include "tests_program/ProgramUnderTest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Two tests share one suite fixture: whyNot() decides whether this machine qualifies, cpack then
// builds the .deb into a temporary folder, and SetUp() fails or skips each test while `reason`
// holds a text. The first test only reads the archive. The second takes dpkg's lock, makes a user,
// arms the removal and installs, in that order, because the destructors undo it backwards: purge,
// delete the user, drop the folder, release the lock. External tools go through run(), which
// returns exit code and output together.
struct TResult {
    int code = -1; // -1: did not run or did not end
    QString output;
};

// Standard error is merged into the output, so a failed check can print what the tool said. Each
// call may take up to five minutes (300000 ms).
TResult run(const QString& program, const QStringList& arguments,
            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    TResult result;
    // False on a timeout, but also when the program could not be started; both end with code -1
    // and the same text.
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished();
        result.output = program + " did not finish";
        return result;
    }
    result.output = QString::fromLocal8Bit(process.readAll());
    // A process ended by a signal has no exit code of its own: code stays -1, so a comparison with
    // 0 fails, while its output is kept.
    if (process.exitStatus() == QProcess::NormalExit) result.code = process.exitCode();
    return result;
}

// Searches these folders instead of PATH, which may lack the sbin ones. The result is empty if the
// tool is in none of them.
QString tool(const char* name) {
    return QStandardPaths::findExecutable(name, {"/usr/sbin", "/usr/bin", "/sbin", "/bin"});
}

// Why the package cannot be tried on this machine, or empty.
QString whyNot() {
    for (const char* name : {"dpkg", "dpkg-deb", "dpkg-shlibdeps", "lintian", "appstreamcli",
                             "desktop-file-validate", "useradd", "userdel"})
        if (tool(name).isEmpty()) return QString("%1 is missing").arg(name);
    if (::geteuid() != 0) return "installing a package needs root";
    // The status is three words, such as "install ok installed", and the pattern looks at the
    // last. A package removed with its configuration left reads "deinstall ok config-files" and
    // does not stop the test.
    const TResult status = run(tool("dpkg-query"), {"-W", "-f=${Status}", "zentavo"});
    if (status.output.contains(QRegularExpression(
            " (installed|unpacked|half-installed|half-configured|triggers-\\w+)$")))
        return "a zentavo package is installed already; the test would replace it";
    // The install test deletes this folder recursively at its end, so anything that was there
    // before would be lost.
    if (QFileInfo::exists("/usr/lib/zentavo"))
        return "/usr/lib/zentavo is there already; the package would take it over";
    return {};
}

// dpkg runs under the frontend lock, taken the way apt takes it, so that a concurrent apt or a
// second run of this test waits instead of failing.
class TDpkg {
public:
    TDpkg() {
        fd = ::open("/var/lib/dpkg/lock-frontend", O_RDWR | O_CREAT | O_CLOEXEC, 0640);
        // Start and length stay zero, which for fcntl means the whole file.
        flock lock{};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        // F_SETLKW blocks until the holder lets go, with no time limit. If it fails, fd returns to
        // -1 and locked() tells the caller.
        if (fd >= 0 && ::fcntl(fd, F_SETLKW, &lock) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~TDpkg() {
        // Closing the descriptor is what releases the lock.
        if (fd >= 0) ::close(fd);
    }
    // A copy would close the same descriptor and release the lock while the other object still
    // counts on it.
    TDpkg(const TDpkg&) = delete;
    TDpkg& operator=(const TDpkg&) = delete;
    bool locked() const { return fd >= 0; }
    TResult operator()(const QStringList& arguments) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Tells dpkg that its caller holds the frontend lock; otherwise it would try to take the
        // lock itself and fail against this process.
        environment.insert("DPKG_FRONTEND_LOCKED", "1");
        return run(tool("dpkg"), arguments, environment);
    }

private:
    int fd = -1;
};

class Package : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Set before the early return, since SetUp() reads it for each test. When it is not empty
        // here, folder and deb stay null, and SetUp() ends the test before its body uses them.
        reason = new QString(whyNot());
        if (!reason->isEmpty()) return;
        folder = new QTemporaryDir;
        const TResult built =
            run(CPACK_COMMAND_PATH, {"-G", "DEB", "--config",
                                     ZENTAVO_BUILD_DIR "/CPackConfig.cmake", "-B", folder->path()});
        // The name cpack must produce: version 2.0 on amd64 would give zentavo_2.0_amd64.deb.
        // trimmed() drops the newline after the architecture.
        const QString name =
            QString("zentavo_%1_%2.deb")
                .arg(ZENTAVO_VERSION, run(tool("dpkg"), {"--print-architecture"}).output.trimmed());
        deb = new QString(folder->filePath(name));
        // The text must begin with "cpack": SetUp() checks that prefix to report a failed build as
        // a failure, not as a skip.
        if (built.code != 0 || !QFileInfo(*deb).isFile())
            *reason = "cpack did not make " + name + ": " + built.output;
    }
    static void TearDownTestSuite() {
        // Deleting the QTemporaryDir removes the built package from disk as well.
        delete folder;
        delete deb;
        delete reason;
    }
    void SetUp() override {
        if (reason->isEmpty()) return;
        // CI always runs it.
        if (qEnvironmentVariableIsSet("CI") || reason->startsWith("cpack"))
            FAIL() << reason->toStdString();
        GTEST_SKIP() << "The package test is left out: " << reason->toStdString();
    }
    static QTemporaryDir* folder;
    static QString* deb;
    static QString* reason;
};
QTemporaryDir* Package::folder = nullptr;
QString* Package::deb = nullptr;
QString* Package::reason = nullptr;

// The file of the package at `path`, unpacked into `into`.
QString unpacked(const QString& deb, const QString& path, const QTemporaryDir& into) {
    const QString target = into.filePath(QFileInfo(path).fileName());
    // The paths travel as $1 to $3, with "sh" filling $0, so spaces or quotes in them need no
    // escaping. The exit code is tar's, which is not 0 if the archive lacks the member.
    const TResult tar =
        run("/bin/sh", {"-c", "dpkg-deb --fsys-tarfile \"$1\" | tar -xO \"./$2\" > \"$3\"", "sh",
                        deb, path, target});
    return tar.code == 0 ? target : QString();
}

QStringList readyLines(const QString& text) {
    return text.split('\n', Qt::SkipEmptyParts);
}

TEST_F(Package, HoldsTheInstallationAndPassesTheDistributionsCheckers) {
    // Each line of the listing ends with the path, for a link followed by " -> target". The space
    // before and newline after, added below, therefore match a whole entry and not part of a
    // longer one.
    const TResult contents = run(tool("dpkg-deb"), {"--contents", *deb});
    ASSERT_EQ(contents.code, 0) << contents.output.toStdString();
    for (const char* path :
         {"./usr/lib/zentavo/ZentavoGen", "./usr/lib/zentavo/ZentavoRemote",
          "./usr/lib/zentavo/TITEL.BMP", "./usr/lib/zentavo/Backgrounds/Silver panel.jpg",
          "./usr/lib/zentavo/DefaultPresets/de/1kHz Sinus L=R.pst",
          "./usr/lib/zentavo/DefaultPresets/en/1kHz Sine L=R.pst",
          "./usr/lib/zentavo/ANLEITUNG.qch", "./usr/lib/zentavo/MANUAL.qch",
          "./usr/lib/zentavo/MANUAL/index.html",
          "./usr/bin/ZentavoGen -> ../lib/zentavo/ZentavoGen",
          "./usr/bin/ZentavoRemote -> ../lib/zentavo/ZentavoRemote",
          "./usr/share/applications/ZentavoGen.desktop",
          "./usr/share/icons/hicolor/scalable/apps/zentavo-gen.svg",
          "./usr/share/metainfo/org.zentavo.ZentavoGen.metainfo.xml",
          "./usr/share/doc/zentavo/copyright", "./usr/share/doc/zentavo/changelog.gz",
          "./usr/share/man/man1/ZentavoGen.1.gz", "./usr/share/man/man1/ZentavoRemote.1.gz"})
        EXPECT_TRUE(contents.output.contains(" " + QString(path) + "\n")) << path;
    // What a run writes never ships.
    for (const char* name :
         {"Presets/", "Zentavo.ini", "CurrentSettings.ini", "SPRACHE.INI", "Temp.wav"})
        EXPECT_FALSE(contents.output.contains("/usr/lib/zentavo/" + QString(name))) << name;

    // dpkg-shlibdeps found the libraries, and the one loaded at run time is named too.
    const TResult depends = run(tool("dpkg-deb"), {"--field", *deb, "Depends"});
    // A name must start the field or follow ", " and end at a space, a comma or the end: "libc6
    // (>= 2.34)" counts as libc6, "libc6-dev" does not.
    for (const char* package : {"libc6", "libqt6widgets6", "libqt6network6", "libqt6help6",
                                "libportaudio2", "libsndfile1", "libqt6sql6-sqlite"})
        EXPECT_TRUE(
            depends.output.contains(QRegularExpression(QString("(^|, )%1( |,|$)").arg(package))))
            << package << " in " << depends.output.toStdString();

    // Judged by its lines, not its exit code: errors and warnings fail the test, lower tags pass.
    const TResult lintian = run(tool("lintian"), {*deb});
    for (const QString& line : readyLines(lintian.output))
        EXPECT_FALSE(line.startsWith("E: ") || line.startsWith("W: ")) << line.toStdString();

    const QTemporaryDir extracted;
    const QString metainfo =
        unpacked(*deb, "usr/share/metainfo/org.zentavo.ZentavoGen.metainfo.xml", extracted);
    ASSERT_FALSE(metainfo.isEmpty());
    // Without the network the result does not depend on whether linked pages can be reached.
    const TResult appstream = run(tool("appstreamcli"), {"validate", "--no-net", metainfo});
    EXPECT_EQ(appstream.code, 0) << appstream.output.toStdString();

    const QString entry = unpacked(*deb, "usr/share/applications/ZentavoGen.desktop", extracted);
    ASSERT_FALSE(entry.isEmpty());
    const TResult desktop = run(tool("desktop-file-validate"), {entry});
    EXPECT_EQ(desktop.code, 0) << desktop.output.toStdString();
    // The validator can print warnings and still exit with 0, so silence is required too.
    EXPECT_EQ(desktop.output.trimmed(), "");
    QFile entryFile(entry);
    ASSERT_TRUE(entryFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entryFile.readAll().contains("\nExec=\"/usr/lib/zentavo/ZentavoGen\"\n"));
}

// A user made for the test, with a home of its own; deleted again at the end.
class TTestUser {
public:
    explicit TTestUser(const QString& homeFolder)
        : name(QString("zentavo-test-%1").arg(::getpid())), home(homeFolder) {
        // The login shell does not matter, because the program is started directly under the
        // user's ids and not through a login.
        created = run(tool("useradd"), {"--create-home", "--home-dir", home, "--shell",
                                        "/usr/sbin/nologin", "--user-group", name})
                      .code == 0;
        // getpwnam returns storage that a later call may overwrite, so the ids are copied at once.
        if (const passwd* p = created ? ::getpwnam(name.toLocal8Bit().constData()) : nullptr) {
            uid = p->pw_uid;
            gid = p->pw_gid;
        }
    }
    ~TTestUser() {
        // Only a user made here is deleted; if useradd failed, an account that already had the
        // name is left alone.
        if (created) run(tool("userdel"), {"--remove", name});
    }
    TTestUser(const TTestUser&) = delete;
    TTestUser& operator=(const TTestUser&) = delete;
    // A uid of 0 means the lookup failed. It must not pass, because runOnce below takes 0 as "run
    // as root".
    bool valid() const { return created && uid != 0; }
    const QString name, home;
    unsigned uid = 0, gid = 0;

private:
    bool created = false;
};

// Relative, sorted paths let two trees in different places be compared with ==. Hidden files,
// broken links and folders are listed too, so stray ones show up.
QStringList filesUnder(const QString& folder) {
    QStringList files;
    for (QDirIterator it(folder,
                         QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

TEST_F(Package, InstalledItRunsForAUserKeepsItsStateThereAndGoesWithoutTheUsersFiles) {
    const TDpkg dpkg;
    ASSERT_TRUE(dpkg.locked()) << "no dpkg lock";
    // QTemporaryDir opens its folder to the owner only, here root; the chmod below lets the test
    // user reach the home inside it.
    QTemporaryDir homes;
    ASSERT_TRUE(homes.isValid());
    ::chmod(QFile::encodeName(homes.path()).constData(), 0755);
    const TTestUser user(homes.filePath("home"));
    ASSERT_TRUE(user.valid()) << user.name.toStdString();

    // Armed before the install, so a half-finished one is purged too. It is declared after the
    // lock and the user, so it runs while both still exist.
    struct TRemove {
        const TDpkg& dpkg;
        ~TRemove() {
            dpkg({"--purge", "zentavo"});
            // It was not there before; whatever a run left in it goes too.
            QDir("/usr/lib/zentavo").removeRecursively();
        }
    } remove{dpkg};
    const TResult installed = dpkg({"--install", *deb});
    ASSERT_EQ(installed.code, 0) << installed.output.toStdString();
    QStringList packaged;
    // Folders are dropped from the list: shared ones such as /usr/bin rightly stay after the
    // removal.
    for (const QString& path : readyLines(dpkg({"--listfiles", "zentavo"}).output))
        if (!QFileInfo(path).isDir()) packaged << path;
    ASSERT_TRUE(packaged.contains("/usr/lib/zentavo/ZentavoGen"));
    // Taken before the first run, as the state that each later run must leave unchanged.
    const QStringList programFiles = filesUnder("/usr/lib/zentavo");

    const QString own = user.home + "/.config/Zentavo/";
    // A failed ASSERT in here leaves only the lambda; the test itself goes on with its next
    // statement.
    const auto runOnce = [&](const std::vector<std::pair<uint32_t, int32_t>>& commands,
                             unsigned uid, unsigned gid, const QString& home) {
        // Started as the menu would, through the link on the path.
        TProgramUnderTest program("/usr/bin");
        if (uid != 0) {
            program.runAsUser(uid, gid);
            program.setEnvironment("USER", user.name);
        }
        program.setEnvironment("HOME", home);
        // If set, it would take precedence over HOME/.config, where the checks below look for the
        // state.
        program.removeEnvironment("XDG_CONFIG_HOME");
        // The user has no sound server; it must not try to start one.
        program.setEnvironment("PULSE_SERVER", "unix:" + program.runtimeFolder() + "/none");
        ASSERT_EQ(program.launch().toStdString(), "");
        const QString socket = program.socketPath();
        const qint64 pid = program.pid();
        EXPECT_EQ(RunAsUser(uid, gid, [&] { return SendWhenUp(socket, pid, commands); }), 0)
            << "it answers on its socket\n"
            << program.output().toStdString();
        ASSERT_TRUE(program.stop(SIGTERM));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.output().toStdString();
    };

    runOnce({{40, 440}}, user.uid, user.gid, user.home);
    {
        TIniFile state(own + "CurrentSettings.ini");
        ASSERT_TRUE(state.loaded());
        EXPECT_EQ(state.number("GeneratorL", "CurrentFrequency"), 440);
        EXPECT_TRUE(QFileInfo(own + "Zentavo.ini").isFile());
        EXPECT_EQ(QFileInfo(own + "CurrentSettings.ini").ownerId(), user.uid);
        // No language file: the German set, as shipped.
        const QString shipped = "/usr/lib/zentavo/DefaultPresets/de/";
        EXPECT_EQ(filesUnder(own + "Presets"), filesUnder(shipped));
        // filesUnder() names folders as well, and a folder cannot be opened as a file, so this
        // loop needs the shipped set to be flat.
        for (const QString& name : filesUnder(shipped)) {
            QFile a(shipped + name), b(own + "Presets/" + name);
            ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly))
                << name.toStdString();
            EXPECT_EQ(a.readAll(), b.readAll()) << name.toStdString();
        }
        EXPECT_EQ(filesUnder("/usr/lib/zentavo"), programFiles)
            << "nothing written beside the program";
    }
    // The next start restores the frequency, and its close writes it again: the comment goes.
    {
        QFile state(own + "CurrentSettings.ini");
        ASSERT_TRUE(state.open(QIODevice::Append));
        state.write("; not written by this run\n");
    }
    // No command is sent, so the 440 checked next can only come from the stored state.
    runOnce({}, user.uid, user.gid, user.home);
    {
        TIniFile state(own + "CurrentSettings.ini");
        EXPECT_EQ(state.number("GeneratorL", "CurrentFrequency"), 440);
        QFile text(own + "CurrentSettings.ini");
        ASSERT_TRUE(text.open(QIODevice::ReadOnly));
        EXPECT_FALSE(text.readAll().contains("not written by this run"));
    }
    // Root may write the program folder, but it belongs to the package all the same.
    const QTemporaryDir rootHome;
    ASSERT_TRUE(rootHome.isValid());
    // 880 differs from the user's 440, so the two states cannot be confused, and the temporary
    // home keeps root's real settings out of it.
    runOnce({{40, 880}}, 0, 0, rootHome.path());
    EXPECT_EQ(filesUnder("/usr/lib/zentavo"), programFiles) << "root wrote beside the program";
    EXPECT_EQ(TIniFile(rootHome.filePath(".config/Zentavo/CurrentSettings.ini"))
                  .number("GeneratorL", "CurrentFrequency"),
              880);

    // Taken after the last run and before the removal, so a difference later can only come from
    // the removal.
    const QStringList usersFiles = filesUnder(own);
    const TResult removed = dpkg({"--remove", "zentavo"});
    ASSERT_EQ(removed.code, 0) << removed.output.toStdString();
    // exists() follows links and calls a dangling one absent, so isSymLink() is needed to notice a
    // link left in /usr/bin.
    for (const QString& path : packaged)
        EXPECT_FALSE(QFileInfo::exists(path) || QFileInfo(path).isSymLink()) << path.toStdString();
    // dpkg keeps a folder that is not empty, so this also shows that the runs left nothing in it.
    EXPECT_FALSE(QFileInfo::exists("/usr/lib/zentavo"));
    EXPECT_EQ(filesUnder(own), usersFiles) << "the user's folder stays";
    // The leading space matters: "not-installed" also ends in "installed", but not after a space.
    EXPECT_FALSE(
        run(tool("dpkg-query"), {"-W", "-f=${Status}", "zentavo"}).output.endsWith(" installed"));
}
} // namespace
