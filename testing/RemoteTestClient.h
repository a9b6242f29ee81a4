#pragma once

#include "testing/TestSupport.h"

#include <QByteArray>
#include <QLocalSocket>
#include <QtEndian>
#include <optional>
#include <vector>

// One 12-byte remote-control request, little-endian.
inline QByteArray Frame(uint32_t message, uint32_t wParam, int32_t lParam) {
    QByteArray bytes(12, '\0');
    qToLittleEndian<quint32>(message, bytes.data());
    qToLittleEndian<quint32>(wParam, bytes.data() + 4);
    qToLittleEndian<qint32>(lParam, bytes.data() + 8);
    return bytes;
}

// A client on the test's own thread: it pumps the event loop while it waits, so a server on
// the same thread gets to answer.
class TestClient {
public:
    explicit TestClient(const QString& path) { socket.connectToServer(path); }

    bool Connected() {
        return PumpUntil([&] { return socket.state() == QLocalSocket::ConnectedState; }, 3000);
    }
    void Send(const QByteArray& bytes) {
        socket.write(bytes);
        socket.flush();
    }
    std::optional<int32_t> Reply(int timeoutMs = 3000) {
        if (!PumpUntil([&] { return socket.bytesAvailable() >= 4; }, timeoutMs)) return {};
        char reply[4];
        socket.read(reply, 4);
        return qFromLittleEndian<qint32>(reply);
    }
    // Waits for `count` replies; fewer come back when the server does not answer.
    std::vector<int32_t> Replies(int count) {
        PumpUntil([&] { return socket.bytesAvailable() >= 4 * count; }, 5000);
        std::vector<int32_t> values;
        while (static_cast<int>(values.size()) < count && socket.bytesAvailable() >= 4) {
            char reply[4];
            socket.read(reply, 4);
            values.push_back(qFromLittleEndian<qint32>(reply));
        }
        return values;
    }
    // After the expected replies: nothing more may follow.
    bool Quiet() {
        PumpEvents(30);
        return socket.bytesAvailable() == 0;
    }

    QLocalSocket socket;
};
