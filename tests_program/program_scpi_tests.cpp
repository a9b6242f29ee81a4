// The built ZentavoGen's SCPI listener: driven by PyVISA, a client nobody here wrote, and by
// plain sockets for what a script should never be able to do to it.
#include "testing/TcpLineClient.h"
#include "tests_program/ProgramUnderTest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#ifndef ZENTAVO_PYVISA_SCRIPT
#define ZENTAVO_PYVISA_SCRIPT ""
#endif

namespace {

using namespace std::chrono_literals;

using TLineClient = TTcpLineClient;

class ProgramScpi : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(program.setupError(), "");
        port = program.useScpi();
        ASSERT_GT(port, 0);
        ASSERT_TRUE(program.writeSettings({{"ShowTitle", "0"}, {"AudioDriver", "0"}}));
    }
    void start() {
        const QString failure = program.start();
        ASSERT_EQ(failure, "") << qPrintable(program.output());
    }
    void stopCleanly() {
        ASSERT_TRUE(program.stop(SIGTERM)) << "still running after SIGTERM";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << qPrintable(program.output());
        EXPECT_EQ(program.exitCode(), 0) << qPrintable(program.output());
    }
    // Runs the PyVISA script in one of its modes; its exit code, with its output shown.
    int pyvisa(const char* mode, QString* out = nullptr) {
        QProcess python;
        python.setProcessChannelMode(QProcess::MergedChannels);
        python.start("/usr/bin/python3",
                     {ZENTAVO_PYVISA_SCRIPT, QString::number(port), QString::fromLatin1(mode)});
        if (!python.waitForFinished(60000)) return -1;
        const QString text = QString::fromUtf8(python.readAll());
        if (out) *out = text;
        if (python.exitCode() != 0) ADD_FAILURE() << mode << ":\n" << qPrintable(text);
        return python.exitCode();
    }

    TProgramUnderTest program;
    quint16 port = 0;
};

TEST_F(ProgramScpi, PyVisaSetsAndReadsBackEveryGroup) {
    start();
    EXPECT_EQ(pyvisa("groups"), 0);
    stopCleanly();
    // The listener's keys stay in the settings file for the next start.
    const TIniFile settings(program.file("Zentavo.ini"));
    EXPECT_EQ(settings.number("Zentavo20", "ScpiPort"), port);
    const TIniFile state(program.file("CurrentSettings.ini"));
    EXPECT_EQ(state.number("GeneratorR", "CurrentFrequency"), 1234);
    EXPECT_EQ(state.number("PhaseLR", "Phase"), -90);
    EXPECT_EQ(state.number("Attenuator", "dBr"), -20);
    EXPECT_EQ(state.number("Modulator", "AMPercent"), 40);
}

TEST_F(ProgramScpi, PyVisaSeesErrorsAndNothingChanges) {
    start();
    EXPECT_EQ(pyvisa("errors"), 0);
    stopCleanly();
    EXPECT_FALSE(QFile::exists(program.file("outside.pst")));
    EXPECT_FALSE(QFile::exists(program.file("Presets/../outside.pst")));
}

TEST_F(ProgramScpi, PyVisaStoresAndLoadsAPreset) {
    start();
    EXPECT_EQ(pyvisa("presets"), 0);
    stopCleanly();
    const TIniFile preset(program.file("Presets/scpi keep.pst"));
    ASSERT_TRUE(preset.loaded());
    EXPECT_EQ(preset.number("GeneratorL", "CurrentFrequency"), 777);
    const TIniFile settings(program.file("Zentavo.ini"));
    EXPECT_EQ(settings.number("Zentavo20", "PresetChanged"), 0);
}

// The writer follows a link in the presets folder; one that leads out of it is refused as a
// path would be, whether its target exists or not.
TEST_F(ProgramScpi, APresetLinkedOutOfTheFolderIsNotWritten) {
    start();
    {
        QFile kept(program.file("kept.txt"));
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly) && kept.write("keep") == 4);
    }
    ASSERT_TRUE(QFile::link(program.file("kept.txt"), program.file("Presets/kept.pst")));
    ASSERT_TRUE(QFile::link(program.file("new.txt"), program.file("Presets/new.pst")));
    TLineClient client(port);
    ASSERT_TRUE(client.ok());
    EXPECT_EQ(client.ask("MMEM:STOR:STAT \"kept\";:SYST:ERR?"), "-224,\"Illegal parameter value\"");
    EXPECT_EQ(client.ask("MMEM:STOR:STAT \"new\";:SYST:ERR?"), "-224,\"Illegal parameter value\"");
    stopCleanly();
    QFile kept(program.file("kept.txt"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "keep");
    EXPECT_FALSE(QFile::exists(program.file("new.txt")));
}

