#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

class QSocketNotifier;
class QTimer;

// The front panel's remote-control endpoint: a Unix-domain socket in the user's runtime
// directory, owner-only. Requests are 12 bytes little-endian (uint32 message, uint32 wParam,
// int32 lParam), each answered with 4 bytes. Message 1024 runs the command handler and answers
// 0, message 0 answers the process id, message 1 answers 0 once everything told before is
// audible, message 2 brings the front panel forward and answers 0, anything else answers 0.
// Everything runs on the thread the server lives on, one request at a time, in order; a connection
// waiting for the sound holds only its own later requests back.
class TRemoteServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<int32_t(uint32_t wParam, int32_t lParam)>;
    // Asked when message 1 arrives: whether the sound is there yet, asked again until it is (an
    // empty function: at once).
    using WaitHandler = std::function<std::function<bool()>()>;

    static constexpr uint32_t FindMessage = 0;
    static constexpr uint32_t WaitMessage = 1;
    static constexpr uint32_t ShowMessage = 2;
    static constexpr uint32_t CommandMessage = 1024;
    // The longest a wait is answered late.
    static constexpr int WaitLimitMs = 3000;
    // Connections served at once; later ones wait in the kernel's queue until one ends.
    static constexpr int MaxConnections = 64;
    // How long accepting rests when the process has no descriptor left.
    static constexpr int DescriptorPauseMs = 250;

    // Why Listen gave no socket.
    enum class TProblem { None, Running, NoRuntimeFolder, PathTooLong, NotASocket, Failed };

    explicit TRemoteServer(QObject* parent = nullptr);
    ~TRemoteServer() override;

    // A relative name lives in the runtime directory, an absolute one is used as it is.
    // Returns false when another instance answers on that name, or the socket cannot be made
    // (Problem() says which). Only a socket that nobody answers is replaced.
    bool Listen(const QString& name = QStringLiteral("TZentavo"));
    TProblem Problem() const { return fProblem; }
    // The system's reason for TProblem::Failed.
    QString ProblemText() const { return fProblemText; }
    void Close();
    bool IsListening() const;
    // The socket's path while listening.
    QString FullServerName() const;

    void SetHandler(Handler handler);
    void SetWaitHandler(WaitHandler handler);
    void SetShowHandler(std::function<void()> handler);
    int ConnectionCount() const { return fConnections; }

    // Empty when the user has no runtime directory.
    static QString SocketPath(const QString& name);
    // Asks an instance listening on that name to bring its front panel forward. True when one
    // answered the connection, whether or not its reply came within the timeout.
    static bool ShowRunning(const QString& name = QStringLiteral("TZentavo"), int timeoutMs = 5000);

private:
    friend class TRemoteConnection;
    void acceptConnections();
    void connectionEnded();
    void updateAccepting();
    int32_t handle(uint32_t message, uint32_t wParam, int32_t lParam);

    // A listener of our own, not QLocalServer's: that one closes for good when an accept fails
    // (out of descriptors), and takes its file along.
    int fListener = -1;
    QString fPath;
    uint64_t fInode = 0;
    QSocketNotifier* fNotifier = nullptr;
    QTimer* fPause;
    int fConnections = 0;
    bool fOutOfDescriptors = false;
    TProblem fProblem = TProblem::None;
    QString fProblemText;
    std::shared_ptr<Handler> fHandler;
    WaitHandler fWaitHandler;
    std::function<void()> fShowHandler;
};
