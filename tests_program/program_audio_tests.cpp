// The built ZentavoGen plays through PortAudio into the private sound server's sink while a test
// drives it through its socket; the sink's monitor shows what each command did to the sound.
#include "engine/AudioDriver.h"
#include "engine/RealWaveOut.h"
#include "i18n/Translator.h"
#include "testing/TcpLineClient.h"
#include "testing/audio/AudioRecorder.h"
#include "testing/audio/SignalAnalysis.h"
#include "testing/audio/TestDevice.h"
#include "tests_program/ProgramUnderTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// The "AudioDriver" entry that selects the private sink: the program's device list is entry 0
// for no output and entry k for PortAudio output k - 1, so the test lists the devices the same
// way, in the same environment.
int sinkEntry() {
    BuildTranslationTable();
    const TAudioDriver driver(RealWaveOut());
    const int device = AudioTestDevice(driver.DeviceNames);
    return device < 0 ? -1 : device + 1;
}

// What plays once the last command has settled (its fade, the output's buffer and the way
// through the sound server), over about a second.
TRecording listen() {
    std::this_thread::sleep_for(400ms);
    TAudioRecorder recorder;
    EXPECT_TRUE(recorder.start()) << "parec delivered nothing";
    std::this_thread::sleep_for(1s);
    return recorder.stop();
}

// A whole-level sine has an RMS of -3.01 dB.
constexpr double FullSineDb = -3.0103;

void expectTone(const std::vector<float>& channel, double hz, double db, const char* which) {
    SCOPED_TRACE(which);
    ASSERT_GT(channel.size(), 30000u) << "recording too short";
    EXPECT_NEAR(Frequency(channel), hz, 0.1);
    EXPECT_NEAR(RmsDb(channel), db, 0.1);
}

class ProgramSound : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qgetenv("ZENTAVO_AUDIO_TEST"), "1") << "run through ctest: needs the daemon";
        entry = sinkEntry();
        ASSERT_GE(entry, 1) << "no \"pulse\" or \"default\" output";
        ASSERT_EQ(program.setupError(), "");
        ASSERT_TRUE(
            program.writeSettings({{"ShowTitle", "0"}, {"AudioDriver", QString::number(entry)}}));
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
    // The settings of SetUp and the SCPI listener, on the returned port.
    quint16 withScpi() {
        const quint16 port = program.useScpi();
        EXPECT_TRUE(
            program.writeSettings({{"ShowTitle", "0"}, {"AudioDriver", QString::number(entry)}}));
        return port;
    }
    int reports() const { return static_cast<int>(program.output().count("Audio Device: ")); }

    int entry = -1;
    TProgramUnderTest program;
};

