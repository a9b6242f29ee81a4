/*
 * Carries each call over its own local-socket connection: RemoteRequest derives the path, sends
 * one frame, blocks for the answer and lets the socket close on return. FindZentavo and
 * SendZentavoCommand only choose the message and interpret the result, and no state is kept
 * between calls.
 */
#include "remote_tool/RemoteClient.h"

#include <QLocalSocket>
#include <QStandardPaths>
#include <QtEndian>

namespace {
constexpr uint32_t FindMessage = 0;
constexpr uint32_t CommandMessage = 1024;
} // namespace

QString ZentavoSocketPath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/TZentavo");
}

std::optional<int32_t> RemoteRequest(uint32_t message, uint32_t wParam, int32_t lParam,
                                     int connectTimeoutMs) {
    const QString path = ZentavoSocketPath();
    if (path.isEmpty()) return std::nullopt;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(connectTimeoutMs)) return std::nullopt;

    char request[12];
    qToLittleEndian<quint32>(message, request);
    qToLittleEndian<quint32>(wParam, request + 4);
    qToLittleEndian<qint32>(lParam, request + 8);
    socket.write(request, sizeof(request));
    // No deadline from here: a busy generator answers late, one that has gone hangs up.
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(-1)) return std::nullopt;
    // The reply may arrive in pieces, so reading starts only once all four bytes are there; a
    // hang-up before that gives no value.
    while (socket.bytesAvailable() < 4)
        if (!socket.waitForReadyRead(-1)) return std::nullopt;
    char reply[4];
    socket.read(reply, sizeof(reply));
    return qFromLittleEndian<qint32>(reply);
}

int32_t FindZentavo(int connectTimeoutMs) {
    const int32_t handle = RemoteRequest(FindMessage, 0, 0, connectTimeoutMs).value_or(0);
    // No reply, a zero and a negative reply all become 0, so callers need only compare with 0.
    return handle > 0 ? handle : 0;
}

bool SendZentavoCommand(uint32_t code, int32_t param, int connectTimeoutMs) {
    // Any reply counts as success; its value is ignored.
    return RemoteRequest(CommandMessage, code, param, connectTimeoutMs).has_value();
}
