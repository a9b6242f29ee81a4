#include "remote/RemoteServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

bool fillAddress(const QString& path, sockaddr_un& addr) {
    const QByteArray encoded = QFile::encodeName(path);
    addr = {};
    addr.sun_family = AF_UNIX;
    if (encoded.size() >= static_cast<qsizetype>(sizeof(addr.sun_path))) return false;
    std::memcpy(addr.sun_path, encoded.constData(), encoded.size() + 1);
    return true;
}

// Connects without waiting: a listening peer accepts (or is merely busy), a dead one refuses.
// The descriptor, or -1.
int connectTo(const sockaddr_un& addr, bool& live) {
    live = false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
    live = rc == 0 || errno == EAGAIN || errno == EINPROGRESS;
    if (!live) {
        ::close(fd);
        return -1;
    }
    return fd;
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
    ~TRemoteConnection() override { fRemote->connectionEnded(); }

    void process() {
        // A handler that runs a nested event loop brings readyRead back here; the outer call
        // carries on with the queued requests once the handler has returned. A wait for the
        // sound holds the later requests until it is answered.
        if (fBusy || fWaiting) return;
        fBusy = true;
        QPointer<TRemoteConnection> alive(this);
        for (bool more = true; more;) {
            // Requests a client sent before it hung up are still carried out, like posted
            // messages.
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
            if (fClosing) break;
            // Out now rather than on the next pass of the event loop: the client is waiting.
            fSocket->flush();
            // The flush may have sent every reply that held the requests back. Its bytesWritten
            // came while this call was busy, and none follows an empty buffer: go on here.
            more = !fWaiting && fSocket->bytesToWrite() <= MaxUnsentReplies &&
                   fSocket->bytesAvailable() > 0;
        }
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
    : QObject(parent), fPause(new QTimer(this)), fHandler(std::make_shared<Handler>()) {
    fPause->setSingleShot(true);
    fPause->setInterval(DescriptorPauseMs);
    connect(fPause, &QTimer::timeout, this, &TRemoteServer::acceptConnections);
}

TRemoteServer::~TRemoteServer() {
    Close();
    // Each connection tells the server when it goes, so they go while it is whole.
    const QObjectList owned = children();
    for (QObject* child : owned)
        delete dynamic_cast<TRemoteConnection*>(child);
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
    fProblemText.clear();
    auto fail = [this](TProblem problem) {
        fProblem = problem;
        return false;
    };
    const QString path = SocketPath(name);
    if (path.isEmpty()) return fail(TProblem::NoRuntimeFolder);
    sockaddr_un addr;
    if (!fillAddress(path, addr)) return fail(TProblem::PathTooLong);
    // Two instances starting together must not both decide the socket is theirs.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(2000)) {
        fProblemText = QStringLiteral("the lock file %1.lock is held").arg(path);
        return fail(TProblem::Failed);
    }
    struct stat st {};
    if (::lstat(addr.sun_path, &st) == 0) {
        // Only a socket of ours that nobody answers is ours to replace.
        if (!S_ISSOCK(st.st_mode) || st.st_uid != ::getuid()) return fail(TProblem::NotASocket);
        bool live = false;
        const int probe = connectTo(addr, live);
        if (probe >= 0) ::close(probe);
        if (live) return fail(TProblem::Running);
        ::unlink(addr.sun_path);
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    // Owner only before anyone can connect: nobody can while it is bound but not listening.
    if (!bound || ::chmod(addr.sun_path, S_IRUSR | S_IWUSR) != 0 ||
        ::lstat(addr.sun_path, &st) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        fProblemText = QString::fromLocal8Bit(std::strerror(errno));
        if (bound) ::unlink(addr.sun_path);
        if (fd >= 0) ::close(fd);
        return fail(TProblem::Failed);
    }
    fListener = fd;
    fPath = path;
    fInode = st.st_ino;
    fProblem = TProblem::None;
    fNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(fNotifier, &QSocketNotifier::activated, this, &TRemoteServer::acceptConnections);
    updateAccepting();
    return true;
}

void TRemoteServer::Close() {
    if (fListener < 0) return;
    delete fNotifier;
    fNotifier = nullptr;
    fPause->stop();
    ::close(fListener);
    fListener = -1;
    // The file would only look stale to the next start; one that another instance has put in
    // its place since stays.
    const QByteArray encoded = QFile::encodeName(fPath);
    struct stat st {};
    if (::lstat(encoded.constData(), &st) == 0 && st.st_ino == fInode)
        ::unlink(encoded.constData());
    fPath.clear();
}

bool TRemoteServer::IsListening() const {
    return fListener >= 0;
}

QString TRemoteServer::FullServerName() const {
    return fPath;
}

void TRemoteServer::SetHandler(Handler handler) {
    fHandler = std::make_shared<Handler>(std::move(handler));
}

void TRemoteServer::SetWaitHandler(WaitHandler handler) {
    fWaitHandler = std::move(handler);
}

void TRemoteServer::SetShowHandler(std::function<void()> handler) {
    fShowHandler = std::move(handler);
}

bool TRemoteServer::ShowRunning(const QString& name, int timeoutMs) {
    const QString path = SocketPath(name);
    sockaddr_un addr;
    if (path.isEmpty() || !fillAddress(path, addr)) return false;
    bool live = false;
    const int fd = connectTo(addr, live);
    if (fd < 0) return live;
    char request[FrameSize] = {};
    qToLittleEndian<quint32>(ShowMessage, request);
    const QDeadlineTimer deadline(timeoutMs);
    qint64 sent = 0;
    char reply[4];
    qint64 got = 0;
    // A busy instance (in its start-up pause) answers late; it is running all the same.
    while (got < 4 && !deadline.hasExpired()) {
        pollfd p{fd, static_cast<short>(sent < FrameSize ? POLLOUT : POLLIN), 0};
        if (::poll(&p, 1, static_cast<int>(std::max<qint64>(1, deadline.remainingTime()))) <= 0)
            continue;
        const ssize_t n = sent < FrameSize
                              ? ::send(fd, request + sent, FrameSize - sent, MSG_NOSIGNAL)
                              : ::recv(fd, reply + got, 4 - got, 0);
        // An end of file sets no errno: a stale EAGAIN would keep this loop spinning.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
        if (n > 0) (sent < FrameSize ? sent : got) += n;
    }
    ::close(fd);
    return true;
}

void TRemoteServer::acceptConnections() {
    while (fListener >= 0 && fConnections < MaxConnections) {
        const int fd = ::accept4(fListener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // The listener stays; the waiting clients are taken once descriptors are back.
                if (!fOutOfDescriptors)
                    std::fprintf(stderr,
                                 "ZentavoGen: remote control: no file descriptor left (%s), new "
                                 "connections wait\n",
                                 std::strerror(errno));
                fOutOfDescriptors = true;
                fPause->start();
            }
            break;
        }
        if (fOutOfDescriptors) {
            std::fprintf(stderr, "ZentavoGen: remote control: accepting connections again\n");
            fOutOfDescriptors = false;
        }
        if (!peerIsOwnUser(fd)) {
            ::close(fd);
            continue;
        }
        auto* socket = new QLocalSocket;
        if (!socket->setSocketDescriptor(fd)) {
            delete socket;
            ::close(fd);
            continue;
        }
        ++fConnections;
        auto* connection = new TRemoteConnection(this, socket);
        // Bytes may have arrived before the connection was taken.
        connection->process();
    }
    updateAccepting();
}

void TRemoteServer::connectionEnded() {
    --fConnections;
    updateAccepting();
}

void TRemoteServer::updateAccepting() {
    if (fNotifier) fNotifier->setEnabled(fConnections < MaxConnections && !fPause->isActive());
}

int32_t TRemoteServer::handle(uint32_t message, uint32_t wParam, int32_t lParam) {
    switch (message) {
    case FindMessage:
        return static_cast<int32_t>(::getpid());
    case ShowMessage:
        if (fShowHandler) fShowHandler();
        return 0;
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
