#include "scpi/ScpiServer.h"

#include "scpi/ScpiSession.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace {
// How long one connection runs lines before the others get their turn.
constexpr int SliceMs = 10;
// How often a line that waits for the sound looks again.
constexpr int WaitPollMs = 2;

// A peer seen as IPv4 when it is one (also as an IPv4-mapped IPv6 address).
std::optional<QHostAddress> asIPv4(const QHostAddress& a) {
    bool ok = false;
    const quint32 v4 = a.toIPv4Address(&ok);
    if (!ok) return std::nullopt;
    return QHostAddress(v4);
}

// The 4 or 16 address bytes of a table's hex field: each group of 8 digits is a 32-bit word in
// the kernel's own byte order.
bool tableAddress(QByteArrayView hex, bool v6, std::array<uint8_t, 16>& out) {
    const qsizetype digits = v6 ? 32 : 8;
    if (hex.size() != digits) return false;
    out.fill(0);
    for (qsizetype word = 0; word < digits / 8; ++word) {
        bool ok = false;
        const uint32_t value = QByteArray(hex.sliced(word * 8, 8).toByteArray()).toUInt(&ok, 16);
        if (!ok) return false;
        std::memcpy(out.data() + word * 4, &value, 4);
    }
    return true;
}

std::array<uint8_t, 16> addressBytes(const QHostAddress& a, bool v6) {
    std::array<uint8_t, 16> bytes{};
    if (v6) {
        const Q_IPV6ADDR six = a.toIPv6Address();
        std::memcpy(bytes.data(), six.c, 16);
    } else {
        const quint32 host = a.toIPv4Address();
        const uint8_t network[4] = {uint8_t(host >> 24), uint8_t(host >> 16), uint8_t(host >> 8),
                                    uint8_t(host)};
        std::memcpy(bytes.data(), network, 4);
    }
    return bytes;
}

// "0100007F:1F90" against an address and port.
bool sameEndpoint(QByteArrayView field, bool v6, const std::array<uint8_t, 16>& address,
                  quint16 port) {
    const qsizetype colon = field.indexOf(':');
    if (colon < 0) return false;
    std::array<uint8_t, 16> bytes{};
    if (!tableAddress(field.first(colon), v6, bytes) || bytes != address) return false;
    bool ok = false;
    const uint port16 = QByteArray(field.sliced(colon + 1).toByteArray()).toUInt(&ok, 16);
    return ok && port16 == port;
}
} // namespace

std::optional<uint32_t> SocketOwnerInTable(QByteArrayView table, bool v6, const QHostAddress& peer,
                                           quint16 peerPort, const QHostAddress& local,
                                           quint16 localPort) {
    const auto peerBytes = addressBytes(peer, v6);
    const auto localBytes = addressBytes(local, v6);
    // "sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ..."
    for (const QByteArray& line : QByteArray(table.toByteArray()).split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 8 || !f[0].endsWith(':')) continue;
        // The peer's own socket: its local end is the peer, its remote end is us.
        if (!sameEndpoint(f[1], v6, peerBytes, peerPort) ||
            !sameEndpoint(f[2], v6, localBytes, localPort))
            continue;
        bool ok = false;
        const uint32_t uid = f[7].toUInt(&ok);
        if (ok) return uid;
    }
    return std::nullopt;
}

namespace {
std::optional<uint32_t> ownerInFile(const QString& path, bool v6, const QHostAddress& peer,
                                    quint16 peerPort, const QHostAddress& local,
                                    quint16 localPort) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // The kernel's tables are not seekable files: read them to their end.
    return SocketOwnerInTable(file.readAll(), v6, peer, peerPort, local, localPort);
}
} // namespace

std::optional<uint32_t> LocalPeerUid(const QHostAddress& peer, quint16 peerPort,
                                     const QHostAddress& local, quint16 localPort) {
    const auto peer4 = asIPv4(peer), local4 = asIPv4(local);
    if (peer4 && local4)
        if (const auto uid = ownerInFile(QStringLiteral("/proc/net/tcp"), false, *peer4, peerPort,
                                         *local4, localPort))
            return uid;
    // An IPv6 socket reaches an IPv4 listener through the mapped address, and its row is in
    // tcp6 with both ends mapped.
    return ownerInFile(QStringLiteral("/proc/net/tcp6"), true, peer, peerPort, local, localPort);
}

