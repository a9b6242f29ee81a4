/*
 * Drives the remote-control server through real Unix-domain sockets and compares the replies, the
 * handler's calls and the socket file with what is expected. The server and nearly all its clients
 * live on the test's one thread, so nothing is accepted or answered unless that thread pumps
 * events between sending and checking. A forked child and a second thread stand in for other
 * processes where a client has to block. The fixture gives each test a fresh server in a temporary
 * runtime directory; Listen is left to the test, so that handlers and the state of the path can be
 * prepared first.
 */
#include "remote/RemoteServer.h"
#include "testing/RemoteTestClient.h"
#include "testing/TestSupport.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>
#include <cstring>
#include <future>
#include <grp.h>
#include <memory>
#include <poll.h>
#include <random>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The arguments of one message 1024 as the handler got them. The ordering, wParam first and then
// lParam, is there for tests with several clients, where the order between connections is not
// fixed and both lists are sorted before they are compared.
struct Command {
    uint32_t wParam;
    int32_t lParam;
    bool operator==(const Command&) const = default;
    auto operator<=>(const Command&) const = default;
};

// Points XDG_RUNTIME_DIR at a temporary directory, so that the default name resolves to path and a
// front panel the user has running is not touched. The default handler records into received; a
// test that installs its own handler has to record for itself.
class RemoteServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime.isValid());
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        // Has to come before a test calls Listen, which looks up a relative name in this
        // directory.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        path = runtime.filePath("TZentavo");
        server = std::make_unique<TRemoteServer>();
        // The handler returns 7 because successful commands are answered with 0: a result that
        // slipped into the reply would fail the comparison.
        server->SetHandler([this](uint32_t w, int32_t l) {
            received.push_back({w, l});
            return 7; // never reaches the wire
        });
    }
    void TearDown() override {
        // The server goes first, while the variable still names its directory and the received
        // list its handler writes to still exists.
        server.reset();
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
    }

    QTemporaryDir runtime;
    QByteArray savedRuntime;
    QString path;
    std::unique_ptr<TRemoteServer> server;
    std::vector<Command> received;
    // Message 0 is answered with this number in the signed 32-bit form the replies are decoded to.
    const int32_t pid = static_cast<int32_t>(::getpid());
};

TEST_F(RemoteServerTest, ListensInTheRuntimeDirectoryForItsOwnerOnly) {
    ASSERT_TRUE(server->Listen());
    EXPECT_EQ(server->FullServerName(), path);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // The mask 077 keeps the group's and others' bits: mode 0600 gives 0, while 0755 would give
    // 055 and fail.
    EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << st.st_mode;
    EXPECT_EQ(st.st_uid, ::getuid());
}

TEST_F(RemoteServerTest, AnswersEachMessageInOrder) {
    // 1023 and 1025 sit on either side of the command message and must not reach the handler.
    // Arguments such as 0xFFFFFFFF, -500 and INT32_MIN show that the bytes keep their order and
    // lParam its sign. Message 1 is answered at once here, since no wait handler is set.
    const struct {
        uint32_t message, wParam;
        int32_t lParam;
        bool isFind, isCommand;
    } cases[] = {
        {1024, 40, 440, false, true},
        {0, 0, 0, true, false},
        {1024, 44, -500, false, true},
        {1, 33, 1, false, false},
        {1023, 33, 1, false, false},
        {1025, 33, 1, false, false},
        {0xFFFFFFFF, 0, 0, false, false},
        {0, 99, -1, true, false},
        {1024, 0xFFFFFFFF, INT32_MIN, false, true},
    };
    ASSERT_TRUE(server->Listen());
    TestClient client(path);
    ASSERT_TRUE(client.Connected());
    QByteArray all;
    std::vector<Command> commands;
    for (const auto& c : cases) {
        all += Frame(c.message, c.wParam, c.lParam);
        if (c.isCommand) commands.push_back({c.wParam, c.lParam});
    }
    client.Send(all); // every request in one write
    const auto replies = client.Replies(std::size(cases));
    // Stops the test before the loop below indexes cases by the number of replies.
    ASSERT_EQ(replies.size(), std::size(cases));
    for (size_t i = 0; i < replies.size(); ++i)
        EXPECT_EQ(replies[i], cases[i].isFind ? pid : 0) << "request " << i;
    // A process id of 0 could not be told from the plain answer 0, and the comparison above would
    // prove nothing.
    EXPECT_GT(pid, 0);
    EXPECT_TRUE(client.Quiet());
    EXPECT_EQ(received, commands);
}

