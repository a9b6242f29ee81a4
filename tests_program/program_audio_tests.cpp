// The built ZentavoGen plays through PortAudio into the private sound server's sink while a test
// drives it through its socket; the sink's monitor shows what each command did to the sound.
#include "engine/AudioDriver.h"
#include "engine/RealWaveOut.h"
#include "i18n/Translator.h"
#include "testing/audio/AudioRecorder.h"
#include "testing/audio/SignalAnalysis.h"
#include "testing/audio/TestDevice.h"
#include "tests_program/ProgramUnderTest.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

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
    // Waits until the program has reported the audio device's failure `count` times.
    bool reported(int count) {
        for (int i = 0; i < 150; ++i) {
            if (program.output().count("Audio Device: ") >= count) return true;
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

} // namespace
