#include "remote/RemoteServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
constexpr qint64 FrameSize = 12;
// Replies a client has not read yet; beyond this the connection waits for it to catch up.
constexpr qint64 MaxUnsentReplies = 16 * 1024;
// Bytes taken from the kernel ahead of the request being handled.
constexpr qint64 ReadAhead = 4096;
// How often a waiting connection looks at the sound again.
constexpr int WaitPollMs = 2;

enum class Probe { Absent, Stale, Live };

// Looks at an existing socket file without waiting: a listening peer accepts (or is merely
// busy), a dead one refuses.
Probe probeSocket(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (encoded.size() >= static_cast<qsizetype>(sizeof(addr.sun_path))) return Probe::Stale;
    std::memcpy(addr.sun_path, encoded.constData(), encoded.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return Probe::Stale;
    const int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    const int error = errno;
    ::close(fd);
    if (rc == 0 || error == EAGAIN || error == EINPROGRESS) return Probe::Live;
    if (error == ENOENT) return Probe::Absent;
    return Probe::Stale;
}

bool peerIsOwnUser(qintptr descriptor) {
    ucred cred{};
    socklen_t length = sizeof(cred);
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
        return false;
    return length == sizeof(cred) && cred.uid == ::getuid();
}
} // namespace

// One client: buffers at most one partial request and answers its requests strictly in order.
class TRemoteConnection : public QObject {
public:
    TRemoteConnection(TRemoteServer* server, QLocalSocket* socket)
        : QObject(server), fRemote(server), fSocket(socket) {
        socket->setParent(this);
        socket->setReadBufferSize(ReadAhead);
        connect(socket, &QLocalSocket::readyRead, this, &TRemoteConnection::process);
        connect(socket, &QLocalSocket::bytesWritten, this, &TRemoteConnection::process);
        connect(socket, &QLocalSocket::disconnected, this, &TRemoteConnection::finish);
        connect(socket, &QLocalSocket::errorOccurred, this, &TRemoteConnection::finish);
        fWaitTimer.setInterval(WaitPollMs);
        connect(&fWaitTimer, &QTimer::timeout, this, &TRemoteConnection::checkWait);
    }

    void process() {
        // A handler that runs a nested event loop brings readyRead back here; the outer call
        // carries on with the queued requests once the handler has returned. A wait for the
        // sound holds the later requests until it is answered.
        if (fBusy || fWaiting) return;
        fBusy = true;
        QPointer<TRemoteConnection> alive(this);
        // Requests a client sent before it hung up are still carried out, like posted messages.
        while (fClosing || fSocket->bytesToWrite() <= MaxUnsentReplies) {
            const qint64 got = fSocket->read(fFrame + fFilled, FrameSize - fFilled);
            if (got <= 0) break;
            fFilled += got;
            if (fFilled < FrameSize) break;
            fFilled = 0;
            const auto message = qFromLittleEndian<quint32>(fFrame);
            const auto wParam = qFromLittleEndian<quint32>(fFrame + 4);
            const auto lParam = qFromLittleEndian<qint32>(fFrame + 8);
            if (message == TRemoteServer::WaitMessage && !fClosing && startWait()) break;
            const int32_t result = fRemote->handle(message, wParam, lParam);
            if (!alive) return;
            if (fClosing) continue;
            char reply[4];
            qToLittleEndian<qint32>(result, reply);
            fSocket->write(reply, sizeof(reply));
        }
        // Out now rather than on the next pass of the event loop: the client is waiting.
        if (!fClosing) fSocket->flush();
        fBusy = false;
        if (fClosing) deleteLater();
    }

    void finish() {
        fClosing = true;
        if (fWaiting) endWait();
        process();
    }

private:
    // True when the answer has to wait: the sound is not there yet.
    bool startWait() {
        std::function<bool()> ready =
            fRemote->fWaitHandler ? fRemote->fWaitHandler() : std::function<bool()>();
        if (!ready || ready()) return false;
        fReady = std::move(ready);
        fWaiting = true;
        fDeadline = QDeadlineTimer(TRemoteServer::WaitLimitMs);
        fWaitTimer.start();
        return true;
    }

    void checkWait() {
        if (!fReady() && !fDeadline.hasExpired()) return;
        endWait();
        char reply[4];
        qToLittleEndian<qint32>(0, reply);
        fSocket->write(reply, sizeof(reply));
        fSocket->flush();
        process();
    }

    void endWait() {
        fWaitTimer.stop();
        fReady = nullptr;
        fWaiting = false;
    }

    TRemoteServer* fRemote;
    QLocalSocket* fSocket;
    char fFrame[FrameSize];
    qint64 fFilled = 0;
    bool fBusy = false;
    bool fClosing = false;
    bool fWaiting = false;
    std::function<bool()> fReady;
    QDeadlineTimer fDeadline;
    QTimer fWaitTimer;
};

TRemoteServer::TRemoteServer(QObject* parent)
    : QObject(parent), fServer(new QLocalServer(this)), fHandler(std::make_shared<Handler>()) {
    fServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(fServer, &QLocalServer::newConnection, this, &TRemoteServer::acceptConnections);
}

TRemoteServer::~TRemoteServer() {
    Close();
}

QString TRemoteServer::SocketPath(const QString& name) {
    if (QDir::isAbsolutePath(name)) return name;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Without a runtime folder there is no private place for the socket.
    if (folder.isEmpty()) return {};
    return folder + '/' + name;
}

bool TRemoteServer::Listen(const QString& name) {
    Close();
    const QString path = SocketPath(name);
    if (path.isEmpty()) return false;
    // Two instances starting together must not both decide the socket is theirs.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(2000)) return false;
    switch (probeSocket(path)) {
    case Probe::Live:
        return false;
    case Probe::Stale:
        QLocalServer::removeServer(path);
        break;
    case Probe::Absent:
        break;
    }
    return fServer->listen(path);
}

void TRemoteServer::Close() {
    if (!fServer->isListening()) return;
    const QString path = fServer->fullServerName();
    fServer->close();
    // The file stays behind a closed server; it would only look stale to the next start.
    QFile::remove(path);
}

bool TRemoteServer::IsListening() const {
    return fServer->isListening();
}

QString TRemoteServer::FullServerName() const {
    return fServer->fullServerName();
}

void TRemoteServer::SetHandler(Handler handler) {
    fHandler = std::make_shared<Handler>(std::move(handler));
}

void TRemoteServer::SetWaitHandler(WaitHandler handler) {
    fWaitHandler = std::move(handler);
}

void TRemoteServer::acceptConnections() {
    while (QLocalSocket* socket = fServer->nextPendingConnection()) {
        if (!peerIsOwnUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* connection = new TRemoteConnection(this, socket);
        // Bytes may have arrived before the connection was taken.
        connection->process();
    }
}

int32_t TRemoteServer::handle(uint32_t message, uint32_t wParam, int32_t lParam) {
    switch (message) {
    case FindMessage:
        return static_cast<int32_t>(::getpid());
    case CommandMessage: {
        // Held for the call: the handler may be replaced while it runs a nested event loop.
        const std::shared_ptr<Handler> handler = fHandler;
        if (*handler) (*handler)(wParam, lParam);
        return 0;
    }
    default:
        return 0;
    }
}
