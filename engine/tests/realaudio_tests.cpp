// The generator and the sound player play into the private sound server's null sink; what the
// sink played is recorded from its monitor and measured.
#include "engine/FrequenzGenerator.h"
#include "engine/RealWaveOut.h"
#include "engine/SoundFilePlayer.h"
#include "testing/audio/AudioRecorder.h"
#include "testing/audio/SignalAnalysis.h"
#include "testing/audio/TestDevice.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <numbers>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr int Rate = 44100;

const std::array<double, 5> defaultFactors = {std::pow(10, -3 / 20.0), std::pow(10, -6 / 20.0),
                                              std::pow(10, -10 / 20.0), 0.1,
                                              std::pow(10, -30 / 20.0)};

void sleepSeconds(double s) {
    std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

// Records for `seconds`; `change` runs 0.3 s after the recording began.
TRecording record(double seconds, const std::function<void()>& change = {}) {
    TAudioRecorder recorder;
    EXPECT_TRUE(recorder.start()) << "parec did not deliver samples";
    if (change) {
        sleepSeconds(0.3);
        change();
        sleepSeconds(seconds - 0.3);
    } else {
        sleepSeconds(seconds);
    }
    return recorder.stop();
}

class RealAudio : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qgetenv("ZENTAVO_AUDIO_TEST"), "1") << "run through ctest: needs the daemon";
        gen = std::make_unique<TFrequenzGenerator>(RealWaveOut());
        gen->DBFaktor = defaultFactors;
        gen->BerechneSignale();
        const QStringList& names = gen->AudioDriver().DeviceNames;
        const int device = AudioTestDevice(names);
        ASSERT_GE(device, 0) << qPrintable(names.join(", "));
        gen->AudioDriver().SetDeviceID(device);
        gen->SetEnabled(true);
        ASSERT_TRUE(gen->enabled());
    }
    void TearDown() override { gen.reset(); }

    // Restarts the output with the current settings and lets it settle.
    void play() {
        gen->neueFrequenz();
        sleepSeconds(0.3);
    }

    std::unique_ptr<TFrequenzGenerator> gen;
};

TEST_F(RealAudio, FrequencyAndPhaseOfTheRecordedTone) {
    gen->SetPhase(90);
    play();
    const TRecording r = record(4.5);
    ASSERT_GT(r.seconds(), 4.0);
    const TRecording s = r.slice(0.1, r.seconds() - 0.1);
    EXPECT_NEAR(Frequency(s.left), 1000, 0.01);
    EXPECT_NEAR(Frequency(s.right), 1000, 0.01);
    // Right ahead of left by a quarter period.
    EXPECT_NEAR(LeadDegrees(s.left, s.right, 1000), 90, 0.5);

    gen->SetPhase(-90);
    sleepSeconds(0.3);
    const TRecording behind = record(1.0);
    EXPECT_NEAR(LeadDegrees(behind.left, behind.right, 1000), -90, 0.5);
}