TEST_F(ProgramSound, EachCommandIsHeard) {
    start();
    {
        SCOPED_TRACE("power off");
        const TRecording r = listen();
        EXPECT_TRUE(IsSilent(r.left, -120) && IsSilent(r.right, -120))
            << PeakDb(r.left) << " " << PeakDb(r.right);
    }

    ASSERT_EQ(program.command(33, 1), 0);
    {
        SCOPED_TRACE("power on: the default state");
        const TRecording r = listen();
        expectTone(r.left, 1000, FullSineDb, "left");
        expectTone(r.right, 1000, FullSineDb, "right");
        EXPECT_NEAR(PeakDb(r.left), 0, 0.05);
        EXPECT_NEAR(LeadDegrees(r.left, r.right, 1000), 0, 1);
    }

    ASSERT_EQ(program.command(40, 440), 0);
    {
        SCOPED_TRACE("left 440 Hz, the frequency chain on");
        const TRecording r = listen();
        expectTone(r.left, 440, FullSineDb, "left");
        expectTone(r.right, 440, FullSineDb, "right");
    }

    ASSERT_EQ(program.command(44, 90), 0);
    double before = 0;
    {
        SCOPED_TRACE("phase 90");
        const TRecording r = listen();
        EXPECT_NEAR(LeadDegrees(r.left, r.right, 440), 90, 1);
        expectTone(r.left, 440, FullSineDb, "left");
        before = RmsDb(r.right);
    }

    ASSERT_EQ(program.command(21, 0), 0);
    {
        SCOPED_TRACE("-10 dB left, the attenuator chain on");
        const TRecording r = listen();
        EXPECT_NEAR(RmsDb(r.left) - before, -10, 0.1);
        EXPECT_NEAR(RmsDb(r.right) - before, -10, 0.1);
        EXPECT_NEAR(Frequency(r.right), 440, 0.1);
    }

    ASSERT_EQ(program.command(17, 0), 0);
    ASSERT_EQ(program.command(31, 1), 0);
    {
        SCOPED_TRACE("level chain off, right muted");
        const TRecording r = listen();
        EXPECT_TRUE(IsSilent(r.right, -120)) << PeakDb(r.right);
        expectTone(r.left, 440, FullSineDb - 10, "left");
    }

    ASSERT_EQ(program.command(33, 0), 0);
    {
        SCOPED_TRACE("power off again");
        const TRecording r = listen();
        EXPECT_TRUE(IsSilent(r.left, -120) && IsSilent(r.right, -120))
            << PeakDb(r.left) << " " << PeakDb(r.right);
    }
    stopCleanly();

    const TIniFile state(program.file("CurrentSettings.ini"));
    ASSERT_TRUE(state.loaded());
    EXPECT_EQ(state.number("PhaseLR", "Phase"), 90);
    EXPECT_EQ(state.number("Attenuator", "dBl"), -10);
    EXPECT_EQ(state.number("Attenuator", "dBr"), -10);
    EXPECT_EQ(state.number("LevelL", "ChainLR"), 0);
    EXPECT_EQ(state.number("LevelL", "Mute"), 0);
    EXPECT_EQ(state.number("LevelR", "Mute"), 1);
    const TIniFile settings(program.file("Zentavo.ini"));
    EXPECT_EQ(settings.number("Zentavo20", "AudioDriver"), entry);
}

TEST_F(ProgramSound, TheNextStartPlaysTheLastState) {
    start();
    ASSERT_EQ(program.command(33, 1), 0);
    ASSERT_EQ(program.command(8, 0), 0);
    ASSERT_EQ(program.command(40, 440), 0);
    stopCleanly();

    start();
    {
        SCOPED_TRACE("off after the start");
        EXPECT_TRUE(IsSilent(listen().left, -120));
    }
    ASSERT_EQ(program.command(33, 1), 0);
    {
        SCOPED_TRACE("power on: the state of the last run");
        const TRecording r = listen();
        expectTone(r.left, 440, FullSineDb, "left");
        expectTone(r.right, 1000, FullSineDb, "right");
    }
    // The chain is still off: the right frequency moves alone.
    ASSERT_EQ(program.command(41, 2000), 0);
    {
        SCOPED_TRACE("right 2000 Hz");
        const TRecording r = listen();
        expectTone(r.left, 440, FullSineDb, "left");
        expectTone(r.right, 2000, FullSineDb, "right");
    }
    stopCleanly();
}

// An ignored request leaves the sound as it was; a valid one after garbage on another
// connection still acts.
TEST_F(ProgramSound, GarbageAndUnknownCodesLeaveTheSoundAlone) {
    start();
    ASSERT_EQ(program.command(33, 1), 0);
    {
        TRemoteClient garbage;
        ASSERT_TRUE(garbage.connect(program.socketPath()));
        ASSERT_TRUE(garbage.sendBytes(QByteArray(24, '\xee') + QByteArray("\x00\x04\x00", 3)));
        EXPECT_EQ(garbage.readReply(), 0);
        EXPECT_EQ(garbage.readReply(), 0);
    }
    for (uint32_t code : {54u, 0xFFFFFFFFu, 0x80000000u})
        EXPECT_EQ(program.remote().command(code, 300), 0) << code;
    {
        SCOPED_TRACE("after the ignored codes");
        const TRecording r = listen();
        expectTone(r.left, 1000, FullSineDb, "left");
        expectTone(r.right, 1000, FullSineDb, "right");
    }
    TRemoteClient other;
    ASSERT_TRUE(other.connect(program.socketPath()));
    EXPECT_EQ(other.command(41, 1500), 0); // the chain is on: both channels
    {
        SCOPED_TRACE("a valid command on another connection");
        const TRecording r = listen();
        expectTone(r.left, 1500, FullSineDb, "left");
        expectTone(r.right, 1500, FullSineDb, "right");
    }
    stopCleanly();
}

