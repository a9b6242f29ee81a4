// The listener on real TCP sockets with a model that only keeps values: the peer check, the
// addresses it refuses, overlong lines, garbage, a client that never reads, many clients.
#include "scpi/ScpiServer.h"
#include "scpi/ScpiSession.h"
#include "scpi/tests/FakeInstrument.h"
#include "testing/TcpLineClient.h"
#include "testing/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <arpa/inet.h>
#include <atomic>
#include <future>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using TClient = TTcpLineClient;

// Runs `work` on a thread while the events are pumped; its result.
template <class F> auto offThread(F work, int timeoutMs = 30000) {
    // The server runs on the test's thread through its event loop, so a blocking client there
    // would wait for itself. The async policy is needed too: a deferred task would never report
    // ready and would start only in get().
    auto future = std::async(std::launch::async, work);
    // An EXPECT is used because an ASSERT returns without a value, which this function cannot do.
    EXPECT_TRUE(PumpUntil(
        [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        timeoutMs));
    return future.get();
}

class ScpiServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString why;
        // A fatal failure in SetUp keeps the test body from running against a server that does not
        // listen.
        ASSERT_TRUE(server.Listen("127.0.0.1", freePort(), "", &why)) << qPrintable(why);
        port = server.Port();
    }
    // Port 0 lets the kernel choose a free port; the probe closes when it goes out of scope, so
    // the server can bind that port next.
    static int freePort() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }
    // Must stay declared before the server, which is built with a reference to it and has to be
    // destroyed first.
    TFakeInstrument fake;
    TScpiServer server{fake};
    quint16 port = 0;
};

TEST_F(ScpiServerTest, AnswersInOrderAndAcrossLines) {
    const auto answers = offThread([this] {
        TClient c(port);
        std::vector<QByteArray> got;
        // The last header is cut in the middle, so the server has to keep "SOUR2:FR" until the
        // rest arrives. It must also accept CR LF as a line end beside the bare newline.
        c.send("FREQ 440\r\nFREQ?;*IDN?\n*OPC?\nSOUR2:FR");
        c.send("EQ 500;FREQ?\n");
        // Four lines are sent but three answers come back, because FREQ 440 alone asks nothing.
        // *OPC? gives 1 at once as the fake has no mark.
        for (int i = 0; i < 3; ++i)
            got.push_back(c.line().value_or("none"));
        return got;
    });
    EXPECT_EQ(answers, (std::vector<QByteArray>{"440;Zentavo,ZentavoGen,0,2.0", "1", "500"}));
}

TEST_F(ScpiServerTest, OverlongLineGarbageAndNulGiveErrorsAndTheConnectionGoesOn) {
    const auto answers = offThread([this] {
        TClient c(port);
        std::vector<QByteArray> got;
        // Longer than the limit, in pieces, then the rest of it up to its newline.
        const QByteArray big(TScpiServer::MaxLine + 10, 'A');
        // The limit is passed before any newline arrives. FREQ 7 stands at the front of this line,
        // and the "0" from FREQ? below shows that the line was dropped whole and its start was not
        // run.
        c.send("FREQ 7;" + big);
        c.send(big + "\nFREQ?\n");
        got.push_back(c.line().value_or("none"));
        got.push_back(c.ask("SYST:ERR?").value_or("none"));
        // The second half of the long line must not be reported again: one overlong line, one
        // error.
        got.push_back(c.ask("SYST:ERR?").value_or("none"));
        QByteArray garbage;
        // 7919 is odd, so its multiples run through all 256 byte values, 16 times each in 4096
        // steps.
        for (int i = 0; i < 4096; ++i)
            garbage += char((i * 7919) & 0xFF);
        // Newlines are taken out so that the garbage counts as one line and gives one error.
        garbage.replace('\n', 'x');
        // The length is needed because of the NUL: "FREQ 9" is 6 bytes, and the NUL, the
        // semicolon, FF, FE and the newline make 11.
        c.send(garbage + "\n" + QByteArray("FREQ 9\0;\xFF\xFE\n", 11));
        // Two bad lines leave two errors, and a frequency still at 0 shows that FREQ 9 was not
        // run.
        got.push_back(c.ask("SYST:ERR:COUN?;:FREQ?").value_or("none"));
        return got;
    });
    EXPECT_EQ(answers,
              (std::vector<QByteArray>{"0", "-223,\"Too much data\"", "0,\"No error\"", "2;0"}));
    EXPECT_EQ(fake.sets, 0);
}

TEST_F(ScpiServerTest, AClientThatNeverReadsIsCutOffWithBoundedMemory) {
    const bool cut = offThread([this] {
        TClient c(port);
        // Queries only, never a read: far more answers than the backlog and the kernel hold.
        const QByteArray queries = QByteArray("*IDN?;*IDN?;*IDN?;*IDN?\n").repeated(2000);
        // A failed send is how the client learns that it was cut off; if all blocks are accepted,
        // the test fails.
        for (int i = 0; i < 400; ++i)
            if (!c.send(queries)) return true;
        return false;
    });
    EXPECT_TRUE(cut);
    // The server learns of the close through its events, so the count is polled while they are
    // pumped.
    EXPECT_TRUE(PumpUntil([this] { return server.Connections() == 0; }, 10000));
    // Everyone else is still served.
    EXPECT_EQ(offThread([this] { return TClient(port).ask("*IDN?").value_or("none"); }),
              "Zentavo,ZentavoGen,0,2.0");
}