// Message 1 is answered only once the sound is there; meanwhile the same connection's later
// requests wait behind it, and other clients are served as usual.
TEST_F(RemoteServerTest, WaitForTheSoundHoldsOnlyItsOwnConnection) {
    bool audible = false;
    int asked = 0;
    // The outer function runs once for each message 1 and the function it returns is asked
    // repeatedly. Counting only the outer calls lets the end of the test tell one wait from
    // several.
    server->SetWaitHandler([&]() -> std::function<bool()> {
        ++asked;
        return [&] { return audible; };
    });
    ASSERT_TRUE(server->Listen());
    TestClient waiting(path), other(path);
    ASSERT_TRUE(waiting.Connected());
    ASSERT_TRUE(other.Connected());
    // Command, wait, command, find: only the first may be answered now. Command 41 must not even
    // reach the handler before the wait ends, which the check of received below shows.
    waiting.Send(Frame(1024, 40, 440) + Frame(1, 0, 0) + Frame(1024, 41, 880) + Frame(0, 0, 0));
    EXPECT_EQ(waiting.Replies(1), std::vector<int32_t>{0});
    PumpEvents(50);
    EXPECT_EQ(waiting.socket.bytesAvailable(), 0) << "answered before the sound was there";
    EXPECT_EQ(received, (std::vector<Command>{{40, 440}}));

    // Command 42 arrives after 41 was sent but runs before it, because 41 is held behind the other
    // connection's wait.
    other.Send(Frame(1024, 42, 1) + Frame(0, 0, 0));
    EXPECT_EQ(other.Replies(2), (std::vector<int32_t>{0, pid}));

    // The polled function reads this variable by reference, so setting it ends the wait; the three
    // replies are the wait's 0, command 41's 0 and the process id.
    audible = true;
    EXPECT_EQ(waiting.Replies(3), (std::vector<int32_t>{0, 0, pid}));
    EXPECT_EQ(received, (std::vector<Command>{{40, 440}, {42, 1}, {41, 880}}));
    EXPECT_EQ(asked, 1);
}

TEST_F(RemoteServerTest, WaitIsAnsweredAtOnceWithNothingToWaitForAndLateAtMost) {
    ASSERT_TRUE(server->Listen());
    TestClient client(path);
    ASSERT_TRUE(client.Connected());
    // No handler, and a handler with nothing to wait for.
    client.Send(Frame(1, 0, 0));
    EXPECT_EQ(client.Replies(1), std::vector<int32_t>{0});
    // This handler returns an empty std::function, which means there is nothing to wait for,
    // unlike the case above where no handler is set.
    server->SetWaitHandler([] { return std::function<bool()>(); });
    client.Send(Frame(1, 0, 0));
    EXPECT_EQ(client.Replies(1), std::vector<int32_t>{0});

    // A sound that never comes is given up on within the limit, not waited for forever.
    server->SetWaitHandler([] { return [] { return false; }; });
    client.Send(Frame(1, 0, 0) + Frame(0, 0, 0));
    // Allows 3000 ms for the limit and 2000 ms of slack for a slow machine. The find queued behind
    // the wait must then still be answered on the same connection.
    EXPECT_EQ(client.Reply(TRemoteServer::WaitLimitMs + 2000), 0);
    EXPECT_EQ(client.Reply(), pid);
}

