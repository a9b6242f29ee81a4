#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// One connection to the generator's remote-control socket. Every call blocks for at most its
// timeout, so a program that stops answering fails the test instead of hanging it.
class TRemoteClient {
public:
    static constexpr uint32_t CommandMessage = 1024;
    static constexpr uint32_t FindMessage = 0;
    static constexpr uint32_t WaitMessage = 1;

    TRemoteClient() = default;
    ~TRemoteClient() { close(); }
    TRemoteClient(const TRemoteClient&) = delete;
    TRemoteClient& operator=(const TRemoteClient&) = delete;

    bool connect(const QString& socketPath);
    bool isConnected() const { return fd >= 0; }
    void close();

    // The 12 bytes of one request.
    static QByteArray frame(uint32_t message, uint32_t wParam, int32_t lParam);
    bool sendBytes(const QByteArray& bytes);
    std::optional<int32_t> readReply(int timeoutMs = 5000);
    std::optional<int32_t> request(uint32_t message, uint32_t wParam, int32_t lParam,
                                   int timeoutMs = 5000);
    std::optional<int32_t> command(uint32_t code, int32_t lParam) {
        return request(CommandMessage, code, lParam);
    }

private:
    int fd = -1;
};

// The built ZentavoGen, run from a fresh temporary copy of the output folder with a runtime
// folder of its own (so its socket meets no other instance). A program still running when the
// object goes is killed.
class TProgramUnderTest {
public:
    TProgramUnderTest();
    // The program of an installation, run in place in its own folder.
    explicit TProgramUnderTest(const QString& installedFolder);
    ~TProgramUnderTest();
    TProgramUnderTest(const TProgramUnderTest&) = delete;
    TProgramUnderTest& operator=(const TProgramUnderTest&) = delete;

    // Empty when the copy was made, else why not.
    QString setupError() const { return fSetupError; }
    QString file(const QString& name) const { return fProgramFolder + "/" + name; }
    QString socketPath() const { return fRuntimeFolder + "/TZentavo"; }

    // Writes "Zentavo.ini" with section [Zentavo20] holding these keys.
    bool writeSettings(const std::vector<std::pair<QString, QString>>& keys);

    // Another runtime folder (where the socket lives), for instance that of another program.
    void useRuntimeFolder(const QString& folder) { fRuntimeFolder = folder; }
    QString runtimeFolder() const { return fRuntimeFolder; }
    QString programFolder() const { return fProgramFolder; }
    // One more variable for the program's environment.
    void setEnvironment(const QString& name, const QString& value) {
        fExtraEnvironment.insert(name, value);
    }
    // One variable less.
    void removeEnvironment(const QString& name) { fRemovedEnvironment << name; }
    // Runs the program as another user (root's way to meet a folder it may not write).
    void runAsUser(unsigned uid, unsigned gid);

    // Starts the program and waits until it answers the find message on its socket with its
    // own process id; the connection used for that stays open as remote(). Empty on success,
    // else why not.
    QString start(int timeoutMs = 15000);
    // Only starts it.
    QString launch();
    qint64 pid() const { return fProcess.processId(); }
    bool isRunning() const { return fProcess.state() != QProcess::NotRunning; }
    TRemoteClient& remote() { return fRemote; }
    // A command on remote(); -1 when no reply came.
    int32_t command(uint32_t code, int32_t lParam);

    // Sends the signal and waits for the end; false if the program did not end in time.
    bool stop(int signal, int timeoutMs = 10000);
    // Waits for the program to end by itself; false if it still runs.
    bool waitForEnd(int timeoutMs) { return !isRunning() || fProcess.waitForFinished(timeoutMs); }
    QProcess::ExitStatus exitStatus() const { return fProcess.exitStatus(); }
    int exitCode() const { return fProcess.exitCode(); }
    // Everything the program wrote to stdout and stderr.
    QString output() const;

private:
    QTemporaryDir fDir;
    QString fProgramFolder;
    QString fRuntimeFolder;
    QString fSetupError;
    QProcessEnvironment fExtraEnvironment;
    QStringList fRemovedEnvironment;
    QProcess fProcess;
    TRemoteClient fRemote;
};

// Runs `work` in a forked child as another user (a program's socket answers its owner only)
// and returns its result; -1 when the child could not become that user or was killed (after
// `timeoutSeconds` at the latest). The child does not exec: plain system calls only.
int RunAsUser(unsigned uid, unsigned gid, const std::function<int()>& work,
              unsigned timeoutSeconds = 60);

// Waits until the program `pid` answers the find message on `socketPath`, then sends each
// command (code, parameter). 0 when all were answered 0, else a number > 0 that says where it
// stopped. Meant for the child of RunAsUser.
int SendWhenUp(const QString& socketPath, qint64 pid,
               const std::vector<std::pair<uint32_t, int32_t>>& commands, int timeoutMs = 15000);

// The folder of the built programs (the environment's ZENTAVO_OUT, else the build's).
QString ProgramOutputFolder();

// An INI file read with SimpleIni, apart from the program's own reader, to see what the program
// actually wrote.
class TIniFile {
public:
    explicit TIniFile(const QString& path);
    ~TIniFile();
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    bool loaded() const { return fLoaded; }
    bool has(const char* section, const char* key) const;
    QString text(const char* section, const char* key) const; // UTF-8, empty when missing
    std::optional<long> number(const char* section, const char* key) const;

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
    bool fLoaded = false;
};
