#pragma once

#include <QByteArrayView>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class QTcpServer;
class QTcpSocket;
class TScpiInstrument;
class TScpiConnection;

// The SCPI listener: one line per message on a TCP connection, each connection with a session
// of its own, everything on the thread the server lives on. A client is never waited for: a
// line is read as far as it has arrived, answers queue up to a limit, and a client that lets
// them pile up beyond it is disconnected.
class TScpiServer : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype MaxLine = 64 * 1024;
    static constexpr qint64 MaxBacklog = 256 * 1024;
    static constexpr int MaxClients = 128;

    explicit TScpiServer(TScpiInstrument& instrument, QObject* parent = nullptr);
    ~TScpiServer() override;

    // Listens on `address` (an IP address) and `port`. A non-loopback address needs an `allow`
    // list of the peer addresses or networks ("192.168.1.0/24, 10.0.0.7"). False, with the
    // reason in `why`, when it does not listen.
    bool Listen(const QString& address, int port, const QString& allow, QString* why);
    // Stops listening and drops every connection.
    void Close();
    bool IsListening() const;
    quint16 Port() const;
    int Connections() const;

private:
    friend class TScpiConnection;
    void acceptConnections();
    bool peerAllowed(const QTcpSocket& socket) const;

    TScpiInstrument& fInstrument;
    QTcpServer* fServer;
    QList<QPair<QHostAddress, int>> fAllowed;
    std::vector<TScpiConnection*> fConnections;
};

// The networks of a ScpiAllow text: addresses or address/prefix, separated by commas or
// blanks. Empty when an entry is not one, with the entry in `why`.
std::optional<QList<QPair<QHostAddress, int>>> ParseScpiAllow(const QString& text, QString* why);

// The uid of this machine's socket that is connected from `peer` to `local`, read from the
// kernel's tables (/proc/net/tcp, /proc/net/tcp6); empty when no local socket is (the peer is
// another machine, or it is gone already).
std::optional<uint32_t> LocalPeerUid(const QHostAddress& peer, quint16 peerPort,
                                     const QHostAddress& local, quint16 localPort);
// The same for one table's text: `v6` tells tcp6 from tcp.
std::optional<uint32_t> SocketOwnerInTable(QByteArrayView table, bool v6, const QHostAddress& peer,
                                           quint16 peerPort, const QHostAddress& local,
                                           quint16 localPort);