TEST_F(RealAudio, AttenuatorLevelWordAndMute) {
    play();
    const double reference = RmsDb(record(1.0).slice(0.05, 0.95).left);
    // A full-scale sine has an RMS of -3.01 dB.
    EXPECT_NEAR(reference, -3.01, 0.05);

    const struct {
        const char* what;
        std::function<void()> set;
        double expectedDb;
    } cases[] = {
        {"-10 dB attenuator", [this] { gen->SetDaempfungL(-10); },
         20 * std::log10(std::pow(10, -0.5))},
        {"-30 dB attenuator", [this] { gen->SetDaempfungL(-30); }, -30},
        {"level word 32768", [this] { gen->SetPegelL(32768); }, 20 * std::log10(32768 / 65535.0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gen->SetDaempfungL(0);
        gen->SetPegelL(65535);
        c.set();
        sleepSeconds(0.3);
        const TRecording r = record(1.0).slice(0.05, 0.95);
        EXPECT_NEAR(RmsDb(r.left) - reference, c.expectedDb, 0.05);
        // The other channel keeps its level.
        EXPECT_NEAR(RmsDb(r.right), reference, 0.05);
    }

    gen->SetDaempfungL(0);
    gen->SetPegelL(65535);
    gen->SetMuteR(true);
    sleepSeconds(0.3);
    const TRecording muted = record(1.0);
    EXPECT_TRUE(IsSilent(muted.right, -140)) << PeakDb(muted.right);
    EXPECT_NEAR(RmsDb(muted.left), reference, 0.05);
}

TEST_F(RealAudio, SoftFrequencyChangeFadesWithoutStep) {
    gen->SoftFreqChange = true;
    play();
    // One channel only: each setter restarts the output, and one restart is the case to see.
    const TRecording r = record(1.5, [this] { gen->SetFrequenzL(1500); });
    const double steady = RmsDb(r.slice(0.0, 0.25).left);
    EXPECT_NEAR(steady, -3.01, 0.05);

    // 1 ms windows: the fade reaches far below the steady level and comes back.
    const std::vector<double> windows = WindowRmsDb(r.left, Rate / 1000);
    const auto lowest = std::min_element(windows.begin(), windows.end());
    ASSERT_NE(lowest, windows.end());
    EXPECT_LT(*lowest, steady - 40);
    // The fade's own length follows the scheduler, so its ends are found rather than assumed.
    const auto steadyAgain = [&](double db) { return db > steady - 0.1; };
    const auto fadeEnd = std::find_if(lowest, windows.end(), steadyAgain);
    const auto fadeBegin =
        std::find_if(std::make_reverse_iterator(lowest), windows.rend(), steadyAgain);
    ASSERT_NE(fadeEnd, windows.end());
    ASSERT_NE(fadeBegin, windows.rend());
    const double begin = static_cast<double>(windows.rend() - fadeBegin) / 1000;
    const double end = static_cast<double>(fadeEnd - windows.begin()) / 1000;
    ASSERT_GT(begin, 0.1);
    ASSERT_LT(end, r.seconds() - 0.2);
    EXPECT_NEAR(Frequency(r.slice(0.0, begin - 0.01).left), 1000, 0.5);
    const TRecording after = r.slice(end + 0.01, r.seconds());
    EXPECT_NEAR(Frequency(after.left), 1500, 0.5);
    EXPECT_NEAR(RmsDb(after.left), steady, 0.05);

    // No step anywhere, except where a rewinding sink's recording still shows the first
    // rendering of what the change rewrote: around the fade's visible start.
    const auto shadow = static_cast<std::ptrdiff_t>(TRecording::rewindShadow() * Rate);
    const auto at = static_cast<std::ptrdiff_t>(begin * Rate);
    for (const std::vector<float>* x : {&r.left, &r.right}) {
        const auto from = x->begin() + std::max<std::ptrdiff_t>(0, at - shadow);
        const auto to = x->begin() + std::min<std::ptrdiff_t>(std::ssize(*x), at + shadow);
        EXPECT_EQ(FindStep({x->begin(), shadow ? from : x->end()}, 1500), -1);
        EXPECT_EQ(FindStep({shadow ? to : x->end(), x->end()}, 1500), -1);
    }
}

TEST_F(RealAudio, HardFrequencyChangeStartsTheNewToneAtOnce) {
    gen->SoftFreqChange = false;
    play();
    // One channel only: each setter restarts the output, and one restart is the case to see.
    const TRecording r = record(1.5, [this] { gen->SetFrequenzL(1500); });
    // The gap between the two tones, if any, or else the cut where one tone becomes the other.
    const TRun gap = LongestQuietRun(r.left, 0, r.left.size(), -80);
    size_t begin = gap.begin, end = gap.begin + gap.length;
    if (gap.length < 4) {
        std::ptrdiff_t step = FindStep(r.left, 1500);
        // A cut near a rising zero crossing of the old tone is smooth and shows no step: then
        // the first period shorter than halfway between the two tones' periods ends the old.
        for (size_t n = 1, last = 0; step < 0 && n < r.left.size(); ++n) {
            if (r.left[n - 1] >= 0 || r.left[n] < 0) continue;
            if (last > 0 && n - last < (Rate / 1000 + Rate / 1500) / 2)
                step = static_cast<std::ptrdiff_t>(last);
            last = n;
        }
        ASSERT_GE(step, 0) << "no transition found";
        begin = end = static_cast<size_t>(step);
    }
    EXPECT_LT(end - begin, static_cast<size_t>(Rate / 50))
        << "gap of " << (end - begin) << " frames";
    const double b = static_cast<double>(begin) / Rate;
    const double e = static_cast<double>(end) / Rate;
    EXPECT_NEAR(Frequency(r.slice(b - 0.2, b - 0.002).left), 1000, 0.5);
    EXPECT_NEAR(Frequency(r.slice(e + 0.002, e + 0.2).left), 1500, 0.5);
    // At full level from the first milliseconds on.
    EXPECT_NEAR(RmsDb(r.slice(e, e + 0.004).left), -3.01, 0.5);
}

TEST(RealWaveOut, PlaysFloatFrames) {
    ASSERT_EQ(qgetenv("ZENTAVO_AUDIO_TEST"), "1") << "run through ctest: needs the daemon";
    IWaveOut& waveOut = RealWaveOut();
    TAudioDriver driver(waveOut);
    const int device = AudioTestDevice(driver.DeviceNames);
    ASSERT_GE(device, 0);
    // One second: 1000 Hz at half scale on the left, 250 Hz at a quarter on the right.
    std::vector<float> frames(2 * Rate);
    for (int n = 0; n < Rate; ++n) {
        frames[2 * n] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 1000 * n / Rate));
        frames[2 * n + 1] =
            0.25f * static_cast<float>(std::sin(2 * std::numbers::pi * 250 * n / Rate));
    }
    WaveOutHandle out = nullptr;
    ASSERT_EQ(waveOut.open(out, device, driver.Format), MMSYSERR_NOERROR);
    // The device keeps the level an earlier test left it at.
    ASSERT_EQ(waveOut.setVolume(out, 0xFFFFFFFF), MMSYSERR_NOERROR);
    WaveHeader h;
    h.data = reinterpret_cast<const char*>(frames.data());
    h.bufferLength = static_cast<uint32_t>(frames.size() * sizeof(float));
    h.flags = WHDR_BEGINLOOP | WHDR_ENDLOOP | WHDR_FLOAT32;
    h.loops = 100;
    ASSERT_EQ(waveOut.prepareHeader(out, h), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOut.write(out, h), MMSYSERR_NOERROR);
    sleepSeconds(0.5);
    const TRecording r = record(1.5).slice(0.05, 1.45);
    EXPECT_NEAR(Frequency(r.left), 1000, 0.05);
    EXPECT_NEAR(Frequency(r.right), 250, 0.05);
    EXPECT_NEAR(RmsDb(r.left), 20 * std::log10(0.5) - 3.01, 0.05);
    EXPECT_NEAR(RmsDb(r.right), 20 * std::log10(0.25) - 3.01, 0.05);
    EXPECT_EQ(waveOut.reset(out), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOut.unprepareHeader(out, h), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOut.close(out), MMSYSERR_NOERROR);
}