// After a change and then message 1, the very first window recorded after the reply already
// holds the new tone, soft change (with its fades) or not.
TEST_F(ProgramSound, AfterTheWaitTheNewToneIsThere) {
    for (const char* soft : {"0", "1"}) {
        SCOPED_TRACE(std::string("SoftChange=") + soft);
        ASSERT_TRUE(program.writeSettings(
            {{"ShowTitle", "0"}, {"AudioDriver", QString::number(entry)}, {"SoftChange", soft}}));
        start();
        ASSERT_EQ(program.command(33, 1), 0);
        ASSERT_EQ(program.remote().request(TRemoteClient::WaitMessage, 0, 0), 0);
        TAudioRecorder recorder;
        ASSERT_TRUE(recorder.start());
        std::vector<std::pair<double, double>> replies; // reply time, new frequency
        for (const int hz : {1500, 700, 1234}) {
            ASSERT_EQ(program.command(40, hz), 0);
            ASSERT_EQ(program.remote().request(TRemoteClient::WaitMessage, 0, 0), 0);
            replies.emplace_back(SteadySeconds(), hz);
            std::this_thread::sleep_for(150ms);
        }
        const TRecording r = recorder.stop();
        for (const auto& [at, hz] : replies) {
            SCOPED_TRACE(hz);
            const double from = (at - r.start) * r.rate;
            ASSERT_GT(from, 0);
            // 5 ms, that is several periods of each tone.
            EXPECT_TRUE(HoldsTone(r.left, static_cast<size_t>(from), 220, hz, 32767.0 / 32768))
                << "at " << from / r.rate << " s of the recording";
        }
        stopCleanly();
    }
}

// *OPC? after a change, asked by PyVISA: the first window recorded after the answer already
// holds the new tone, with the same rule as message 1.
TEST_F(ProgramSound, AfterScpiOpcTheNewToneIsThere) {
    for (const char* soft : {"0", "1"}) {
        SCOPED_TRACE(std::string("SoftChange=") + soft);
        const quint16 port = program.useScpi();
        ASSERT_TRUE(program.writeSettings(
            {{"ShowTitle", "0"}, {"AudioDriver", QString::number(entry)}, {"SoftChange", soft}}));
        start();
        TAudioRecorder recorder;
        ASSERT_TRUE(recorder.start());
        QProcess python;
        python.setProcessChannelMode(QProcess::MergedChannels);
        python.start("/usr/bin/python3", {ZENTAVO_PYVISA_SCRIPT, QString::number(port), "opc"});
        ASSERT_TRUE(python.waitForFinished(60000));
        const QString out = QString::fromUtf8(python.readAll());
        ASSERT_EQ(python.exitCode(), 0) << qPrintable(out);
        std::this_thread::sleep_for(150ms);
        const TRecording r = recorder.stop();
        const int at = out.indexOf("answered ");
        ASSERT_GE(at, 0) << qPrintable(out);
        const double answered = out.mid(at + 9).split(u'\n').value(0).toDouble();
        const double from = (answered - r.start) * r.rate;
        ASSERT_GT(from, 0);
        EXPECT_TRUE(HoldsTone(r.left, static_cast<size_t>(from), 220, 440, 32767.0 / 32768))
            << "at " << from / r.rate << " s of the recording";
        stopCleanly();
    }
}

