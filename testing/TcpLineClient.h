#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// A plain blocking client of a line protocol on this machine's loopback, with timeouts; safe
// to use from a thread of its own while the test pumps the events.
class TTcpLineClient {
public:
    explicit TTcpLineClient(quint16 port) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) close();
    }
    ~TTcpLineClient() { close(); }
    TTcpLineClient(const TTcpLineClient&) = delete;
    TTcpLineClient& operator=(const TTcpLineClient&) = delete;

    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    bool ok() const { return fd >= 0; }
    bool send(const QByteArray& bytes) {
        qsizetype sent = 0;
        while (fd >= 0 && sent < bytes.size()) {
            const ssize_t n =
                ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += n;
        }
        return fd >= 0;
    }
    // One answer line without its newline; none when nothing came in time or the peer closed.
    std::optional<QByteArray> line(int timeoutMs = 10000) {
        while (true) {
            const qsizetype nl = buffer.indexOf('\n');
            if (nl >= 0) {
                QByteArray l = buffer.left(nl);
                buffer.remove(0, nl + 1);
                return l;
            }
            pollfd p{fd, POLLIN, 0};
            if (fd < 0 || ::poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
            char chunk[65536];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return std::nullopt;
            buffer.append(chunk, n);
        }
    }
    std::optional<QByteArray> ask(const QByteArray& text, int timeoutMs = 10000) {
        if (!send(text + '\n')) return std::nullopt;
        return line(timeoutMs);
    }

private:
    int fd = -1;
    QByteArray buffer;
};