// A client that hangs up while it waits leaves the server working.
TEST_F(RemoteServerTest, ClientGoneWhileWaiting) {
    // The sound never comes, so only the hang-up or the time limit can end this wait.
    server->SetWaitHandler([] { return [] { return false; }; });
    ASSERT_TRUE(server->Listen());
    {
        TestClient client(path);
        ASSERT_TRUE(client.Connected());
        client.Send(Frame(1, 0, 0) + Frame(1024, 40, 100));
        PumpEvents(20);
    }
    PumpEvents(50);
    // The command was queued behind the wait and still runs. Only about 70 ms have been pumped,
    // far less than WaitLimitMs, so it is the hang-up that releases it.
    EXPECT_EQ(received, (std::vector<Command>{{40, 100}}));
    TestClient next(path);
    ASSERT_TRUE(next.Connected());
    next.Send(Frame(0, 0, 0));
    EXPECT_EQ(next.Reply(), pid);
}

TEST_F(RemoteServerTest, RequestsSplitByteByByte) {
    ASSERT_TRUE(server->Listen());
    TestClient client(path);
    ASSERT_TRUE(client.Connected());
    const QByteArray stream = Frame(1024, 40, 1000) + Frame(0, 0, 0) + Frame(1024, 41, 2000);
    // The expected count is the number of whole frames so far, less one once the second is
    // complete, as that one is a find and does not reach the handler. After byte index 11 it is 1
    // - 0 = 1, after 23 it is 2 - 1 = 1, and after 35 it is 3 - 1 = 2.
    for (int i = 0; i < stream.size(); ++i) {
        client.Send(stream.mid(i, 1));
        // Gives the server a turn after each byte; without it the bytes would pile up in the
        // socket and be read together.
        PumpEvents(1);
        // Only whole requests are handled.
        EXPECT_EQ(received.size(), static_cast<size_t>((i + 1) / 12 - ((i + 1) / 12 >= 2)))
            << "after byte " << i;
    }
    EXPECT_EQ(client.Replies(3), (std::vector<int32_t>{0, pid, 0}));
    EXPECT_EQ(received, (std::vector<Command>{{40, 1000}, {41, 2000}}));
}

TEST_F(RemoteServerTest, ManySimultaneousClients) {
    ASSERT_TRUE(server->Listen());
    std::vector<std::unique_ptr<TestClient>> clients;
    // All 20 connections, well below MaxConnections, are open before the first one sends.
    for (int i = 0; i < 20; ++i) {
        clients.push_back(std::make_unique<TestClient>(path));
        ASSERT_TRUE(clients.back()->Connected()) << i;
    }
    for (int i = 0; i < 20; ++i)
        clients[i]->Send(Frame(1024, i, i * 10) + Frame(0, 0, 0));
    std::vector<Command> expected;
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(clients[i]->Replies(2), (std::vector<int32_t>{0, pid})) << i;
        expected.push_back({static_cast<uint32_t>(i), i * 10});
    }
    // The order between clients is open, so received is sorted; expected was built with rising
    // wParam and is in order already.
    std::sort(received.begin(), received.end());
    EXPECT_EQ(received, expected);
}

TEST_F(RemoteServerTest, IdleHalfSentAndHungUpClientsBlockNobody) {
    ASSERT_TRUE(server->Listen());
    TestClient silent(path);
    ASSERT_TRUE(silent.Connected());
    TestClient halfFrame(path);
    ASSERT_TRUE(halfFrame.Connected());
    // Seven of twelve bytes: the frame never becomes whole, so command 9 must be missing from
    // received at the end.
    halfFrame.Send(Frame(1024, 9, 9).left(7));
    {
        // Sends and hangs up without reading: its requests are still carried out.
        TestClient hangUp(path);
        ASSERT_TRUE(hangUp.Connected());
        hangUp.Send(Frame(1024, 1, 1) + Frame(0, 0, 0) + Frame(1024, 2, 2));
        hangUp.socket.abort();
    }
    halfFrame.socket.abort();
    PumpEvents(50);

    TestClient client(path);
    ASSERT_TRUE(client.Connected());
    client.Send(Frame(1024, 33, 1));
    EXPECT_EQ(client.Replies(1), std::vector<int32_t>{0});
    EXPECT_EQ(received, (std::vector<Command>{{1, 1}, {2, 2}, {33, 1}}));
    // The silent client was neither answered nor dropped while the others came and went.
    EXPECT_EQ(silent.socket.state(), QLocalSocket::ConnectedState);
}

