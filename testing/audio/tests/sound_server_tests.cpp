// The private sound server of the fixture, checked with the system's own player: it is the
// kind it claims to be, and a tone that pacat plays reaches the recorded monitor whole, at its
// frequency and level, without a hole.
#include "testing/audio/AudioRecorder.h"
#include "testing/audio/SignalAnalysis.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <thread>

namespace {

constexpr int Rate = 44100;
constexpr double LeftHz = 997, RightHz = 1499, Amplitude = 0.5;

QString pactl(const QStringList& args) {
    QProcess p;
    p.start("pactl", args);
    if (!p.waitForFinished(5000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

class SoundServer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qgetenv("ZENTAVO_AUDIO_TEST"), "1") << "run through ctest: needs the server";
        server = qEnvironmentVariable("ZENTAVO_SOUND_SERVER");
    }
    QString server;
};

TEST_F(SoundServer, IsTheKindItsNameSays) {
    const QString info = pactl({"info"});
    ASSERT_FALSE(info.isEmpty()) << "pactl info failed";
    EXPECT_TRUE(info.contains("Default Sink: zentavo_sink\n")) << qPrintable(info);
    EXPECT_EQ(info.contains("on PipeWire"), server == "pipewire") << qPrintable(info);

    const QString sinks = pactl({"list", "sinks", "short"});
    EXPECT_TRUE(sinks.contains(QRegularExpression("zentavo_sink\\t\\S+\\tfloat32le 2ch 44100Hz")))
        << qPrintable(sinks);
    // The rewinding sink is the null sink's default; only the other one says norewinds.
    const QString modules = pactl({"list", "modules", "short"});
    EXPECT_TRUE(modules.contains("module-null-sink\tsink_name=zentavo_sink"))
        << qPrintable(modules);
    EXPECT_EQ(modules.contains("norewinds=1"), server == "pulse_norewinds") << qPrintable(modules);
}

// Three seconds of two tones, one a channel, played by pacat from a file while parec records.
TEST_F(SoundServer, RecordsWhatPacatPlaysWithoutAHole) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("tone.raw");
    {
        std::vector<float> samples(2 * 3 * Rate);
        for (size_t n = 0; n < samples.size() / 2; ++n) {
            const double t = static_cast<double>(n) / Rate;
            samples[2 * n] =
                static_cast<float>(Amplitude * std::sin(2 * std::numbers::pi * LeftHz * t));
            samples[2 * n + 1] =
                static_cast<float>(Amplitude * std::sin(2 * std::numbers::pi * RightHz * t));
        }
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const auto bytes = static_cast<qint64>(samples.size() * sizeof(float));
        ASSERT_EQ(f.write(reinterpret_cast<const char*>(samples.data()), bytes), bytes);
    }

    TAudioRecorder recorder;
    ASSERT_TRUE(recorder.start()) << "parec did not deliver samples";
    QProcess player;
    player.setProcessChannelMode(QProcess::ForwardedChannels);
    // With pacat's own buffer, as a user plays a file.
    player.start("pacat", {"--raw", "--format=float32le", "--rate=44100", "--channels=2", file});
    ASSERT_TRUE(player.waitForFinished(10000));
    ASSERT_EQ(player.exitCode(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const TRecording r = recorder.stop();

    const size_t first = FirstSound(r.left);
    ASSERT_LT(first, r.left.size()) << "nothing was heard";
    // The tone without its first and last 50 ms, where pacat's stream starts and drains.
    const size_t begin = first + Rate / 20, end = first + 3 * Rate - Rate / 20;
    ASSERT_LE(end, r.left.size()) << "the recording is shorter than the tone";
    const std::vector<float> left(r.left.begin() + static_cast<std::ptrdiff_t>(begin),
                                  r.left.begin() + static_cast<std::ptrdiff_t>(end));
    const std::vector<float> right(r.right.begin() + static_cast<std::ptrdiff_t>(begin),
                                   r.right.begin() + static_cast<std::ptrdiff_t>(end));
    EXPECT_NEAR(Frequency(left), LeftHz, 0.05);
    EXPECT_NEAR(Frequency(right), RightHz, 0.05);
    for (const auto* channel : {&left, &right}) {
        const std::vector<size_t> holes = FindHoles(*channel, RightHz, Amplitude);
        EXPECT_TRUE(holes.empty())
            << holes.size() << " holes, the first at " << (holes.empty() ? 0 : holes.front())
            << " of " << channel->size();
    }
    // Unchanged in level: the server neither converts nor attenuates what it plays.
    EXPECT_TRUE(HoldsTone(left, 0, left.size() / 1000 * 1000, LeftHz, Amplitude));
}

} // namespace