// The program with a sound server of its own, of the kind of the test's fixture, which a test can
// kill and start again.
class ProgramServer : public ProgramSound {
protected:
    void SetUp() override {
        ProgramSound::SetUp();
        ASSERT_TRUE(runtime.isValid());
        savedServer = qgetenv("PULSE_SERVER");
        startServer();
        qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(runtime.path()) + "/pulse/native");
    }
    void TearDown() override {
        // A stopped server would only end on server-stop's SIGKILL.
        for (const pid_t pid : serverProcesses())
            ::kill(pid, SIGCONT);
        // What the server said, where a test failed: a server that went away tells why.
        if (HasFailure()) {
            for (const QFileInfo& log : QDir(runtime.path()).entryInfoList({"*.log"})) {
                QFile f(log.filePath());
                if (f.open(QIODevice::ReadOnly))
                    std::fprintf(stderr, "--- %s\n%s\n", qPrintable(log.fileName()),
                                 f.readAll().right(4000).constData());
            }
        }
        QProcess::execute(ZENTAVO_AUDIO_SCRIPTS "/server-stop", {runtime.path()});
        qputenv("PULSE_SERVER", savedServer);
    }
    void startServer() {
        ASSERT_EQ(QProcess::execute(ZENTAVO_AUDIO_SCRIPTS "/server-start",
                                    {qEnvironmentVariable("ZENTAVO_SOUND_SERVER"), runtime.path()}),
                  0);
    }
    // The process that serves the socket dies at once, as if it crashed.
    void killServer() {
        QFile pidFile(runtime.filePath("server.pid"));
        ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
        const pid_t pid = pidFile.readAll().trimmed().toInt();
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        for (int i = 0; i < 100 && ::kill(pid, 0) == 0; ++i)
            std::this_thread::sleep_for(20ms);
    }
    // The processes of the server that server-start noted (its private bus is not the server),
    // each only while it still runs the program noted for it.
    std::vector<pid_t> serverProcesses() const {
        std::vector<pid_t> pids;
        QFile list(runtime.filePath("pids"));
        if (!list.open(QIODevice::ReadOnly)) return pids;
        for (const QByteArray& line : list.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() != 2 || fields[1] == "dbus") continue;
            const pid_t pid = fields[0].toInt();
            QFile comm(QString("/proc/%1/comm").arg(pid));
            const QByteArray name = fields[1] == "pulse" ? "pulseaudio" : fields[1];
            if (pid > 0 && comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
                pids.push_back(pid);
        }
        return pids;
    }
    // The whole server hangs (SIGSTOP) or goes on (SIGCONT); returns once each process is
    // stopped or running again.
    void signalServer(int signal) {
        const std::vector<pid_t> pids = serverProcesses();
        ASSERT_FALSE(pids.empty());
        for (const pid_t pid : pids)
            ASSERT_EQ(::kill(pid, signal), 0);
        for (const pid_t pid : pids) {
            bool done = false;
            for (int i = 0; i < 100 && !done; ++i) {
                QFile stat(QString("/proc/%1/stat").arg(pid));
                // The state follows the command name in parentheses.
                const QByteArray text = stat.open(QIODevice::ReadOnly) ? stat.readAll() : "";
                const qsizetype at = text.lastIndexOf(')');
                done = at > 0 && (text.mid(at + 2, 1) == "T") == (signal == SIGSTOP);
                if (!done) std::this_thread::sleep_for(10ms);
            }
            ASSERT_TRUE(done) << pid;
        }
    }
    // The streams that play on the server; -1 when it cannot be asked.
    static int serverStreams() {
        QProcess pactl;
        pactl.start("pactl", {"list", "short", "sink-inputs"});
        if (!pactl.waitForFinished(10000) || pactl.exitCode() != 0) return -1;
        return static_cast<int>(pactl.readAllStandardOutput().count('\n'));
    }
    // Waits until the program has reported the audio device's failure `count` times.
    bool reported(int count) {
        for (int i = 0; i < 150; ++i) {
            if (reports() >= count) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    QTemporaryDir runtime;
    QByteArray savedServer;
};

TEST_F(ProgramServer, KilledWhilePlayingLeavesAResponsiveProgram) {
    start();
    ASSERT_EQ(program.command(33, 1), 0);
    ASSERT_EQ(program.remote().request(TRemoteClient::WaitMessage, 0, 0), 0);
    killServer();
    EXPECT_TRUE(reported(1)) << qPrintable(program.output());
    // In the program's language (German: there is no language file), not the sound output's.
    const QString told = program.output();
    EXPECT_TRUE(told.contains("Audio Device: Der Soundserver antwortet nicht.") ||
                told.contains("Audio Device: Die Tonausgabe ist stehen geblieben."))
        << qPrintable(told);
    // Every request is still answered, on this connection and on a new one.
    EXPECT_EQ(program.command(40, 600), 0);
    EXPECT_EQ(program.command(33, 0), 0);
    EXPECT_EQ(program.command(33, 1), 0);
    EXPECT_EQ(program.remote().request(TRemoteClient::WaitMessage, 0, 0), 0);
    TRemoteClient other;
    ASSERT_TRUE(other.connect(program.socketPath()));
    EXPECT_EQ(other.request(TRemoteClient::FindMessage, 0, 0), program.pid());
    stopCleanly();
    const TIniFile state(program.file("CurrentSettings.ini"));
    ASSERT_TRUE(state.loaded());
    EXPECT_EQ(state.number("GeneratorL", "CurrentFrequency"), 600);
    const TIniFile settings(program.file("Zentavo.ini"));
    EXPECT_EQ(settings.number("Zentavo20", "AudioDriver"), entry);
}

// Power on with the server gone: the message, and the power stays off, so nothing plays even
// once the server is back.
TEST_F(ProgramServer, PowerOnWithoutServerShowsTheMessageAndStaysOff) {
    start();
    killServer();
    EXPECT_EQ(program.command(33, 1), 0);
    EXPECT_TRUE(reported(1)) << qPrintable(program.output());
    startServer();
    const TRecording r = listen();
    EXPECT_TRUE(IsSilent(r.left, -120) && IsSilent(r.right, -120)) << PeakDb(r.left);
    stopCleanly();
}

// After the stream died with the server, the server back and power on play again, without a
// restart of the program.
TEST_F(ProgramServer, ServerBackAndPowerOnPlaysAgain) {
    start();
    ASSERT_EQ(program.command(33, 1), 0);
    killServer();
    ASSERT_TRUE(reported(1)) << qPrintable(program.output());
    startServer();
    ASSERT_EQ(program.command(33, 1), 0);
    ASSERT_EQ(program.remote().request(TRemoteClient::WaitMessage, 0, 0), 0);
    const TRecording r = listen();
    expectTone(r.left, 1000, FullSineDb, "left");
    expectTone(r.right, 1000, FullSineDb, "right");
    stopCleanly();
}

// The message of a hung server, in the program's first language.
const char* const NoAnswerReport = "Audio Device: Der Soundserver antwortet nicht.";

// A server that stops answering is found by the missing timing answers: the message, the power
// off, every request still answered; once the server goes on, power on plays again.
TEST_F(ProgramServer, HungWhilePlayingSwitchesOffAndPlaysAgainOnceItGoesOn) {
    const quint16 port = withScpi();
    start();
    TTcpLineClient scpi(port);
    ASSERT_TRUE(scpi.ok());
    ASSERT_EQ(program.command(33, 1), 0);
    ASSERT_EQ(program.remote().request(TRemoteClient::WaitMessage, 0, 0), 0);
    signalServer(SIGSTOP);
    ASSERT_TRUE(reported(1)) << qPrintable(program.output());
    EXPECT_TRUE(program.output().contains(NoAnswerReport)) << qPrintable(program.output());
    EXPECT_EQ(scpi.ask("OUTP:POW?"), "0");
    EXPECT_EQ(program.command(40, 600), 0);
    EXPECT_EQ(program.remote().request(TRemoteClient::WaitMessage, 0, 0), 0);
    // Power on while it still hangs: the message again, and the power stays off.
    EXPECT_EQ(program.command(33, 1), 0);
    EXPECT_TRUE(reported(2)) << qPrintable(program.output());
    EXPECT_EQ(program.output().count(NoAnswerReport), 2) << qPrintable(program.output());
    EXPECT_EQ(scpi.ask("OUTP:POW?"), "0");
    signalServer(SIGCONT);
    ASSERT_EQ(program.command(33, 1), 0);
    ASSERT_EQ(program.remote().request(TRemoteClient::WaitMessage, 0, 0), 0);
    EXPECT_EQ(scpi.ask("OUTP:POW?"), "1");
    const TRecording r = listen();
    expectTone(r.left, 600, FullSineDb, "left");
    expectTone(r.right, 600, FullSineDb, "right");
    EXPECT_EQ(reports(), 2) << qPrintable(program.output());
    // Nothing of what the hang cut short stays on the server.
    EXPECT_EQ(serverStreams(), 1);
    stopCleanly();
}

// SIGTERM while the server hangs: every call to it is bounded, so the program ends at once
// and keeps its state, whatever was open on the server.
TEST_F(ProgramServer, TermWhileTheServerHangsKeepsBothStateFiles) {
    const struct {
        const char* what;
        bool afterTheReport;
        bool modulator;
        int hz;
    } cases[] = {{"the output still open", false, false, 600},
                 {"after the report", true, false, 700},
                 {"the modulator's file looping, the output open", false, true, 800}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (&c != cases) { // a fresh server for each case
            signalServer(SIGCONT);
            startServer();
        }
        const quint16 port = withScpi();
        QFile::remove(program.file("CurrentSettings.ini"));
        start();
        TTcpLineClient scpi(port);
        ASSERT_TRUE(scpi.ok());
        ASSERT_EQ(program.command(33, 1), 0);
        ASSERT_EQ(program.command(40, c.hz), 0);
        const bool looping = !c.modulator || scpi.ask("MOD:DISP ON;:MOD:LOOP;:MOD:STAT?") == "LOOP";
        ASSERT_TRUE(looping);
        ASSERT_EQ(program.remote().request(TRemoteClient::WaitMessage, 0, 0), 0);
        const int before = reports(); // the log goes on from the cases before
        signalServer(SIGSTOP);
        if (c.afterTheReport) {
            ASSERT_TRUE(reported(before + 1)) << qPrintable(program.output());
        }
        stopCleanly();
        const TIniFile state(program.file("CurrentSettings.ini"));
        ASSERT_TRUE(state.loaded());
        EXPECT_EQ(state.number("GeneratorL", "CurrentFrequency"), c.hz);
        // Written by the program: the test's own file has no such key.
        const TIniFile settings(program.file("Zentavo.ini"));
        EXPECT_TRUE(settings.has("Zentavo20", "PresetChanged"));
        EXPECT_EQ(settings.number("Zentavo20", "AudioDriver"), entry);
    }
}

// The modulator's file player on a hung server: every request is answered while it hangs, and
// once the server goes on the file plays again.
TEST_F(ProgramServer, ModulatorPlaysAgainOnceAHungServerGoesOn) {
    const quint16 port = withScpi();
    start();
    TTcpLineClient scpi(port);
    ASSERT_TRUE(scpi.ok());
    // Without FM the file holds a steady tone at the lower frequency.
    ASSERT_EQ(scpi.ask("MOD:DISP ON;:MOD:FM OFF;:MOD:FREQ:LOW 700;:MOD:LOOP;:SYST:ERR?"),
              "0,\"No error\"");
    {
        SCOPED_TRACE("before the hang");
        const TRecording r = listen();
        expectTone(r.left, 700, FullSineDb, "left");
    }
    signalServer(SIGSTOP);
    EXPECT_EQ(scpi.ask("MOD:STOP;:MOD:LOOP;:MOD:STAT?"), "LOOP");
    EXPECT_EQ(program.remote().request(TRemoteClient::FindMessage, 0, 0), program.pid());
    signalServer(SIGCONT);
    ASSERT_EQ(scpi.ask("MOD:STOP;:MOD:LOOP;:MOD:STAT?"), "LOOP");
    {
        SCOPED_TRACE("after the hang");
        const TRecording r = listen();
        expectTone(r.left, 700, FullSineDb, "left");
        expectTone(r.right, 700, FullSineDb, "right");
    }
    EXPECT_EQ(serverStreams(), 1);
    stopCleanly();
}

// Every CPU busy at the program's own priority: a healthy server still answers in time, so the
// output plays on for 20 s without a report.
TEST_F(ProgramSound, ABusyMachineDoesNotLookLikeAHungServer) {
    const quint16 port = withScpi();
    start();
    ASSERT_EQ(program.command(33, 1), 0);
    ASSERT_EQ(program.remote().request(TRemoteClient::WaitMessage, 0, 0), 0);
    {
        struct Spinners {
            std::vector<pid_t> pids;
            ~Spinners() {
                for (const pid_t pid : pids) {
                    ::kill(pid, SIGKILL);
                    ::waitpid(pid, nullptr, 0);
                }
            }
        } load;
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                // Ends with the test, however that ends.
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                ::alarm(60);
                std::atomic<unsigned> spin{0};
                for (;;)
                    spin.fetch_add(1, std::memory_order_relaxed);
            }
            ASSERT_GT(pid, 0);
            load.pids.push_back(pid);
        }
        std::this_thread::sleep_for(20s);
        EXPECT_EQ(reports(), 0) << qPrintable(program.output());
    }
    TTcpLineClient scpi(port);
    EXPECT_EQ(scpi.ask("OUTP:POW?"), "1");
    const TRecording r = listen();
    expectTone(r.left, 1000, FullSineDb, "left");
    stopCleanly();
}

} // namespace