TEST_F(RemoteServerTest, ClientThatReadsLateGetsEveryReplyInOrder) {
    ASSERT_TRUE(server->Listen());
    TestClient client(path);
    ASSERT_TRUE(client.Connected());
    // Keeps Qt from draining the kernel's buffer into its own memory; with 4096 bytes it holds at
    // most 1024 replies, and the rest stays in the socket.
    client.socket.setReadBufferSize(4096);
    // 200000 requests are 2.4 MB and their replies 800000 bytes, which has to be more than the
    // buffers on the way can take, or the check that the server stalls would fail.
    constexpr int Count = 200000;
    QByteArray all;
    std::vector<Command> expected;
    for (int i = 0; i < Count; ++i) {
        all += Frame(1024, i, -i);
        expected.push_back({static_cast<uint32_t>(i), -i});
    }
    client.Send(all);
    // Unread replies back up; the server then waits for the client instead of piling them up.
    PumpUntil([&] { return received.size() == Count; }, 1000);
    // The pump above is meant to run into its 1000 ms timeout, so its result is not looked at: had
    // the server gone on regardless of unread replies, the count would have been reached.
    EXPECT_LT(received.size(), static_cast<size_t>(Count));

    int replies = 0, nonZero = 0;
    PumpUntil(
        [&] {
            char reply[4];
            // Reading makes room in the buffers, which lets the server write again and take up
            // further requests. The reading therefore happens inside the condition, in turn with
            // the pumped events.
            while (client.socket.read(reply, 4) == 4) {
                ++replies;
                nonZero += qFromLittleEndian<qint32>(reply) != 0;
            }
            return replies == Count;
        },
        30000);
    EXPECT_EQ(replies, Count);
    EXPECT_EQ(nonZero, 0);
    EXPECT_TRUE(received == expected);
}

TEST_F(RemoteServerTest, NestedEventLoopInTheHandlerKeepsOrder) {
    ASSERT_TRUE(server->Listen());
    TestClient client(path);
    ASSERT_TRUE(client.Connected());
    // depth is the number of handler calls now running and deepest its maximum; a handler entered
    // again from the nested loop would raise it to 2.
    int depth = 0, deepest = 0;
    server->SetHandler([&](uint32_t w, int32_t l) {
        ++depth;
        deepest = std::max(deepest, depth);
        received.push_back({w, l});
        if (w == 1) {
            // Like a modal dialog: more requests arrive while this one is still being handled.
            client.Send(Frame(1024, 3, 0) + Frame(0, 0, 0));
            QEventLoop loop;
            // For 60 ms the nested loop delivers socket events, enough for the server to see both
            // the queued and the newly sent requests while command 1 is unfinished.
            QTimer::singleShot(60, &loop, &QEventLoop::quit);
            loop.exec();
        }
        --depth;
        return 0;
    });
    // The reply to the first request is written while the second is still being handled.
    client.Send(Frame(0, 0, 0) + Frame(1024, 1, 0) + Frame(0, 0, 0) + Frame(1024, 2, 0));
    // The first four replies belong to the original write and the last two to the frames sent from
    // inside the handler: command 3 and a find, which must come after command 2 although they
    // arrived during command 1.
    EXPECT_EQ(client.Replies(6), (std::vector<int32_t>{pid, 0, pid, 0, 0, pid}));
    EXPECT_EQ(received, (std::vector<Command>{{1, 0}, {2, 0}, {3, 0}}));
    EXPECT_EQ(deepest, 1);
}

TEST_F(RemoteServerTest, StaleSocketFileIsReplaced) {
    // A socket file left by a program that died: bound once, nobody listens.
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, QFile::encodeName(path).constData());
        // Binding creates the file in the directory, and closing the descriptor does not remove
        // it. As listen was never called, a connection attempt is refused, which marks the socket
        // as one nobody answers.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        ::close(fd);
    }
    ASSERT_TRUE(QFileInfo::exists(path));
    ASSERT_TRUE(server->Listen());
    TestClient client(path);
    ASSERT_TRUE(client.Connected());
    client.Send(Frame(0, 0, 0));
    EXPECT_EQ(client.Replies(1), std::vector<int32_t>{pid});
}

