// Round trips of remote commands through the generator's socket: one client, one connection,
// each command waiting for its reply before the next, as a test script drives the program.
#include "remote/RemoteServer.h"
#include "testing/RemoteServerThread.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <sched.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// The server's thread, counting what it handled.
class ServerThread : public TRemoteServerThread {
public:
    ServerThread()
        : TRemoteServerThread([this](uint32_t, int32_t) {
              handled.fetch_add(1, std::memory_order_relaxed);
              return 0;
          }) {}
    ~ServerThread() override { Stop(); }
    std::atomic<int> handled{0};
};

int connectTo(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, encoded.constData(), encoded.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool roundTrip(int fd, const char* request) {
    if (::send(fd, request, 12, MSG_NOSIGNAL) != 12) return false;
    char reply[4];
    size_t got = 0;
    while (got < sizeof(reply)) {
        const ssize_t n = ::recv(fd, reply + got, sizeof(reply) - got, 0);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

// Keeps the calling thread (and threads it starts) on one CPU for its lifetime.
class OneCpu {
public:
    explicit OneCpu(bool on) : fOn(on) {
        if (!fOn) return;
        ::sched_getaffinity(0, sizeof(fSaved), &fSaved);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &fSaved)) {
                CPU_SET(cpu, &one);
                break;
            }
        ::sched_setaffinity(0, sizeof(one), &one);
    }
    ~OneCpu() {
        if (fOn) ::sched_setaffinity(0, sizeof(fSaved), &fSaved);
    }

private:
    bool fOn;
    cpu_set_t fSaved{};
};

// Argument 0: client and server where the scheduler puts them (a wake-up across CPUs per
// direction); 1: both on one CPU, which leaves mostly the cost of the socket and the server.
void BM_RemoteCommandRoundTrip(benchmark::State& state) {
    constexpr int Commands = 10000;
    const OneCpu pinned(state.range(0) == 1);
    ServerThread server;
    if (!server.Start()) {
        state.SkipWithError("cannot listen");
        return;
    }
    const int fd = connectTo(TRemoteServer::SocketPath(QStringLiteral("TZentavo")));
    if (fd < 0) {
        state.SkipWithError("cannot connect");
        return;
    }
    char request[12];
    qToLittleEndian<quint32>(TRemoteServer::CommandMessage, request);
    qToLittleEndian<quint32>(40, request + 4); // left frequency
    qToLittleEndian<qint32>(440, request + 8);

    std::vector<double> microseconds;
    microseconds.reserve(Commands * 4);
    for (auto _ : state) {
        for (int i = 0; i < Commands; ++i) {
            const auto start = std::chrono::steady_clock::now();
            if (!roundTrip(fd, request)) {
                state.SkipWithError("connection lost");
                break;
            }
            const std::chrono::duration<double, std::micro> took =
                std::chrono::steady_clock::now() - start;
            microseconds.push_back(took.count());
        }
    }
    ::close(fd);
    if (microseconds.empty()) return;
    std::sort(microseconds.begin(), microseconds.end());
    const auto percentile = [&](double p) {
        return microseconds[static_cast<size_t>(p * (microseconds.size() - 1))];
    };
    state.counters["commands_per_s"] =
        benchmark::Counter(static_cast<double>(microseconds.size()), benchmark::Counter::kIsRate);
    state.counters["p50_us"] = percentile(0.50);
    state.counters["p99_us"] = percentile(0.99);
    state.counters["handled"] = server.handled.load();
}
BENCHMARK(BM_RemoteCommandRoundTrip)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // A private runtime folder: the benchmark must not meet a generator the user is running.
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