std::optional<QList<QPair<QHostAddress, int>>> ParseScpiAllow(const QString& text, QString* why) {
    QList<QPair<QHostAddress, int>> networks;
    for (const QString& entry :
         text.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts)) {
        QPair<QHostAddress, int> network = QHostAddress::parseSubnet(entry);
        if (network.first.isNull()) {
            if (why) *why = entry;
            return std::nullopt;
        }
        networks << network;
    }
    return networks;
}

// One client: the line arriving, its session, and the answers on their way out.
class TScpiConnection : public QObject {
public:
    TScpiConnection(TScpiServer* server, QTcpSocket* socket)
        : QObject(server), fServer(server), fSocket(socket), fSession(server->fInstrument) {
        fServer->fConnections.push_back(this);
        socket->setParent(this);
        socket->setReadBufferSize(TScpiServer::MaxLine);
        connect(socket, &QTcpSocket::readyRead, this, &TScpiConnection::process);
        connect(socket, &QTcpSocket::disconnected, this, &TScpiConnection::finish);
        // A client that only shut its sending side still gets its answers: the socket closes
        // once they are out.
        connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
            if (e != QAbstractSocket::RemoteHostClosedError) finish();
        });
        fWaitTimer.setInterval(WaitPollMs);
        connect(&fWaitTimer, &QTimer::timeout, this, [this] {
            if (fSession.Ready()) process();
        });
    }
    ~TScpiConnection() override {
        auto& list = fServer->fConnections;
        list.erase(std::find(list.begin(), list.end(), this));
    }

    void process() {
        if (fBusy || fDone) return;
        fBusy = true;
        fWaitTimer.stop();
        QElapsedTimer slice;
        slice.start();
        bool more = true;
        unsigned lines = 0;
        while (more && !fDone) {
            if (fSession.Waiting()) {
                if (!fSession.Resume()) {
                    fWaitTimer.start();
                    break;
                }
                send();
                continue;
            }
            // The clock is read every few lines only: a line takes well under a microsecond.
            if (++lines % 32 == 0 && slice.elapsed() >= SliceMs) {
                QTimer::singleShot(0, this, &TScpiConnection::process);
                break;
            }
            QByteArrayView line;
            switch (nextLine(line)) {
            case Line::None:
                more = false;
                break;
            case Line::TooLong:
                fSession.AddError(ScpiError::TooMuchData);
                break;
            case Line::Whole:
                if (fSession.Execute(line)) send();
                break;
            }
        }
        // Out now, not on the next pass of the event loop: the client waits, and a client that
        // has shut its sending side would otherwise see the socket close first.
        flushOut();
        if (!fDone && !fClosing) fSocket->flush();
        fBusy = false;
        if (fClosing && !fSession.Waiting() && !more) drop();
    }

    // The client is gone: what it sent before is still carried out, without answers.
    void finish() {
        if (fClosing) return;
        fClosing = true;
        process();
    }

    // Ends the connection at once (the server closes, or the client reads nothing).
    void drop() {
        if (fDone) return;
        fDone = true;
        fWaitTimer.stop();
        fSocket->abort();
        deleteLater();
    }

