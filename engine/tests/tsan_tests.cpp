// Restarts, resets, writes and volume changes hammered from the window thread while the
// PortAudio callback plays. Built with ThreadSanitizer as well: any race between the two
// threads on a buffer, a header or a level word is reported there.
#include "engine/FrequenzGenerator.h"
#include "engine/RealWaveOut.h"
#include "testing/audio/TestDevice.h"

#include <chrono>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Drives the real wave output on one test device, first through the generator and then by direct
// calls. SetUp finds that device in the driver's name list before each fixture test. The direct
// tests keep one order: open, prepare, write, then reset or play to the end, unprepare, close,
// while the header flags tell whether the buffer is still held by the device. Random values come
// from fixed seeds, so the values repeat between runs and only the thread timing differs. The last
// test checks refusals and also passes through on a machine with no device.
int testDevice() {
    TAudioDriver driver(RealWaveOut());
    return AudioTestDevice(driver.DeviceNames);
}

class Stress : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no stream is opened
        // without the variable or with the -1 of a device that was not found.
        ASSERT_EQ(qgetenv("ZENTAVO_AUDIO_TEST"), "1") << "run through ctest: needs the daemon";
        device = testDevice();
        ASSERT_GE(device, 0);
    }
    int device = -1;
};

// Counts the generator's headers, numbered from 1 to 3, that are still in the device's queue: 1 is
// expected while enabled, 0 once disabled.
int queuedHeaders(const TFrequenzGenerator& gen) {
    int n = 0;
    for (int b = 1; b <= 3; ++b)
        n += (gen.Header(b).flags & WHDR_INQUEUE) ? 1 : 0;
    return n;
}

TEST_F(Stress, GeneratorRestartsAndLevelsWhilePlaying) {
    TFrequenzGenerator gen(RealWaveOut());
    gen.AudioDriver().SetDeviceID(device);
    gen.SetEnabled(true);
    ASSERT_TRUE(gen.enabled());
    gen.SoftFreqChange = false;
    std::mt19937 random(7);
    for (int i = 0; i < 250; ++i) {
        // A few restarts inside fades; most without, so that many fit in the time.
        gen.SoftFreqChange = i % 100 < 3;
        // Gives 100 to 10099; the phase below spans -180 to 180, and the level takes the low 16
        // bits of the random number.
        gen.SetFrequenzL(100 + static_cast<int32_t>(random() % 10000));
        gen.SetPhase(static_cast<int32_t>(random() % 361) - 180);
        gen.SetPegelR(static_cast<uint16_t>(random()));
        ASSERT_EQ(queuedHeaders(gen), 1) << "restart " << i;
        // Switches off and on at i = 49, 99, 149, 199 and 249, so the generator is still enabled
        // when it goes out of scope and its destructor runs against a live stream.
        if (i % 50 == 49) {
            gen.SetEnabled(false);
            EXPECT_EQ(queuedHeaders(gen), 0);
            gen.SetEnabled(true);
            ASSERT_TRUE(gen.enabled());
        }
        if (random() % 8 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(random() % 7));
    }
}