TEST_F(ScpiServerTest, AHundredClientsAtOnceAndASlowOneHoldsNobody) {
    const int answered = offThread([this] {
        TClient slow(port);
        slow.send("FREQ 1"); // half a line, then nothing
        std::vector<std::unique_ptr<TClient>> clients;
        // All connections are open before the first command goes out, so the server really holds
        // 101 clients at once.
        for (int i = 0; i < 100; ++i)
            clients.push_back(std::make_unique<TClient>(port));
        // All clients write to the same channel of the one model. Each gets its own number back
        // only if its line runs to the end before another client's line starts.
        for (int i = 0; i < 100; ++i)
            clients[i]->send("SOUR2:FREQ " + QByteArray::number(i + 1) + ";FREQ?\n");
        int good = 0;
        // A client without an answer yields an empty optional, which equals no number and is
        // simply not counted.
        for (int i = 0; i < 100; ++i)
            good += clients[i]->line() == QByteArray::number(i + 1);
        return good;
    });
    EXPECT_EQ(answered, 100);
}

TEST_F(ScpiServerTest, OpcWaitsWithoutHoldingTheThread) {
    // Atomic because the client thread writes the flag while the server reads it on the test's
    // thread through the mark.
    std::atomic<bool> audible = false;
    fake.mark = [&] { return audible.load(); };
    const auto answers = offThread([&] {
        TClient waiting(port), other(port);
        waiting.send("FREQ 440;*OPC?\n");
        std::vector<QByteArray> got;
        // The other client is served while the first waits.
        got.push_back(other.ask("FREQ?").value_or("none"));
        // Kept short, so that "none" shows the line is still held well before the session's 3000
        // ms limit would answer it anyway.
        got.push_back(waiting.line(100).value_or("none"));
        audible = true;
        got.push_back(waiting.line().value_or("none"));
        return got;
    });
    EXPECT_EQ(answers, (std::vector<QByteArray>{"440", "none", "1"}));
}

// A client process as user 'nobody': 0 = closed unread, 1 = answered, 2 = no connection.
int clientAsNobody(quint16 port, bool& finished) {
    // The child stays with plain system calls and leaves through _exit, so it runs neither the
    // parent's destructors nor its exit handlers.
    const pid_t child = ::fork();
    if (child == 0) {
        // The groups have to go before the user: after setuid the process no longer has the right
        // to change them.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) ::_exit(2);
        // The server may have closed the connection already. Without MSG_NOSIGNAL the write could
        // then kill the child with SIGPIPE, and there would be no exit code. The power command is
        // there so that the test can see whether anything reached the model.
        [[maybe_unused]] ssize_t sent = ::send(fd, "OUTP:POW ON;*IDN?\n", 18, MSG_NOSIGNAL);
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) ::_exit(4);
        char reply[4];
        ::_exit(::recv(fd, reply, sizeof(reply), 0) > 0 ? 1 : 0);
    }
    int status = 0;
    // Polled with WNOHANG while events are pumped, since a blocking wait would stop the server the
    // child is talking to. The 10 seconds leave room for the child's own 5 second poll.
    finished = PumpUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 10000);
    // `status` starts at 0, which reads as exit code 0, so the caller needs `finished` to tell a
    // refused client from one that is still running.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ScpiServerTest, AnotherLocalUserIsRefused) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
    bool finished = false;
    EXPECT_EQ(clientAsNobody(port, finished), 0);
    EXPECT_TRUE(finished);
    EXPECT_EQ(fake.sets, 0);
    // A client of the server's own user must still be answered after the refusal.
    EXPECT_EQ(offThread([this] { return TClient(port).ask("*IDN?").value_or("none"); }),
              "Zentavo,ZentavoGen,0,2.0");
}

TEST(ScpiListen, RefusedAddressesAndABusyPort) {
    TFakeInstrument fake;
    QTcpServer busy;
    ASSERT_TRUE(busy.listen(QHostAddress::LocalHost, 0));
    const struct {
        const char* address;
        int port;
        const char* allow;
        const char* why; // a part of the reason
    } cases[] = {
        {"0.0.0.0", 0, "", "not a loopback address"},
        {"::", 0, "", "not a loopback address"},
        {"192.0.2.1", 0, "", "not a loopback address"},
        {"0.0.0.0", 0, "10.0.0.0/8, bogus", "bogus"},
        {"my.host", 0, "", "not an IP address"},
        {"127.0.0.1", 70000, "", "not a port number"},
        {"127.0.0.1", 0, "", "in use"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        TScpiServer server(fake);
        QString why;
        // A 0 in the table stands for the port that is already taken. The address cases still
        // expect the address as the reason, so that check has to come before the bind. One bad
        // entry in the allow list refuses the whole list.
        EXPECT_FALSE(server.Listen(c.address, c.port ? c.port : busy.serverPort(), c.allow, &why));
        EXPECT_TRUE(why.contains(c.why, Qt::CaseInsensitive)) << qPrintable(why);
        EXPECT_FALSE(server.IsListening());
    }
    // With peers named, another address is taken; "localhost" is loopback.
    for (const char* address : {"0.0.0.0", "localhost"}) {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::Any, 0));
        // The port is read before close(), after which the probe has none to report.
        const int port = probe.serverPort();
        probe.close();
        TScpiServer server(fake);
        QString why;
        EXPECT_TRUE(server.Listen(address, port, address[0] == '0' ? "192.168.1.0/24" : "", &why))
            << address << " " << qPrintable(why);
    }
}