TEST_F(RemoteServerTest, SecondInstanceLeavesTheFirstReachable) {
    ASSERT_TRUE(server->Listen());
    TRemoteServer second;
    int secondCalls = 0;
    second.SetHandler([&](uint32_t, int32_t) { return ++secondCalls; });
    // The first server answers on this name, so the second has to give up without touching the
    // file.
    EXPECT_FALSE(second.Listen());
    EXPECT_FALSE(second.IsListening());

    TestClient client(path);
    ASSERT_TRUE(client.Connected());
    client.Send(Frame(1024, 40, 5));
    EXPECT_EQ(client.Replies(1), std::vector<int32_t>{0});
    EXPECT_EQ(received, (std::vector<Command>{{40, 5}}));
    EXPECT_EQ(secondCalls, 0);

    // Once the first has gone, the name is free again.
    server.reset();
    // Destroying the first server removes its file. The second one, whose earlier Listen failed,
    // can then be used for another try.
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(second.Listen());
}

TEST_F(RemoteServerTest, AbsoluteNameIsUsedAsItIs) {
    QTemporaryDir other;
    const QString elsewhere = other.filePath("sock");
    ASSERT_TRUE(server->Listen(elsewhere));
    EXPECT_EQ(server->FullServerName(), elsewhere);
    // Nothing may appear in the runtime directory when the name is absolute.
    EXPECT_FALSE(QFileInfo::exists(path));
    TestClient client(elsewhere);
    ASSERT_TRUE(client.Connected());
    client.Send(Frame(1024, 4, 0));
    EXPECT_EQ(client.Replies(1), std::vector<int32_t>{0});
}

// A client process as user 'nobody'; 0 = connected and closed unread, 1 = answered,
// 2 = could not connect.
int RunClientAsNobody(const QString& socketPath, bool& finished) {
    // Both byte arrays are made before the fork, so the child gets by with plain system calls and
    // a memory copy. It leaves through _exit, which skips the exit handlers and buffered output it
    // inherited from the test process.
    const QByteArray encoded = QFile::encodeName(socketPath);
    const QByteArray request = Frame(1024, 33, 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups. Exit code 3 means the change of user failed, so it cannot be taken for a
        // refusal.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The extra byte is the closing zero.
        std::memcpy(addr.sun_path, encoded.constData(), encoded.size() + 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) ::_exit(2);
        // The server may have closed the connection already, so the result is ignored.
        // MSG_NOSIGNAL keeps SIGPIPE from killing the child, which would make the function return
        // -1.
        [[maybe_unused]] ssize_t sent = ::send(fd, request.constData(), 12, MSG_NOSIGNAL);
        pollfd p{fd, POLLIN, 0};
        // Readable covers both a reply and a closed connection; the recv below tells them apart.
        // Five seconds without either gives exit code 4.
        if (::poll(&p, 1, 5000) <= 0) ::_exit(4);
        char reply[4];
        ::_exit(::recv(fd, reply, sizeof(reply), 0) > 0 ? 1 : 0);
    }
    int status = 0;
    // Polls with WNOHANG instead of blocking, because the server the child talks to runs on this
    // very thread and needs its events pumped.
    finished = PumpUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 10000);
    // After a timeout status is still 0 and the result reads 0, the same as closed unread. Callers
    // therefore have to check finished as well.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(RemoteServerTest, AnotherUserIsRefused) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
    ASSERT_TRUE(server->Listen());
    bool finished = false;
    // The file's mode alone keeps the other user out ...
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0711);
    // Mode 0711 lets the other user pass through the directory, so what stops the connection is
    // the mode of the socket file.
    EXPECT_EQ(RunClientAsNobody(path, finished), 2);
    EXPECT_TRUE(finished);
    // ... and where it does not, the peer check closes the connection unread.
    ::chmod(QFile::encodeName(path).constData(), 0777);
    // With mode 0777 the connection is made, so the result changes from 2 to 0: connected, but
    // closed without a reply.
    EXPECT_EQ(RunClientAsNobody(path, finished), 0);
    EXPECT_TRUE(finished);
    PumpEvents(50);
    EXPECT_TRUE(received.empty());

    // After the refusals the server must still serve its own user.
    TestClient own(path);
    ASSERT_TRUE(own.Connected());
    own.Send(Frame(1024, 1, 1));
    EXPECT_EQ(own.Replies(1), std::vector<int32_t>{0});
    EXPECT_EQ(received, (std::vector<Command>{{1, 1}}));
}

