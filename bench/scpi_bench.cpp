// The SCPI listener of the built ZentavoGen against its binary protocol, in the same run:
// pipelined queries on one connection with the power off, and the wait for the sound after a
// change (*OPC? against message 1) with the power on at the private sink.
#include "engine/AudioDriver.h"
#include "engine/RealWaveOut.h"
#include "i18n/Translator.h"
#include "testing/audio/TestDevice.h"
#include "tests_program/ProgramUnderTest.h"

#include <QCoreApplication>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Requests in each timed stream. Streams are built once and reused, so this also sets how much
// memory they take.
constexpr int Pipelined = 200000;
constexpr int Waits = 30;

// Gives a connected descriptor that the caller must close, or -1 when the connection is refused.
// The failed socket is closed here.
int connectTcp(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A stream socket may take only part of the bytes, so sending resumes at the first unsent byte.
// MSG_NOSIGNAL turns a closed peer into a false result instead of a SIGPIPE that would end the
// benchmark.
bool sendAll(int fd, const QByteArray& bytes) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += n;
    }
    return true;
}

// Reads until `count` bytes `terminator` (or `bytes` in all when terminator is 0) arrived.
bool readUntil(int fd, qint64 count, char terminator) {
    char chunk[65536];
    qint64 seen = 0;
    while (seen < count) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        // Bytes behind the last awaited reply in the same chunk are consumed too, so `count` has
        // to cover every outstanding reply before the next stream starts on this connection.
        seen += terminator ? std::count(chunk, chunk + n, terminator) : n;
    }
    return true;
}

// Requests per second: everything sent by a second thread while this one reads.
double pipelined(int fd, const QByteArray& all, qint64 count, char terminator) {
    const auto begin = Clock::now();
    // Reading has to run beside sending: with one thread doing both in turn, unread replies could
    // fill the socket buffers until neither side could go on.
    std::thread writer([&] { sendAll(fd, all); });
    const bool ok = readUntil(fd, count, terminator);
    // The writer refers to `fd` and `all` in this frame, so it must end before the function
    // returns.
    writer.join();
    const double s = std::chrono::duration<double>(Clock::now() - begin).count();
    // The rate uses Pipelined because `count` may be bytes: 200000 requests in 0.5 s are 400000/s,
    // whether 800000 reply bytes or 200000 newlines were awaited. The shorter warm-up therefore
    // has no meaningful rate, and its result is dropped.
    return ok ? Pipelined / s : 0;
}

// Sorts its own copy. With an even count it takes the upper middle: for 30 waits index 15, the
// 16th smallest. An empty list gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The settings are written before the program starts. `entry` goes straight into AudioDriver: 0
// for the queries, the found device index plus one for the waits.
bool start(TProgramUnderTest& program, int entry) {
    program.useScpi();
    program.writeSettings({{"ShowTitle", "0"}, {"AudioDriver", QString::number(entry)}});
    if (const QString failure = program.start(); !failure.isEmpty()) {
        std::printf("scpi_bench: %s\n%s\n", qPrintable(failure), qPrintable(program.output()));
        return false;
    }
    return true;
}

bool queries() {
    TProgramUnderTest program;
    if (!start(program, 0)) return false;
    const int fd = connectTcp(program.scpiPort());
    if (fd < 0) return false;
    QByteArray binary, command;
    // Both binary streams are joined before any clock runs, so building the frames costs the
    // measured rates nothing.
    for (int i = 0; i < Pipelined; ++i) {
        binary += TRemoteClient::frame(TRemoteClient::FindMessage, 0, 0);
        command += TRemoteClient::frame(TRemoteClient::CommandMessage, 40, 440);
    }
    const QByteArray scpi = QByteArray("SOUR1:FREQ?\n").repeated(Pipelined);
    // Warm-up, then three rounds of each, alternating.
    pipelined(fd, QByteArray("SOUR1:FREQ?\n").repeated(1000), 1000, '\n');
    std::vector<double> scpiRates, binaryRates, commandRates;
    const int remote = program.remote().descriptor();
    // Taking the three kinds in turn spreads a slow spell of the machine over all of them, which
    // keeps the ratios comparable.
    for (int round = 0; round < 3; ++round) {
        // A binary reply has four bytes and no terminator, so 200000 requests are complete after
        // 800000 bytes.
        binaryRates.push_back(pipelined(remote, binary, 4LL * Pipelined, 0));
        commandRates.push_back(pipelined(remote, command, 4LL * Pipelined, 0));
        scpiRates.push_back(pipelined(fd, scpi, Pipelined, '\n'));
    }
    ::close(fd);
    const double s = median(scpiRates), b = median(binaryRates), c = median(commandRates);
    std::printf("  pipelined, one connection, power off, %d requests, median of 3 rounds:\n"
                "    SOUR1:FREQ?            %9.0f/s\n"
                "    binary message 0       %9.0f/s   ratio %.2f\n"
                "    binary code 40 (440)   %9.0f/s   ratio %.2f (goal: at least 0.5)\n",
                Pipelined, s, b, b > 0 ? s / b : 0, c, c > 0 ? s / c : 0);
    // stop comes first in the condition, so the program is ended even when a rate is 0. The ratio
    // goal is only printed and doesn't affect the result.
    return program.stop(SIGTERM) && s > 0 && b > 0 && c > 0;
}

bool waits() {
    BuildTranslationTable();
    const TAudioDriver driver(RealWaveOut());
    const int device = AudioTestDevice(driver.DeviceNames);
    // A machine without the private sink skips this part and still counts as a success.
    if (device < 0) {
        std::printf("  *OPC? against message 1: no private sink, left out\n");
        return true;
    }
    TProgramUnderTest program;
    if (!start(program, device + 1)) return false;
    TRemoteClient& remote = program.remote();
    // Power on, then one untimed wait, so that starting the sound doesn't fall into the first
    // sample.
    remote.command(33, 1);
    remote.request(TRemoteClient::WaitMessage, 0, 0);
    const int fd = connectTcp(program.scpiPort());
    if (fd < 0) return false;
    std::vector<double> scpiMs, binaryMs;
    for (int i = 0; i < Waits; ++i) {
        // Each change must be a real one: round 0 sets 400 then 411, round 1 sets 437 then 448, so
        // no command repeats the frequency before it.
        const int hz = 400 + 37 * i;
        auto t = Clock::now();
        remote.command(40, hz);
        remote.request(TRemoteClient::WaitMessage, 0, 0);
        binaryMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
        t = Clock::now();
        // Setting and query travel in one line, and only *OPC? answers, so a single newline ends
        // the wait. The binary side needs two exchanges for the same step.
        sendAll(fd, "SOUR1:FREQ " + QByteArray::number(hz + 11) + ";*OPC?\n");
        readUntil(fd, 1, '\n');
        scpiMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
    }
    ::close(fd);
    const double s = median(scpiMs), b = median(binaryMs);
    std::printf("  change then wait, power on, %d rounds (median): SOUR1:FREQ;*OPC? %.2f ms, "
                "code 40 + message 1 %.2f ms, difference %+.2f ms (goal: at most +5 ms)\n",
                Waits, s, b, s - b);
    return program.stop(SIGTERM);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::printf("ZentavoGen's SCPI listener against its binary protocol\n");
    // Both parts run before the results are combined, so a failure in the first doesn't hide the
    // figures of the second.
    const bool a = queries();
    const bool b = waits();
    return a && b ? 0 : 1;
}