TEST(ScpiPeer, AllowList) {
    // Commas and blanks both separate entries, and an address without a prefix length stands for
    // that single host.
    const auto list = ParseScpiAllow("10.0.0.0/8, 192.168.1.7 2001:db8::/32", nullptr);
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 3);
    EXPECT_TRUE(QHostAddress("10.1.2.3").isInSubnet(list->at(0)));
    EXPECT_TRUE(QHostAddress("192.168.1.7").isInSubnet(list->at(1)));
    EXPECT_FALSE(QHostAddress("192.168.1.8").isInSubnet(list->at(1)));
    QString why;
    EXPECT_FALSE(ParseScpiAllow("10.0.0.0/8,,10.0.0.300", &why).has_value());
    EXPECT_EQ(why, "10.0.0.300");
    // An empty text is a valid empty list, which is not the same as a failed parse.
    EXPECT_TRUE(ParseScpiAllow("", nullptr)->isEmpty());
}

// The kernel's rows: the peer's socket is the one whose local end is the peer and whose remote
// end is the listener's side of the connection.
TEST(ScpiPeer, SocketOwnerFromTheKernelTables) {
    const QByteArray tcp =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
        "timeout inode\n"
        "   0: 0100007F:1395 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0  "
        "      0 1 1 0000000000000000 100 0 0 10 0\n"
        "   1: 0100007F:C350 0100007F:1395 01 00000000:00000000 00:00000000 00000000  1000  "
        "      0 2 1 0000000000000000 20 4 30 10 -1\n"
        "   2: 0100007F:1395 0100007F:C350 01 00000000:00000000 00:00000000 00000000     0  "
        "      0 3 1 0000000000000000 20 4 30 10 -1\n";
    const QHostAddress lo("127.0.0.1");
    EXPECT_EQ(SocketOwnerInTable(tcp, false, lo, 50000, lo, 5013), 1000u);
    // With the ends swapped, row 2 matches and gives 0, so mixing up the order would report the
    // server's own user.
    EXPECT_EQ(SocketOwnerInTable(tcp, false, lo, 5013, lo, 50000), 0u);
    // No match has to be nullopt and not 0, because 0 is a real user, root.
    EXPECT_EQ(SocketOwnerInTable(tcp, false, lo, 50001, lo, 5013), std::nullopt);
    EXPECT_EQ(SocketOwnerInTable(tcp, false, QHostAddress("127.0.0.2"), 50000, lo, 5013),
              std::nullopt);
    const QByteArray tcp6 =
        "  sl  local_address                         remote_address                        st "
        "tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 00000000000000000000000001000000:D431 00000000000000000000000001000000:1395 01 "
        "00000000:00000000 00:00000000 00000000    42        0 5 1 0 20 4 30 10 -1\n";
    const QHostAddress six("::1");
    EXPECT_EQ(SocketOwnerInTable(tcp6, true, six, 54321, six, 5013), 42u);
    EXPECT_EQ(SocketOwnerInTable("garbage\n: : :\n", true, six, 54321, six, 5013), std::nullopt);
    // And the real table shows this process's own connection as its own.
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    // The kernel completes the connection from the listen backlog, so the client can connect on
    // this thread before the listener handles it.
    TClient client(listener.serverPort());
    ASSERT_TRUE(PumpUntil([&] { return listener.hasPendingConnections(); }, 10000));
    QTcpSocket* accepted = listener.nextPendingConnection();
    EXPECT_EQ(LocalPeerUid(accepted->peerAddress(), accepted->peerPort(), accepted->localAddress(),
                           accepted->localPort()),
              ::getuid());
}

// An IPv6 client socket reaches an IPv4 listener through the mapped address; its own row is in
// tcp6, and it must be found there, or another user passes as a remote peer.
TEST(ScpiPeer, AnIPv6ClientOnAnIPv4ListenerIsFound) {
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    const int no = 0;
    ASSERT_EQ(::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no), 0);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(listener.serverPort());
    ASSERT_EQ(::inet_pton(AF_INET6, "::ffff:127.0.0.1", &a.sin6_addr), 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_TRUE(PumpUntil([&] { return listener.hasPendingConnections(); }, 10000));
    QTcpSocket* accepted = listener.nextPendingConnection();
    EXPECT_EQ(LocalPeerUid(accepted->peerAddress(), accepted->peerPort(), accepted->localAddress(),
                           accepted->localPort()),
              ::getuid());
    ::close(fd);
}

} // namespace
