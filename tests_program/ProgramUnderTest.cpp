/*
 * Runs a real ZentavoGen process for the tests and talks to it over its Unix socket. The
 * constructors prepare the folders and keep a failure as text, which launch() returns instead of
 * starting anything. Environment, user and runtime folder are taken over at launch, so they must
 * be set before start() or launch(). start() then polls the socket until the process it started
 * answers, and leaves that connection open for later commands. The free functions near the end do
 * the same polling from a forked child, and the INI class reads back what the program wrote.
 */
#include "tests_program/ProgramUnderTest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QtEndian>
#include <SimpleIni.h>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifndef ZENTAVO_OUT_DEFAULT
#define ZENTAVO_OUT_DEFAULT ""
#endif

// A variable that is set but empty counts as unset.
QString ProgramOutputFolder() {
    const QString fromEnvironment = qEnvironmentVariable("ZENTAVO_OUT");
    return fromEnvironment.isEmpty() ? QStringLiteral(ZENTAVO_OUT_DEFAULT) : fromEnvironment;
}

// Drops an earlier connection first, so a polling loop can call it again and again on one object.
bool TRemoteClient::connect(const QString& socketPath) {
    close();
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un addr{};
    // The length counts encoded bytes and must leave room for the closing zero: with the 108 bytes
    // Linux gives sun_path, a path of 107 fits and one of 108 is refused.
    if (path.size() >= static_cast<qsizetype>(sizeof(addr.sun_path))) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.constData(), static_cast<size_t>(path.size()) + 1);
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        // Puts fd back to -1, so isConnected() does not report a socket that never connected.
        close();
        return false;
    }
    return true;
}

void TRemoteClient::close() {
    if (fd >= 0) ::close(fd);
    // Makes a second call harmless, as when the destructor follows an explicit close().
    fd = -1;
}

// Three little-endian 32-bit fields at offsets 0, 4 and 8, whatever the byte order of the host.
// command(40, 440) sends 1024, 40, 440, in hex 00 04 00 00, 28 00 00 00, B8 01 00 00.
QByteArray TRemoteClient::frame(uint32_t message, uint32_t wParam, int32_t lParam) {
    QByteArray bytes(12, '\0');
    qToLittleEndian<quint32>(message, bytes.data());
    qToLittleEndian<quint32>(wParam, bytes.data() + 4);
    qToLittleEndian<qint32>(lParam, bytes.data() + 8);
    return bytes;
}

// send() may take only part of the bytes, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns a peer that has gone into an error return; SIGPIPE would end the test process.
bool TRemoteClient::sendBytes(const QByteArray& bytes) {
    qsizetype sent = 0;
    while (fd >= 0 && sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent,
                                 static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += n;
    }
    return fd >= 0;
}

// One deadline covers all four bytes, so a reply that arrives in pieces gets no extra time.
// Timeout, error, a closed peer and a missing connection all give nullopt.
std::optional<int32_t> TRemoteClient::readReply(int timeoutMs) {
    char reply[4];
    size_t got = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (fd >= 0 && got < sizeof(reply)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The cast cuts to whole milliseconds, so less than 1 ms left counts as expired. It also
        // keeps a negative timeout from poll(), which would wait without limit.
        if (left.count() <= 0) return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        const ssize_t n = ::recv(fd, reply + got, sizeof(reply) - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        got += static_cast<size_t>(n);
    }
    // True only when there was no connection and the loop never ran.
    if (got < sizeof(reply)) return std::nullopt;
    return qFromLittleEndian<qint32>(reply);
}

// A reply does not say which request it belongs to; they are matched by order alone, so each
// request needs its answer before the next is sent.
std::optional<int32_t> TRemoteClient::request(uint32_t message, uint32_t wParam, int32_t lParam,
                                              int timeoutMs) {
    if (!sendBytes(frame(message, wParam, lParam))) return std::nullopt;
    return readReply(timeoutMs);
}

namespace {
// The files a run leaves behind, the presets folder it made included; a fresh copy starts
// without them.
bool isStateFile(const QString& relative) {
    // Paths are relative to the output folder and matched from their start: "Presets/a.pst" is
    // left out, while "DefaultPresets/en/a.pst" is copied.
    return relative == "Zentavo.ini" || relative == "CurrentSettings.ini" ||
           relative == "Temp.wav" || relative.startsWith("Presets/");
}
} // namespace

// Binds to port 0, which lets the kernel choose a free port, reads the number back and closes the
// socket so that the program can bind it. Call it before writeSettings(), which writes this port
// into the file.
quint16 TProgramUnderTest::useScpi() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(a);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        fScpiPort = ntohs(a.sin_port);
    if (fd >= 0) ::close(fd);
    return fScpiPort;
}