// The whole second from `from` seconds on (shorter only at the end of the recording): the
// output repeats each second, so it is measured without a window.
TRecording wholeSecond(const TRecording& r, double from) {
    TRecording s;
    const auto b = static_cast<std::ptrdiff_t>(r.frameAt(from));
    const auto e = std::min<std::ptrdiff_t>(b + Rate, static_cast<std::ptrdiff_t>(r.left.size()));
    s.left.assign(r.left.begin() + b, r.left.begin() + e);
    s.right.assign(r.right.begin() + b, r.right.begin() + e);
    return s;
}

TEST_F(RealAudio, HighResolutionKeepsTheAttenuatedToneClean) {
    gen->SetHighResolution(true);
    gen->SetDaempfungR(-30);
    play();
    const TRecording r = wholeSecond(record(1.3), 0.05);
    ASSERT_EQ(r.left.size(), static_cast<size_t>(Rate));
    const TSineFit full = FitSine(r.left, 1000), attenuated = FitSine(r.right, 1000);
    // Where a hole would lie, should there be one.
    const TRun quiet = LongestQuietRun(r.left, 0, r.left.size(), -60);
    EXPECT_GE(full.sinadDb(), 130) << "quiet from " << quiet.begin << " for " << quiet.length;
    EXPECT_GE(attenuated.sinadDb(), 125);
    EXPECT_NEAR(attenuated.levelDb() - full.levelDb(), 20 * std::log10(defaultFactors[4]), 0.001);
}