TEST_F(RemoteServerTest, RandomStreamsFromSeveralClients) {
    ASSERT_TRUE(server->Listen());
    // The fixed seed makes a failing run repeatable.
    std::mt19937 random(20261220);
    constexpr int Connections = 6;
    struct Stream {
        std::unique_ptr<TestClient> client;
        QByteArray bytes;
        bool hangUp;
    };
    std::vector<Stream> streams;
    std::vector<Command> expectedCommands;
    for (int c = 0; c < Connections; ++c) {
        // Connections 2 and 5 are the ones that hang up without reading their replies.
        Stream s{std::make_unique<TestClient>(path), {}, c % 3 == 2};
        ASSERT_TRUE(s.client->Connected());
        const int length = std::uniform_int_distribution<int>(0, 3000)(random);
        for (int i = 0; i < length; ++i)
            s.bytes += static_cast<char>(random() & 0xFF);
        // Some well-formed requests among the noise, at random offsets.
        for (int k = 0; k < 20 && s.bytes.size() >= 12; ++k) {
            // Picks a whole frame, so that the request stays aligned: 30 bytes hold 30 / 12 = 2
            // frames, at is 0 or 1, and the replacement starts at byte 0 or 12.
            const int at = std::uniform_int_distribution<int>(0, s.bytes.size() / 12 - 1)(random);
            const uint32_t message = (random() & 1) ? 1024 : 0;
            s.bytes.replace(at * 12, 12, Frame(message, random() % 60, random()));
        }
        if (s.hangUp) s.bytes += QByteArray(5, '\x01'); // a partial request, then gone
        // Works on the final bytes, so a frame that the five extra bytes happen to complete is
        // counted too, while a remainder shorter than 12 bytes is left out.
        for (int i = 0; i + 12 <= s.bytes.size(); i += 12) {
            const auto* p = s.bytes.constData() + i;
            if (qFromLittleEndian<quint32>(p) == 1024)
                expectedCommands.push_back(
                    {qFromLittleEndian<quint32>(p + 4), qFromLittleEndian<qint32>(p + 8)});
        }
        streams.push_back(std::move(s));
    }
    // Interleaved chunks of random length.
    std::vector<int> sent(Connections, 0);
    for (bool more = true; more;) {
        more = false;
        for (int c = 0; c < Connections; ++c) {
            Stream& s = streams[c];
            // sent can run past the end, since n is not cut to what is left: with 100 bytes, 90
            // sent and n = 40, mid yields the last 10 and sent becomes 130. Hence >= and not ==.
            if (sent[c] >= s.bytes.size()) continue;
            const int n = std::uniform_int_distribution<int>(1, 40)(random);
            s.client->Send(s.bytes.mid(sent[c], n));
            sent[c] += n;
            more = true;
        }
        // Lets the server read between the rounds, so that it meets frames cut at arbitrary
        // places.
        PumpEvents(0);
    }
    for (Stream& s : streams) {
        if (s.hangUp) {
            // The replies are given up, but the commands already sent stay in expectedCommands and
            // must still be carried out.
            s.client->socket.abort();
            continue;
        }
        const int frames = s.bytes.size() / 12;
        const auto replies = s.client->Replies(frames);
        ASSERT_EQ(static_cast<int>(replies.size()), frames);
        for (int i = 0; i < frames; ++i) {
            const bool find = qFromLittleEndian<quint32>(s.bytes.constData() + 12 * i) == 0;
            EXPECT_EQ(replies[i], find ? pid : 0) << "frame " << i;
        }
    }
    PumpEvents(50);
    auto got = received;
    // Commands of different connections interleave, so only the sorted lists can be compared;
    // order within a connection is checked through the replies.
    std::sort(got.begin(), got.end());
    std::sort(expectedCommands.begin(), expectedCommands.end());
    EXPECT_EQ(got, expectedCommands);

    received.clear();
    TestClient after(path);
    ASSERT_TRUE(after.Connected());
    after.Send(Frame(1024, 33, 1));
    EXPECT_EQ(after.Replies(1), std::vector<int32_t>{0});
    EXPECT_EQ(received, (std::vector<Command>{{33, 1}}));
}

} // namespace