TEST_F(Stress, WriteResetAndRewriteTheBuffer) {
    IWaveOut& out = RealWaveOut();
    WaveOutHandle handle = nullptr;
    ASSERT_EQ(out.open(handle, device, WaveFormat{}), MMSYSERR_NOERROR)
        << qPrintable(out.errorText(out.open(handle, device, WaveFormat{})));
    // The device keeps its level across close and open, as a sound card does.
    ASSERT_EQ(out.setVolume(handle, 0x7FFF8000u), MMSYSERR_NOERROR);
    ASSERT_EQ(out.close(handle), MMSYSERR_NOERROR);
    ASSERT_EQ(out.open(handle, device, WaveFormat{}), MMSYSERR_NOERROR);
    uint32_t volume = 0;
    ASSERT_EQ(out.getVolume(handle, volume), MMSYSERR_NOERROR);
    // The two 16-bit halves differ, 0x7FFF and 0x8000, so swapped channels would show here as well
    // as a lost level.
    EXPECT_EQ(volume, 0x7FFF8000u);

    // 4410 stereo frames, 100 ms of sound and 17640 bytes.
    std::vector<int16_t> data(2 * 4410);
    WaveHeader header;
    header.data = reinterpret_cast<const char*>(data.data());
    header.bufferLength = static_cast<uint32_t>(data.size() * 2);
    std::mt19937 random(11);
    for (int i = 0; i < 300; ++i) {
        // Only a buffer that the device no longer reads is written to.
        std::fill(data.begin(), data.end(), static_cast<int16_t>(i * 97));
        // Assigning the flags afresh drops the WHDR_DONE left by the previous pass.
        header.flags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
        header.loops = 1 + random() % 3;
        ASSERT_EQ(out.prepareHeader(handle, header), MMSYSERR_NOERROR);
        ASSERT_EQ(out.write(handle, header), MMSYSERR_NOERROR);
        EXPECT_TRUE(header.flags & WHDR_INQUEUE);
        EXPECT_FALSE(header.flags & WHDR_DONE);
        // A queued header must be refused here, since the callback may still be reading its
        // samples.
        EXPECT_EQ(out.unprepareHeader(handle, header), WAVERR_STILLPLAYING);
        out.setVolume(handle, static_cast<uint32_t>(random()));
        // Sleeps for less than 3 ms, while even one loop lasts 100 ms, so the reset below cuts
        // into a buffer that is still playing.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        ASSERT_EQ(out.reset(handle), MMSYSERR_NOERROR);
        // The header must be back by the time reset returns, because the next pass overwrites the
        // samples without waiting any further.
        EXPECT_EQ(header.flags & (WHDR_INQUEUE | WHDR_DONE), WHDR_DONE);
        ASSERT_EQ(out.unprepareHeader(handle, header), MMSYSERR_NOERROR);
        EXPECT_FALSE(header.flags & WHDR_PREPARED);
    }
    ASSERT_EQ(out.close(handle), MMSYSERR_NOERROR);
    EXPECT_EQ(out.reset(handle), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(out.setVolume(handle, 0), MMSYSERR_INVALHANDLE);
}

TEST_F(Stress, LoopsThatEndAreHandedBack) {
    IWaveOut& out = RealWaveOut();
    WaveOutHandle handle = nullptr;
    ASSERT_EQ(out.open(handle, device, WaveFormat{}), MMSYSERR_NOERROR);
    std::vector<int16_t> data(2 * 441, 1000); // 10 ms
    WaveHeader header;
    header.data = reinterpret_cast<const char*>(data.data());
    header.bufferLength = static_cast<uint32_t>(data.size() * 2);
    for (int i = 0; i < 20; ++i) {
        header.flags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
        header.loops = 3;
        ASSERT_EQ(out.prepareHeader(handle, header), MMSYSERR_NOERROR);
        ASSERT_EQ(out.write(handle, header), MMSYSERR_NOERROR);
        // 30 ms of output, then the callback lets go of it by itself.
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        // Starting from the still-playing code makes the loop below ask at least once; the
        // deadline turns a header that never comes back into a failure instead of a hang.
        int result = WAVERR_STILLPLAYING;
        while (result == WAVERR_STILLPLAYING && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
            result = out.unprepareHeader(handle, header);
        }
        ASSERT_EQ(result, MMSYSERR_NOERROR);
        EXPECT_EQ(header.flags & (WHDR_INQUEUE | WHDR_DONE), WHDR_DONE);
        // Written straight after the hand-back, so a callback still reading the old samples would
        // be caught as a race.
        std::fill(data.begin(), data.end(), static_cast<int16_t>(-1000 - i));
    }
    EXPECT_EQ(out.close(handle), MMSYSERR_NOERROR);
}

// What was told becomes audible by the callback's account, while the device is opened and
// closed again through the worker thread; a healthy stream is never reported lost.
TEST_F(Stress, ToldBecomesAudibleAcrossReopens) {
    IWaveOut& out = RealWaveOut();
    std::vector<int16_t> data(2 * 4410, 500);
    for (int round = 0; round < 5; ++round) {
        WaveOutHandle handle = nullptr;
        ASSERT_EQ(out.open(handle, device, WaveFormat{}), MMSYSERR_NOERROR);
        WaveHeader header;
        header.data = reinterpret_cast<const char*>(data.data());
        header.bufferLength = static_cast<uint32_t>(data.size() * 2);
        header.flags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
        // 1000 loops of 100 ms make 100 s, so the sound does not run out while the changes are
        // being followed.
        header.loops = 1000;
        ASSERT_EQ(out.prepareHeader(handle, header), MMSYSERR_NOERROR);
        for (int i = 0; i < 20; ++i) {
            // Writes at i = 0, 5, 10 and 15; the other passes change the volume alone, so a mark
            // must become audible without a new buffer too.
            if (i % 5 == 0) {
                ASSERT_EQ(out.write(handle, header), MMSYSERR_NOERROR);
            }
            // The factor copies the value into both halves: i = 19 gives 19000, or 0x4A38, and so
            // 0x4A384A38.
            out.setVolume(handle, 0x10001u * static_cast<uint32_t>(i * 1000));
            uint32_t mark = 0;
            // Taken after the volume change, so that the mark covers it.
            ASSERT_EQ(out.getToldMark(handle, mark), MMSYSERR_NOERROR);
            bool audible = false;
            const auto deadline = std::chrono::steady_clock::now() + 2s;
            while (!audible && std::chrono::steady_clock::now() < deadline) {
                ASSERT_EQ(out.isAudible(handle, mark, audible), MMSYSERR_NOERROR);
                EXPECT_EQ(out.checkDevice(handle), MMSYSERR_NOERROR);
            }
            EXPECT_TRUE(audible) << "round " << round << ", change " << i;
        }
        // The long loop is still queued, so reset has to release the header before it can be
        // unprepared.
        ASSERT_EQ(out.reset(handle), MMSYSERR_NOERROR);
        ASSERT_EQ(out.unprepareHeader(handle, header), MMSYSERR_NOERROR);
        ASSERT_EQ(out.close(handle), MMSYSERR_NOERROR);
        bool audible = false;
        EXPECT_EQ(out.isAudible(handle, 0, audible), MMSYSERR_INVALHANDLE);
    }
}

// Does not use the fixture, so it runs without the environment variable.
TEST(RealWaveOutErrors, BadIndexFormatAndHandle) {
    IWaveOut& out = RealWaveOut();
    WaveOutHandle handle = nullptr;
    EXPECT_EQ(out.open(handle, -1, WaveFormat{}), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(out.open(handle, out.numDevs(), WaveFormat{}), MMSYSERR_BADDEVICEID);
    WaveFormat mono;
    mono.channels = 1;
    // With no devices, index 0 would be refused as a bad index before the format counted.
    if (out.numDevs() > 0) {
        EXPECT_EQ(out.open(handle, 0, mono), WAVERR_BADFORMAT);
    }
    EXPECT_FALSE(out.errorText(WAVERR_BADFORMAT).isEmpty());
    WaveOutCaps caps;
    EXPECT_EQ(out.getDevCaps(out.numDevs(), caps), MMSYSERR_BADDEVICEID);
    for (int d = 0; d < out.numDevs(); ++d) {
        ASSERT_EQ(out.getDevCaps(d, caps), MMSYSERR_NOERROR);
        EXPECT_FALSE(caps.productName.isEmpty());
        EXPECT_LE(caps.productName.size(), 31);
        EXPECT_TRUE(caps.longName.startsWith(caps.productName)) << qPrintable(caps.longName);
    }
    WaveHeader header;
    // A real address, but one that open never gave out as a handle.
    auto* bogus = reinterpret_cast<WaveOutHandle>(&header);
    EXPECT_EQ(out.close(bogus), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(out.write(bogus, header), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(out.prepareHeader(bogus, header), MMSYSERR_INVALHANDLE);
}

} // namespace