private:
    enum class Line { None, Whole, TooLong };

    // The next line as far as it has arrived, valid until the next call; an overlong one is
    // reported once and skipped to its newline.
    Line nextLine(QByteArrayView& line) {
        while (true) {
            if (fPos >= fIn.size()) {
                fIn = fSocket->read(16 * 1024);
                fPos = 0;
                if (fIn.isEmpty()) {
                    // At the end of the stream the last line needs no newline.
                    if (fClosing && !fLine.isEmpty() && !fDiscard &&
                        fSocket->bytesAvailable() == 0) {
                        fWhole = std::exchange(fLine, {});
                        line = fWhole;
                        return Line::Whole;
                    }
                    return Line::None;
                }
            }
            const qsizetype newline = fIn.indexOf('\n', fPos);
            const qsizetype end = newline < 0 ? fIn.size() : newline;
            const qsizetype from = fPos;
            fPos = newline < 0 ? fIn.size() : newline + 1;
            if (fDiscard) {
                if (newline >= 0) fDiscard = false;
                continue;
            }
            if (newline >= 0 && fLine.isEmpty()) {
                // The whole line is in this chunk: taken as it lies.
                line = QByteArrayView(fIn).sliced(from, end - from);
            } else {
                fLine.append(fIn.constData() + from, end - from);
                if (fLine.size() > TScpiServer::MaxLine) {
                    fLine = QByteArray();
                    fDiscard = newline < 0;
                    return Line::TooLong;
                }
                if (newline < 0) continue;
                fWhole = std::exchange(fLine, {});
                line = fWhole;
            }
            if (line.size() > TScpiServer::MaxLine) return Line::TooLong;
            if (line.endsWith('\r')) line.chop(1);
            return Line::Whole;
        }
    }

    // Answers gather for one write per pass.
    void send() {
        const QByteArray answer = fSession.TakeAnswer();
        if (answer.isEmpty() || fClosing) return;
        fOut += answer;
        if (fOut.size() >= 16 * 1024) flushOut();
    }

    void flushOut() {
        if (fOut.isEmpty() || fDone) return;
        fSocket->write(fOut);
        fOut.clear();
        if (fSocket->bytesToWrite() > TScpiServer::MaxBacklog) drop();
    }

    TScpiServer* fServer;
    QTcpSocket* fSocket;
    TScpiSession fSession;
    QByteArray fIn;
    qsizetype fPos = 0;
    QByteArray fLine;  // a line that came in pieces
    QByteArray fWhole; // the last such line, while it runs
    QByteArray fOut;
    bool fDiscard = false;
    bool fBusy = false;
    bool fClosing = false;
    bool fDone = false;
    QTimer fWaitTimer;
};

TScpiServer::TScpiServer(TScpiInstrument& instrument, QObject* parent)
    : QObject(parent), fInstrument(instrument), fServer(new QTcpServer(this)) {
    connect(fServer, &QTcpServer::newConnection, this, &TScpiServer::acceptConnections);
}

TScpiServer::~TScpiServer() {
    Close();
    // Now, while the list they leave is still there.
    while (!fConnections.empty())
        delete fConnections.back();
}

bool TScpiServer::Listen(const QString& address, int port, const QString& allow, QString* why) {
    Close();
    const auto fail = [why](const QString& text) {
        if (why) *why = text;
        return false;
    };
    QHostAddress host;
    if (address.trimmed().compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        host = QHostAddress(QHostAddress::LocalHost);
    else if (!host.setAddress(address.trimmed()))
        return fail(QStringLiteral("ScpiAddress %1 is not an IP address").arg(address));
    if (port < 1 || port > 65535)
        return fail(QStringLiteral("ScpiPort %1 is not a port number").arg(port));
    QString bad;
    const auto allowed = ParseScpiAllow(allow, &bad);
    if (!allowed)
        return fail(QStringLiteral("ScpiAllow: %1 is not an address or network").arg(bad));
    if (!host.isLoopback() && allowed->isEmpty())
        return fail(QStringLiteral("ScpiAddress %1 is not a loopback address, and ScpiAllow names "
                                   "no peers")
                        .arg(address));
    fAllowed = *allowed;
    if (!fServer->listen(host, static_cast<quint16>(port)))
        return fail(QStringLiteral("%1 port %2: %3")
                        .arg(host.toString())
                        .arg(port)
                        .arg(fServer->errorString()));
    return true;
}

void TScpiServer::Close() {
    fServer->close();
    for (TScpiConnection* c : fConnections)
        c->drop();
}

bool TScpiServer::IsListening() const {
    return fServer->isListening();
}

quint16 TScpiServer::Port() const {
    return fServer->serverPort();
}

int TScpiServer::Connections() const {
    return static_cast<int>(fConnections.size());
}

bool TScpiServer::peerAllowed(const QTcpSocket& socket) const {
    const QHostAddress peer = socket.peerAddress();
    // A socket of this machine: only the user who runs the program.
    if (const auto uid =
            LocalPeerUid(peer, socket.peerPort(), socket.localAddress(), socket.localPort()))
        return *uid == ::getuid();
    // A loopback peer that the tables do not show is gone, or in another network namespace.
    if (peer.isLoopback()) return false;
    return std::any_of(fAllowed.begin(), fAllowed.end(),
                       [&](const QPair<QHostAddress, int>& net) { return peer.isInSubnet(net); });
}

void TScpiServer::acceptConnections() {
    while (QTcpSocket* socket = fServer->nextPendingConnection()) {
        if (Connections() >= MaxClients || !peerAllowed(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* connection = new TScpiConnection(this, socket);
        // Bytes may have arrived before the connection was taken.
        connection->process();
    }
}