TEST_F(RemoteServerTest, ShowMessageBringsTheFrontPanelForward) {
    int shown = 0;
    server->SetShowHandler([&] { ++shown; });
    ASSERT_TRUE(server->Listen());
    TestClient client(path);
    ASSERT_TRUE(client.Connected());
    client.Send(Frame(2, 0, 0) + Frame(3, 0, 0));
    EXPECT_EQ(client.Replies(2), (std::vector<int32_t>{0, 0}));
    // Message 3 gets the same reply as message 2, so only this count shows that it did not trigger
    // the show handler.
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(received.empty());

    // A second start asks from another thread and blocks there until it is answered.
    auto ask = std::async(std::launch::async, [] { return TRemoteServer::ShowRunning(); });
    // ShowRunning blocks its own thread until the server on this one replies. Calling ask.get()
    // straight away would stop the events and leave both sides waiting, so readiness is polled
    // with a zero wait while events are pumped.
    ASSERT_TRUE(PumpUntil(
        [&] { return ask.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 5000));
    EXPECT_TRUE(ask.get());
    EXPECT_EQ(shown, 2);

    server->Close();
    // Can be called on this thread, since no server is left that would need it to answer.
    EXPECT_FALSE(TRemoteServer::ShowRunning());
}

// Whatever else sits at the socket's path is left as it is, and remote control stays off.
TEST_F(RemoteServerTest, OnlyASocketNobodyAnswersIsReplaced) {
    // make puts the obstacle at the socket's path, and problem is what Listen must then report.
    struct Case {
        const char* what;
        std::function<void()> make;
        TRemoteServer::TProblem problem;
    };
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath("target");
    WriteTextFile(target, "keep");
    const std::vector<Case> cases = {
        {"regular file", [&] { WriteTextFile(path, "keep"); }, TRemoteServer::TProblem::NotASocket},
        {"folder", [&] { QDir().mkdir(path); }, TRemoteServer::TProblem::NotASocket},
        {"link to a file", [&] { QFile::link(target, path); }, TRemoteServer::TProblem::NotASocket},
        {"fifo", [&] { ::mkfifo(QFile::encodeName(path).constData(), 0600); },
         TRemoteServer::TProblem::NotASocket},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        struct stat before {};
        // lstat looks at the link itself; stat would follow it and describe the target instead.
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &before), 0);
        EXPECT_FALSE(server->Listen());
        EXPECT_FALSE(server->IsListening());
        EXPECT_EQ(server->Problem(), c.problem);
        struct stat after {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &after), 0);
        // The same inode and mode before and after show that the entry was neither replaced nor
        // given other permissions.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        // Clears the path for the next case. A folder needs rmdir; for the link, isDir looks at
        // the target, a regular file, so remove deletes just the link.
        QFileInfo(path).isDir() ? QDir().rmdir(path) : QFile::remove(path);
    }
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The link case must not have written through to its target.
    EXPECT_EQ(kept.readAll(), "keep");
}

TEST_F(RemoteServerTest, SocketPathTooLongIsAProblemOfItsOwn) {
    // sun_path takes 107 characters and the closing zero.
    const QString longest = runtime.path() + '/' + QString(107 - runtime.path().size() - 1, 'a');
    // The limit counts encoded bytes, not QString characters, so the encoded length is what is
    // checked.
    ASSERT_EQ(QFile::encodeName(longest).size(), 107);
    EXPECT_TRUE(server->Listen(longest));
    server->Close();
    EXPECT_FALSE(server->Listen(longest + 'a'));
    EXPECT_EQ(server->Problem(), TRemoteServer::TProblem::PathTooLong);
    EXPECT_FALSE(QFileInfo::exists(longest + 'a'));
}