TEST_F(RealAudio, SwitchingResolutionChangesOnlyTheNoiseFloor) {
    gen->SetPhase(90);
    gen->SetDaempfungR(-30);
    play();
    // Left at 0 dB, right at -30 dB: a second in 16 bits, one restart, a second in float.
    TAudioRecorder recorder;
    ASSERT_TRUE(recorder.start());
    sleepSeconds(1.3);
    gen->SetHighResolution(true);
    sleepSeconds(1.7);
    const TRecording r = recorder.stop();
    const TRecording before = wholeSecond(r, 0.05);
    const TRecording after = wholeSecond(r, r.seconds() - 1.05);
    ASSERT_EQ(before.left.size(), static_cast<size_t>(Rate));
    ASSERT_EQ(after.left.size(), static_cast<size_t>(Rate));
    for (auto channel : {&TRecording::left, &TRecording::right}) {
        const std::vector<float>& b = before.*channel;
        const std::vector<float>& a = after.*channel;
        const TSineFit fb = FitSine(b, 1000), fa = FitSine(a, 1000);
        EXPECT_NEAR(fa.levelDb(), fb.levelDb(), 0.001);
        EXPECT_GT(fa.sinadDb(), fb.sinadDb() + 25);
        EXPECT_NEAR(Frequency(a), Frequency(b), 1e-3);
    }
    EXPECT_NEAR(LeadDegrees(after.left, after.right, 1000),
                LeadDegrees(before.left, before.right, 1000), 1e-3);
    EXPECT_NEAR(LeadDegrees(after.left, after.right, 1000), 90, 0.5);
}

// Off and on again, the device plays at the level it was left at, before any new level word.
TEST_F(RealAudio, ReopenedDeviceKeepsItsLevel) {
    gen->SoftFreqChange = false;
    gen->SetPegelL(32768);
    play();
    gen->SetEnabled(false);
    gen->SetEnabled(true);
    ASSERT_TRUE(gen->enabled());
    play();
    const TRecording r = record(1.0).slice(0.05, 0.95);
    EXPECT_NEAR(RmsDb(r.left), -3.01 + 20 * std::log10(32768 / 65535.0), 0.05);
    EXPECT_NEAR(RmsDb(r.right), -3.01, 0.05);
}