TProgramUnderTest::TProgramUnderTest() {
    if (!fDir.isValid()) {
        fSetupError = "no temporary folder";
        return;
    }
    fProgramFolder = fDir.filePath("program");
    fRuntimeFolder = fDir.filePath("run");
    QDir().mkpath(fProgramFolder);
    QDir().mkpath(fRuntimeFolder);
    // The runtime folder must be private, or Qt looks elsewhere for it.
    QFile::setPermissions(fRuntimeFolder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QDir source(ProgramOutputFolder());
    if (!QFileInfo::exists(source.filePath("ZentavoGen"))) {
        fSetupError = "no ZentavoGen in " + source.path();
        return;
    }
    // Only files are listed; their folders are made on the way, so an empty folder does not appear
    // in the copy.
    QDirIterator it(source.path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString relative = source.relativeFilePath(from);
        if (isStateFile(relative)) continue;
        const QString to = file(relative);
        QDir().mkpath(QFileInfo(to).path());
        if (!QFile::copy(from, to)) {
            fSetupError = "cannot copy " + relative;
            return;
        }
    }
    // Both streams go to one file, which output() reads. No pipe can fill up and block the program
    // while a test is not reading, and a second launch adds to the log.
    fProcess.setProcessChannelMode(QProcess::MergedChannels);
    fProcess.setStandardOutputFile(fDir.filePath("program.log"), QIODevice::Append);
}

// Nothing is copied here, so what the program writes beside itself lands in the installation. A
// missing program is only noted; launch() reports it.
TProgramUnderTest::TProgramUnderTest(const QString& installedFolder) {
    fProgramFolder = installedFolder;
    fRuntimeFolder = fDir.filePath("run");
    if (!fDir.isValid() || !QDir().mkpath(fRuntimeFolder)) {
        fSetupError = "no temporary folder";
        return;
    }
    QFile::setPermissions(fRuntimeFolder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!QFileInfo::exists(file("ZentavoGen"))) fSetupError = "no ZentavoGen in " + installedFolder;
    fProcess.setProcessChannelMode(QProcess::MergedChannels);
    fProcess.setStandardOutputFile(fDir.filePath("program.log"), QIODevice::Append);
}

// Needs the rights to change owner and user, and must follow useRuntimeFolder(), since it hands
// over the folder set at that moment.
void TProgramUnderTest::runAsUser(unsigned uid, unsigned gid) {
    // The other user must reach the program and own its runtime folder.
    QFile::setPermissions(fDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                           QFileDevice::ExeOther);
    if (::chown(QFile::encodeName(fRuntimeFolder).constData(), uid, gid) != 0)
        fSetupError = "cannot hand the runtime folder over";
    // Groups go first and the user last: after setuid() the process may no longer change its
    // groups.
    fProcess.setChildProcessModifier([uid, gid] {
        // Only async-signal-safe calls between fork and exec.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) _exit(126);
    });
}

// Waits for the killed process here, because fDir removes the folder the program runs in when the
// members are destroyed afterwards.
TProgramUnderTest::~TProgramUnderTest() {
    fRemote.close();
    if (isRunning()) {
        fProcess.kill();
        fProcess.waitForFinished(5000);
    }
}

// Replaces the whole file, so keys of an earlier call are gone. A ScpiPort among the keys, in any
// case, wins over fScpiPort.
bool TProgramUnderTest::writeSettings(const std::vector<std::pair<QString, QString>>& keys) {
    QByteArray text = "[Zentavo20]\n";
    bool scpi = false;
    for (const auto& [key, value] : keys) {
        text += (key + "=" + value + "\n").toUtf8();
        scpi = scpi || key.compare("ScpiPort", Qt::CaseInsensitive) == 0;
    }
    // The SCPI listener on a port of its own, or none: never the port of another instance.
    if (!scpi) text += "ScpiPort=" + QByteArray::number(fScpiPort) + "\n";
    QFile f(file("Zentavo.ini"));
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

QString TProgramUnderTest::launch() {
    if (!fSetupError.isEmpty()) return fSetupError;
    if (isRunning()) return "already running";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The sound server stays where it was: without this, listing the devices in the new runtime
    // folder would find no server there and could spawn one.
    if (env.contains("XDG_RUNTIME_DIR") && !env.contains("PULSE_SERVER") &&
        !env.contains("PULSE_RUNTIME_PATH"))
        env.insert("PULSE_RUNTIME_PATH", env.value("XDG_RUNTIME_DIR") + "/pulse");
    // Must come after the block above, which still needs the old value: /run/user/1000 becomes
    // /run/user/1000/pulse there.
    env.insert("XDG_RUNTIME_DIR", fRuntimeFolder);
    // Applied late so that a test can override the variables set above; removals come last and win
    // over an added variable of the same name.
    env.insert(fExtraEnvironment);
    for (const QString& name : fRemovedEnvironment)
        env.remove(name);
    fProcess.setProcessEnvironment(env);
    // Started from elsewhere: the program must find its files beside itself, not in the
    // working folder.
    fProcess.setWorkingDirectory(fDir.path());
    fProcess.start(file("ZentavoGen"), {});
    if (!fProcess.waitForStarted(5000)) return "cannot start: " + fProcess.errorString();
    return {};
}

QString TProgramUnderTest::start(int timeoutMs) {
    if (const QString failure = launch(); !failure.isEmpty()) return failure;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        // waitForFinished(0) lets QProcess notice an exit without an event loop; the state alone
        // would stay at running.
        if (fProcess.waitForFinished(0) || !isRunning())
            return QString("ended during start-up with code %1").arg(fProcess.exitCode());
        if (fRemote.connect(socketPath())) {
            const std::optional<int32_t> handle =
                fRemote.request(TRemoteClient::FindMessage, 0, 0, 2000);
            // An empty reply never equals the pid. No reply means another try on a new connection,
            // while a different pid ends the wait at once.
            if (handle == pid()) return {};
            fRemote.close();
            if (handle) return QString("another program (%1) answers on the socket").arg(*handle);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return QString("no answer on %1 within %2 ms").arg(socketPath()).arg(timeoutMs);
}

// A reply of -1 from the program looks the same as no reply.
int32_t TProgramUnderTest::command(uint32_t code, int32_t lParam) {
    return fRemote.command(code, lParam).value_or(-1);
}

// A program that has already ended counts as success. One that outlives the timeout is left
// running, for the destructor to kill.
bool TProgramUnderTest::stop(int signal, int timeoutMs) {
    if (!isRunning()) return true;
    ::kill(static_cast<pid_t>(pid()), signal);
    return fProcess.waitForFinished(timeoutMs);
}

QString TProgramUnderTest::output() const {
    QFile log(fDir.filePath("program.log"));
    return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
}

// The result travels as an exit status, so `work` must return 0 to 255 and not 126, which marks a
// failed change of user; 256 would arrive as 0.
int RunAsUser(unsigned uid, unsigned gid, const std::function<int()>& work,
              unsigned timeoutSeconds) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        ::alarm(timeoutSeconds);
        // A process that already is the user skips the change, which it would lack the rights for.
        const bool become = ::geteuid() != uid;
        if (become && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
            _exit(126);
        // _exit() leaves out the exit handlers and static destructors inherited from the test
        // process.
        _exit(work());
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 126) return -1;
    return WEXITSTATUS(status);
}

// Returns 1 when the program was not up in time, else 2 plus the index of the failing command:
// with {{40, 440}}, a 2 means that this one was refused or not answered.
int SendWhenUp(const QString& socketPath, qint64 pid,
               const std::vector<std::pair<uint32_t, int32_t>>& commands, int timeoutMs) {
    TRemoteClient client;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Unlike start(), a foreign pid is not final here: the connection is closed and tried again
    // until the deadline.
    while (!(client.connect(socketPath) &&
             client.request(TRemoteClient::FindMessage, 0, 0, 2000) == pid)) {
        client.close();
        if (std::chrono::steady_clock::now() > deadline) return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    int step = 2;
    for (const auto& [code, value] : commands) {
        if (client.command(code, value) != 0) return step;
        ++step;
    }
    return 0;
}

struct TIniFile::Impl {
    CSimpleIniA ini;
};

// A file that cannot be opened leaves the data empty: loaded() is false and lookups find nothing.
// CSimpleIniA ignores the case of section and key names.
TIniFile::TIniFile(const QString& path) : fImpl(std::make_unique<Impl>()) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return;
    const QByteArray text = f.readAll();
    fLoaded = fImpl->ini.LoadData(text.constData(), static_cast<size_t>(text.size())) == SI_OK;
}

// Defined here because unique_ptr needs the complete Impl to delete it.
TIniFile::~TIniFile() = default;

// A key with an empty value counts as present, which text() cannot tell from a missing one.
bool TIniFile::has(const char* section, const char* key) const {
    return fImpl->ini.GetValue(section, key) != nullptr;
}

QString TIniFile::text(const char* section, const char* key) const {
    return QString::fromUtf8(fImpl->ini.GetValue(section, key, ""));
}

// The whole value must be a decimal number apart from surrounding blanks: "440" gives 440, "440
// Hz" gives nullopt, just like a missing key.
std::optional<long> TIniFile::number(const char* section, const char* key) const {
    const char* value = fImpl->ini.GetValue(section, key);
    if (!value) return std::nullopt;
    bool ok = false;
    const long n = QByteArray(value).trimmed().toLong(&ok);
    return ok ? std::optional(n) : std::nullopt;
}
