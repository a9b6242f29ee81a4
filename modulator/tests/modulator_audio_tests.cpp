// The panel's Start and Loop play the computed file through the real sound player into the
// private sound server's sink; the sink's monitor is recorded and measured.
#include "common/ProgramFolder.h"
#include "modulator/DLG_Modulator.h"

#include "engine/RealWaveOut.h"
#include "i18n/Sprachen.h"
#include "testing/TestSupport.h"
#include "testing/audio/AudioRecorder.h"
#include "testing/audio/SignalAnalysis.h"

#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

constexpr int Rate = 44100;

void SleepSeconds(double s) {
    std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

// Index just past the last sample that sounds.
size_t EndOfSound(const std::vector<float>& x) {
    // Counts from the back: with 10 samples of which index 6 is the last that sounds, the reversed
    // search finds 3 and the result is 7.
    return x.size() - FirstSound({x.rbegin(), x.rend()});
}

// Puts a real panel and output driver over a temporary program folder; a test body starts only
// once the panel shows Stopped.
class ModulatorAudio : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qgetenv("ZENTAVO_AUDIO_TEST"), "1") << "run through ctest: needs the daemon";
        ASSERT_TRUE(dir.isValid());
        SetProgramFolder(dir.path() + "/");
        driver = std::make_unique<TAudioDriver>(RealWaveOut());
        form = std::make_unique<TModulatorForm>();
        form->AudioDriver = driver.get();
        form->show();
        ASSERT_TRUE(PumpUntil([&] { return form->PlayDisplay() == Display::Stopped; }, 1000));
    }
    void TearDown() override {
        // The form holds a bare pointer to the driver, so it goes first.
        form.reset();
        driver.reset();
    }
    void Press(const char* area) {
        QTest::mouseClick(form->findChild<QWidget*>(area), Qt::LeftButton);
    }

    using Display = TModulatorForm::TPlayDisplay;
    QTemporaryDir dir;
    std::unique_ptr<TAudioDriver> driver;
    std::unique_ptr<TModulatorForm> form;
};

TEST_F(ModulatorAudio, StartPlaysOneSweepFromFuToFoThenSilence) {
    form->OnRemote(46, 10); // 1 s, FM LfoUp 1000 to 2000 Hz
    TAudioRecorder recorder;
    // Recording runs before the click, so the beginning of the sweep cannot be missed by a late
    // start.
    ASSERT_TRUE(recorder.start()) << "parec did not deliver samples";
    Press("StartShape");
    ASSERT_EQ(form->PlayDisplay(), Display::Once);
    ASSERT_TRUE(PumpUntil([&] { return form->PlayDisplay() == Display::Stopped; }, 3000));
    // Lets the last samples arrive and adds enough silence after them for the final check.
    SleepSeconds(0.4);
    const TRecording r = recorder.stop();

    const size_t begin = FirstSound(r.left);
    ASSERT_LT(begin, r.left.size());
    const size_t end = EndOfSound(r.left);
    // The sweep's end is exact on every sink; its start may be hidden on a rewinding one, so
    // the frequencies are expected from the end.
    const double heard = double(end - begin) / Rate;
    EXPECT_GE(heard, 0.99 - TRecording::rewindShadow());
    EXPECT_LE(heard, 1.01);
    // If the first 0.1 s is hidden, the sweep is heard from 1100 Hz on, and the centre of its
    // first 20 ms window lies at 1110 Hz.
    const double lost = std::max(0.0, 1.0 - heard);
    const auto part = [&](size_t from, size_t to) {
        return std::vector<float>(r.left.begin() + from, r.left.begin() + to);
    };
    const size_t win = Rate / 50; // 20 ms
    EXPECT_NEAR(Frequency(part(begin, begin + win)), 1010 + 1000 * lost, 15);
    const size_t middle = end - Rate / 2;
    EXPECT_NEAR(Frequency(part(middle - win / 2, middle + win / 2)), 1500, 15);
    // The last window is centred 10 ms before the end, where the sweep stands at 1990 Hz.
    EXPECT_NEAR(Frequency(part(end - win, end)), 1990, 15);
    // 20 * log10(1 / sqrt(2)) = -3.01 dB; the first and last 20 ms are left out so that the edges
    // do not pull the level down.
    EXPECT_NEAR(RmsDb(part(begin + win, end - win)), -3.01, 0.2); // full-scale cosine
    EXPECT_EQ(r.right.size(), r.left.size());
    EXPECT_NEAR(
        RmsDb(std::vector<float>(r.right.begin() + begin + win, r.right.begin() + end - win)),
        -3.01, 0.2);
    EXPECT_TRUE(IsSilent(part(end + Rate / 20, r.left.size())));
}

TEST_F(ModulatorAudio, LoopRepeatsWithoutAGapAndStopSilences) {
    // FM is on by default, so this click turns it off.
    Press("FMShape");      // steady carrier at Fu
    form->OnRemote(46, 5); // 0.5 s per loop
    TAudioRecorder recorder;
    ASSERT_TRUE(recorder.start()) << "parec did not deliver samples";
    Press("LoopShape");
    ASSERT_EQ(form->PlayDisplay(), Display::Looping);
    PumpEvents(2300); // four joints
    EXPECT_EQ(form->PlayDisplay(), Display::Looping);
    Press("StopShape");
    EXPECT_EQ(form->PlayDisplay(), Display::Stopped);
    SleepSeconds(0.5);
    const TRecording r = recorder.stop();

    const size_t begin = FirstSound(r.left);
    const size_t end = EndOfSound(r.left);
    ASSERT_LT(begin, end);
    // One file lasts 0.5 s, so more than 2 s of sound can only come from the loop.
    ASSERT_GT(double(end - begin) / Rate, 2.0);
    const std::vector<float> tone(r.left.begin() + begin + 100, r.left.begin() + end - 100);
    // A 1000 Hz period is 44.1 samples long, so its zero crossings give only very short quiet
    // runs, while a gap at a joint would give a longer one.
    EXPECT_LT(LongestQuietRun(tone, 0, tone.size()).length, 4u);
    // Each 10 ms window holds ten periods, so the level stays near -3.01 dB unless a joint loses
    // sound.
    const std::vector<double> rms = WindowRmsDb(tone, Rate / 100);
    ASSERT_FALSE(rms.empty());
    const auto [lo, hi] = std::minmax_element(rms.begin(), rms.end());
    EXPECT_GT(*lo, -3.3);
    EXPECT_LT(*hi, -2.7);
    EXPECT_NEAR(Frequency(tone), 1000, 0.5);
    EXPECT_TRUE(IsSilent(std::vector<float>(r.left.begin() + end + Rate / 20, r.left.end())));
}

} // namespace
