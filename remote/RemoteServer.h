#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

class QLocalServer;

// The front panel's remote-control endpoint: a Unix-domain socket in the user's runtime
// directory, owner-only. Requests are 12 bytes little-endian (uint32 message, uint32 wParam,
// int32 lParam), each answered with 4 bytes. Message 1024 runs the command handler and answers
// 0, message 0 answers the process id, message 1 answers 0 once everything told before is
// audible, anything else answers 0. Everything runs on the thread the server lives on, one
// request at a time, in order; a connection waiting for the sound holds only its own later
// requests back.
class TRemoteServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<int32_t(uint32_t wParam, int32_t lParam)>;
    // Asked when message 1 arrives: whether the sound is there yet, asked again until it is (an
    // empty function: at once).
    using WaitHandler = std::function<std::function<bool()>()>;

    static constexpr uint32_t FindMessage = 0;
    static constexpr uint32_t WaitMessage = 1;
    static constexpr uint32_t CommandMessage = 1024;
    // The longest a wait is answered late.
    static constexpr int WaitLimitMs = 3000;

    explicit TRemoteServer(QObject* parent = nullptr);
    ~TRemoteServer() override;

    // A relative name lives in the runtime directory, an absolute one is used as it is.
    // Returns false when another instance answers on that name, or the socket cannot be made.
    bool Listen(const QString& name = QStringLiteral("TZentavo"));
    void Close();
    bool IsListening() const;
    // The socket's path while listening.
    QString FullServerName() const;

    void SetHandler(Handler handler);
    void SetWaitHandler(WaitHandler handler);

    // Empty when the user has no runtime directory.
    static QString SocketPath(const QString& name);

private:
    friend class TRemoteConnection;
    void acceptConnections();
    int32_t handle(uint32_t message, uint32_t wParam, int32_t lParam);

    QLocalServer* fServer;
    std::shared_ptr<Handler> fHandler;
    WaitHandler fWaitHandler;
};
