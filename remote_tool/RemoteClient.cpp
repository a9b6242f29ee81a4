#include "remote_tool/RemoteClient.h"

#include <QDeadlineTimer>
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
                                     int timeoutMs) {
    const QString path = ZentavoSocketPath();
    if (path.isEmpty()) return std::nullopt;
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(deadline.remainingTime())) return std::nullopt;

    char request[12];
    qToLittleEndian<quint32>(message, request);
    qToLittleEndian<quint32>(wParam, request + 4);
    qToLittleEndian<qint32>(lParam, request + 8);
    socket.write(request, sizeof(request));
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(deadline.remainingTime())) return std::nullopt;
    while (socket.bytesAvailable() < 4)
        if (!socket.waitForReadyRead(deadline.remainingTime())) return std::nullopt;
    char reply[4];
    socket.read(reply, sizeof(reply));
    return qFromLittleEndian<qint32>(reply);
}

int32_t FindZentavo(int timeoutMs) {
    const int32_t handle = RemoteRequest(FindMessage, 0, 0, timeoutMs).value_or(0);
    return handle > 0 ? handle : 0;
}

bool SendZentavoCommand(uint32_t code, int32_t param, int timeoutMs) {
    return RemoteRequest(CommandMessage, code, param, timeoutMs).has_value();
}