// A 16-bit stereo RIFF WAVE file of `seconds` of a sine (whole periods, so it loops cleanly).
void writeSineWav(const QString& path, double frequency, double seconds) {
    const auto frames = static_cast<uint32_t>(seconds * Rate);
    QByteArray data;
    for (uint32_t n = 0; n < frames; ++n) {
        const auto v = static_cast<int16_t>(
            std::lround(16000 * std::sin(2 * std::numbers::pi * frequency * n / Rate)));
        for (int c = 0; c < 2; ++c) {
            data.append(static_cast<char>(v & 0xFF));
            data.append(static_cast<char>((v >> 8) & 0xFF));
        }
    }
    auto u32 = [](uint32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](uint16_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    QByteArray file = "RIFF" + u32(36 + static_cast<uint32_t>(data.size())) + "WAVEfmt " + u32(16) +
                      u16(1) + u16(2) + u32(Rate) + u32(Rate * 4) + u16(4) + u16(16) + "data" +
                      u32(static_cast<uint32_t>(data.size())) + data;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(file);
}

TEST(RealSoundPlayer, PlaysOnceLoopsAndStops) {
    ASSERT_EQ(qgetenv("ZENTAVO_AUDIO_TEST"), "1") << "run through ctest: needs the daemon";
    QTemporaryDir dir;
    const QString wav = dir.filePath("tone.wav");
    writeSineWav(wav, 440, 0.5);
    ISoundPlayer& player = RealSoundPlayer();

    EXPECT_FALSE(player.play(dir.filePath("missing.wav"), false));
    EXPECT_FALSE(player.isPlaying());

    // Once: half a second of tone, then silence, and the player reports the end by itself.
    TRecording once;
    {
        TAudioRecorder recorder;
        ASSERT_TRUE(recorder.start());
        ASSERT_TRUE(player.play(wav, false));
        EXPECT_TRUE(player.isPlaying());
        sleepSeconds(1.5);
        EXPECT_FALSE(player.isPlaying());
        once = recorder.stop();
    }
    const size_t start = FirstSound(once.left);
    ASSERT_LT(start, once.left.size());
    const TRun tail = LongestQuietRun(once.left, start, once.left.size());
    // The end is exact on every sink; the start may be hidden on a rewinding one.
    const double heard = static_cast<double>(tail.begin - start) / Rate;
    const double hidden = TRecording::rewindShadow();
    EXPECT_GE(heard, 0.49 - hidden);
    EXPECT_LE(heard, 0.51);
    EXPECT_EQ(tail.begin + tail.length, once.left.size()) << "silence to the end";

    // Looping: the tone goes on past several joints without a step, until stop.
    TRecording looped;
    {
        TAudioRecorder recorder;
        ASSERT_TRUE(player.play(wav, true));
        sleepSeconds(0.3);
        ASSERT_TRUE(recorder.start());
        sleepSeconds(2.0);
        EXPECT_TRUE(player.isPlaying());
        player.stop();
        EXPECT_FALSE(player.isPlaying());
        sleepSeconds(0.5);
        looped = recorder.stop();
    }
    const size_t end = looped.left.size() - FirstSound({looped.left.rbegin(), looped.left.rend()});
    const TRecording playing = looped.slice(0.0, static_cast<double>(end) / Rate - 0.01);
    ASSERT_GT(playing.seconds(), 1.8);
    EXPECT_TRUE(LongestQuietRun(playing.left, 0, playing.left.size()).length < 4);
    EXPECT_EQ(FindStep(playing.left, 440, 0.5), -1);
    EXPECT_NEAR(Frequency(playing.left), 440, 0.05);
    // After stop, silence.
    EXPECT_TRUE(
        IsSilent(looped.slice(static_cast<double>(end) / Rate + 0.05, looped.seconds()).left));
}

} // namespace

long residentKb() {
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

TEST(RealSoundPlayer, LongFileStreamsWithBoundedMemory) {
    ASSERT_EQ(qgetenv("ZENTAVO_AUDIO_TEST"), "1") << "run through ctest: needs the daemon";
    QTemporaryDir dir;
    const QString wav = dir.filePath("long.wav");
    // 600 s of 16-bit stereo: 106 MB.
    ASSERT_EQ(QProcess::execute("sox", {"-q", "-n", "-r", "44100", "-c", "2", "-b", "16", wav,
                                        "synth", "600", "sine", "440"}),
              0);
    ASSERT_GT(QFileInfo(wav).size(), 100'000'000);
    ISoundPlayer& player = RealSoundPlayer();
    const long before = residentKb();
    ASSERT_TRUE(player.play(wav, false));
    sleepSeconds(1.0);
    const long started = residentKb();
    sleepSeconds(3.0);
    EXPECT_TRUE(player.isPlaying());
    const long later = residentKb();
    player.stop();
    // The libraries' own start-up takes some; the file (106 MB) never comes in whole, and
    // playing on takes nothing more.
    EXPECT_LT(later - before, 30'000) << "kB more while playing";
    EXPECT_LT(later - started, 2'000) << "kB more after three more seconds";
}