// The Changed lamp follows the front panel's rules: a push-area command sets it, a value
// command (as remote code 40) does not, a preset load clears it.
TEST_F(ProgramScpi, ChangedFollowsTheFrontPanel) {
    struct {
        const char* line;
        long changed;
    } cases[] = {{"OUTP:POW ON;:SOUR1:FREQ 500", 0},
                 {"OUTP:POW ON;:VOLT:ATT -3", 1},
                 {"OUTP:POW ON;:SWE:FREQ:STEP 20", 1},
                 {"OUTP:POW ON;:VOLT:ATT -3;:MMEM:LOAD:STAT \"440 Hz Kammerton\"", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TProgramUnderTest run;
        ASSERT_EQ(run.setupError(), "");
        const quint16 p = run.useScpi();
        ASSERT_TRUE(
            run.writeSettings({{"ShowTitle", "0"}, {"AudioDriver", "0"}, {"PresetChanged", "0"}}));
        ASSERT_EQ(run.start(), "") << qPrintable(run.output());
        TLineClient client(p);
        ASSERT_TRUE(client.ok());
        EXPECT_EQ(client.ask(QByteArray(c.line) + ";:SYST:ERR?"), "0,\"No error\"");
        ASSERT_TRUE(run.stop(SIGTERM));
        EXPECT_EQ(TIniFile(run.file("Zentavo.ini")).number("Zentavo20", "PresetChanged"),
                  c.changed);
    }
}

// With the power off the push areas do nothing: their commands are refused, the model kept.
TEST_F(ProgramScpi, PushAreaCommandsNeedThePower) {
    start();
    TLineClient client(port);
    ASSERT_TRUE(client.ok());
    EXPECT_EQ(client.ask("VOLT:ATT -10;:SYST:ERR?;:VOLT:ATT?"), "-221,\"Settings conflict\";0");
    EXPECT_EQ(client.ask("SOUR1:FREQ 300;:SOUR1:FREQ?;:SYST:ERR?"), "300;0,\"No error\"");
    EXPECT_EQ(client.ask("MOD:FM OFF;:SYST:ERR?;:MOD:FM?"), "-221,\"Settings conflict\";1");
    stopCleanly();
}

TEST_F(ProgramScpi, ABusyPortOrAnOpenAddressLeavesScpiOff) {
    QTcpServer busy;
    ASSERT_TRUE(busy.listen(QHostAddress::LocalHost, port));
    start();
    EXPECT_TRUE(program.output().contains("SCPI is off")) << qPrintable(program.output());
    // The rest works as before.
    EXPECT_EQ(program.command(40, 500), 0);
    stopCleanly();
    busy.close();

    TProgramUnderTest open;
    const quint16 other = open.useScpi();
    ASSERT_TRUE(open.writeSettings({{"ShowTitle", "0"}, {"ScpiAddress", "0.0.0.0"}}));
    ASSERT_EQ(open.start(), "") << qPrintable(open.output());
    EXPECT_TRUE(open.output().contains("not a loopback address")) << qPrintable(open.output());
    EXPECT_FALSE(TLineClient(other).ok());
    ASSERT_TRUE(open.stop(SIGTERM));
}

// The resident set of the program, in kB.
long residentKb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The sockets the program holds open.
int openSockets(qint64 pid) {
    QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    int sockets = 0;
    for (const QFileInfo& fd :
         fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        sockets += fd.symLinkTarget().contains("socket:");
    return sockets;
}

// 100,000 random and mutated lines from 10 clients at once. Garbage carries no '?', so only
// the well-formed queries among it answer, and each must answer in order.
TEST_F(ProgramScpi, FuzzedLinesNeverCrashAndQueriesStayInOrder) {
    start();
    const int idleSockets = openSockets(program.pid());
    const QByteArrayList seeds = {"SOUR1:FREQ 440",
                                  "SOUR2:FUNC SQU;:OUTP:POW ON",
                                  "VOLT:ATT -10",
                                  "MMEM:LOAD:STAT \"Pegelsweep\"",
                                  "MOD:LFO:PER 2.5 S",
                                  "SWE:FREQ:UNIT PCT;STEP 5",
                                  "*ESE 255;*SRE 16;*CLS",
                                  "FREQ 1.5e3 kHz,3;",
                                  "OUTP2 OFF",
                                  "SOUR2:PHAS -45 DEG"};
    const std::pair<QByteArray, QByteArray> queries[] = {{"*IDN?", "Zentavo,ZentavoGen,0,2.0"},
                                                         {"SYST:VERS?", "1999.0"},
                                                         {"*TST?", "0"},
                                                         {"*OPC?", "1"}};
    for (int i = 0; i < 10; ++i) {
        TLineClient warm(port);
        EXPECT_EQ(warm.ask("*IDN?;:SOUR1:FREQ 440;*OPC?"), "Zentavo,ZentavoGen,0,2.0;1");
    }
    // Once the clients are gone: the program has closed their sockets and, one pass of its
    // event loop later (a round trip on the remote-control socket), freed their connections.
    auto settle = [&] {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (openSockets(program.pid()) > idleSockets &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        return openSockets(program.pid()) == idleSockets &&
               program.remote().request(TRemoteClient::FindMessage, 0, 0) == program.pid();
    };
    std::atomic<int> wrong = 0, answered = 0;
    auto fuzz = [&](unsigned seed) {
        std::vector<std::thread> clients;
        for (int c = 0; c < 10; ++c)
            clients.emplace_back([&, c] {
                std::mt19937 random(seed + c);
                TLineClient client(port);
                if (!client.ok()) {
                    ++wrong;
                    return;
                }
                for (int batch = 0; batch < 100; ++batch) {
                    QByteArray out;
                    std::vector<QByteArray> expected;
                    for (int i = 0; i < 100; ++i) {
                        QByteArray line;
                        const unsigned kind = random() % 10;
                        if (kind < 3) {
                            const auto& q = queries[random() % std::size(queries)];
                            line = q.first;
                            expected.push_back(q.second);
                        } else if (kind < 6) {
                            for (unsigned n = random() % 200; n > 0; --n)
                                line += char(random() & 0xFF);
                        } else {
                            line = seeds[random() % seeds.size()];
                            for (unsigned n = 1 + random() % 4; n > 0; --n) {
                                const int at = int(random() % (line.size() + 1));
                                switch (random() % 3) {
                                case 0:
                                    line.insert(at, char(random() & 0xFF));
                                    break;
                                case 1:
                                    line.remove(at, 1);
                                    break;
                                default:
                                    line.insert(at, line.mid(at, 8));
                                }
                            }
                            if (batch % 25 == 0 && i == 0) line += QByteArray(70000, 'X');
                        }
                        if (kind >= 3) {
                            line.replace('?', '!');
                            line.replace('\n', ' ');
                        }
                        out += line + '\n';
                    }
                    if (!client.send(out)) {
                        ++wrong;
                        return;
                    }
                    for (const QByteArray& e : expected) {
                        const auto got = client.line();
                        if (got != e) {
                            ++wrong;
                            return;
                        }
                        ++answered;
                    }
                }
            });
        for (std::thread& t : clients)
            t.join();
    };
    // The first round also brings the allocator's heap to the size this load needs; the
    // second, on other lines, must not grow it: that would be memory kept per line or client.
    fuzz(1000);
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(answered, 25000);
    ASSERT_TRUE(program.isRunning()) << qPrintable(program.output());
    ASSERT_TRUE(settle());
    const long before = residentKb(program.pid());
    ASSERT_GT(before, 0);
    fuzz(2000);
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(answered, 50000);
    ASSERT_TRUE(program.isRunning()) << qPrintable(program.output());
    TLineClient after(port);
    EXPECT_EQ(after.ask("*IDN?"), "Zentavo,ZentavoGen,0,2.0");
    after.close();
    ASSERT_TRUE(settle());
    const long afterKb = residentKb(program.pid());
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LT(afterKb - before, 1024) << before << " kB before, " << afterKb << " kB after";
#else
    // AddressSanitizer keeps freed memory in its quarantine, so the figure says nothing there;
    // its own leak check at the program's exit does this test's part.
    (void)afterKb;
#endif
    stopCleanly();
}

// Mutated preset names: whatever they become, a file is only ever written in the presets
// folder. (The connections' memory is the fuzzing above; each stored name is a new preset.)
TEST_F(ProgramScpi, MutatedPresetNamesStayInThePresetsFolder) {
    start();
    const QByteArrayList seeds = {"MMEM:STOR:STAT \"a/../b\"", "MMEM:STOR:STAT '..'",
                                  "MMEM:STOR:STAT \"/tmp/x\"", "MMEM:STOR:STAT \"n\\\\m.pst\"",
                                  "MMEM:STOR:STAT \"ok name\""};
    std::mt19937 random(7);
    TLineClient client(port);
    ASSERT_TRUE(client.ok());
    QByteArray out;
    for (int i = 0; i < 2000; ++i) {
        QByteArray line = seeds[random() % seeds.size()];
        for (unsigned n = random() % 3; n > 0; --n) {
            const int at = int(random() % (line.size() + 1));
            const char bytes[] = {'/', '.', '\\', '"', 'x', '\0', char(0xC3), char(random())};
            line.insert(at, bytes[random() % sizeof bytes]);
        }
        line.replace('\n', ' ');
        line.replace('?', '!');
        out += line + '\n';
    }
    ASSERT_TRUE(client.send(out));
    EXPECT_EQ(client.ask("*IDN?", 60000), "Zentavo,ZentavoGen,0,2.0");
    stopCleanly();
    QStringList written;
    for (QDirIterator it(program.programFolder(), {"*.pst"}, QDir::Files | QDir::Hidden,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        written << QDir(program.programFolder()).relativeFilePath(it.next());
    // The shipped sets stay as they were; everything written is in Presets/.
    written.removeIf([](const QString& file) { return file.startsWith("DefaultPresets/"); });
    const int shipped = int(QDir(program.file("DefaultPresets/de"), "*.pst").count());
    EXPECT_GT(written.size(), shipped); // some names were good ones
    for (const QString& file : written)
        EXPECT_TRUE(file.startsWith("Presets/") && !file.mid(8).contains('/')) << qPrintable(file);
    EXPECT_FALSE(QFile::exists("/tmp/x.pst"));
}

} // namespace