namespace {
// A blocking client of its own descriptor, so that the test controls every descriptor it holds.
int RawClient(const QString& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, QFile::encodeName(path).constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The kernel completes the connection as soon as it is queued, before the server accepts it,
    // so this works without pumping events. The caller owns the returned descriptor and must close
    // it.
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

// Does not wait, as the timeout is 0. A closed connection counts as readable too, not just one
// with a reply.
bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}
} // namespace

TEST_F(RemoteServerTest, ConnectionsBeyondTheCapWaitTheirTurn) {
    ASSERT_TRUE(server->Listen());
    std::vector<int> clients;
    // Makes 64 + 5 = 69 connections. Those not yet accepted can send as well; the kernel keeps
    // their 12 bytes until the server takes them.
    for (int i = 0; i < TRemoteServer::MaxConnections + 5; ++i) {
        clients.push_back(RawClient(path));
        ASSERT_GE(clients.back(), 0);
        const QByteArray find = Frame(0, 0, 0);
        ASSERT_EQ(::send(clients.back(), find.constData(), 12, MSG_NOSIGNAL), 12);
    }
    auto answered = [&] { return std::count_if(clients.begin(), clients.end(), Readable); };
    PumpUntil([&] { return answered() == TRemoteServer::MaxConnections; }, 5000);
    // Gives a 65th connection time to be answered by mistake before the count is checked again.
    PumpEvents(50);
    EXPECT_EQ(answered(), TRemoteServer::MaxConnections);
    EXPECT_EQ(server->ConnectionCount(), TRemoteServer::MaxConnections);

    // The queue is served in order, so the first five are among the accepted ones. Closing them
    // frees five places: 59 answered clients remain, and the five waiting ones bring the count to
    // 64.
    for (int i = 0; i < 5; ++i)
        ::close(clients[i]);
    clients.erase(clients.begin(), clients.begin() + 5);
    EXPECT_TRUE(PumpUntil([&] { return answered() == static_cast<long>(clients.size()); }, 5000));
    for (int fd : clients)
        ::close(fd);
}

TEST_F(RemoteServerTest, OutOfDescriptorsPausesAcceptingAndKeepsTheListener) {
    ASSERT_TRUE(server->Listen());
    constexpr int Count = 12;
    std::vector<int> clients;
    for (int i = 0; i < Count; ++i) {
        clients.push_back(RawClient(path));
        ASSERT_GE(clients.back(), 0);
        const QByteArray find = Frame(0, 0, 0);
        ASSERT_EQ(::send(clients.back(), find.constData(), 12, MSG_NOSIGNAL), 12);
    }
    // No descriptor above the highest one in use: the server can accept into the holes only.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int highest = *std::max_element(clients.begin(), clients.end());
    rlimit low = saved;
    // The limit is one above the highest number allowed: if the highest descriptor is 30, a limit
    // of 31 permits 0 to 30, and only unused numbers below 30 are left to accept with.
    low.rlim_cur = highest + 1;
    testing::internal::CaptureStderr();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    // 750 ms spans several pauses, so accepting is tried again and fails more than once.
    PumpEvents(3 * TRemoteServer::DescriptorPauseMs);
    // The state is noted while the limit is low but checked only after it is restored, so that a
    // failing check cannot leave the process short of descriptors.
    const int servedLow = server->ConnectionCount();
    const bool listening = server->IsListening();
    const bool fileThere = QFileInfo::exists(path);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    // Shows that the shortage really happened; otherwise the remaining checks would prove nothing.
    EXPECT_LT(servedLow, Count);
    EXPECT_TRUE(listening);
    EXPECT_TRUE(fileThere);

    // Descriptors are back: every client is answered, and a new one too.
    EXPECT_TRUE(
        PumpUntil([&] { return std::all_of(clients.begin(), clients.end(), Readable); }, 5000));
    TestClient late(path);
    ASSERT_TRUE(late.Connected());
    late.Send(Frame(0, 0, 0));
    EXPECT_EQ(late.Reply(), std::optional<int32_t>(pid));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("no file descriptor left"), std::string::npos) << log;
    for (int fd : clients)
        ::close(fd);
}
