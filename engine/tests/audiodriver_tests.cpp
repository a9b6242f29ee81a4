#include "common/Report.h"
#include "engine/AudioDriver.h"
#include "testing/MemoryMultimedia.h"

#include <gtest/gtest.h>

namespace {

using Device = TMemoryWaveOut::Device;

class Driver : public ::testing::Test {
protected:
    std::vector<QString> messages;
    std::vector<TNotice> notices;
    const TReportInstall report{[this](const TNotice& n) {
        messages.push_back(n.title + ": " + n.text);
        notices.push_back(n);
    }};
};

TEST_F(Driver, NoDevicesGivesOnlyTheNoDeviceText) {
    TMemoryWaveOut device(std::vector<Device>{});
    TAudioDriver driver(device);
    EXPECT_EQ(driver.DeviceNames, QStringList{"Kein"});
    EXPECT_EQ(driver.FullDeviceNames, QStringList{"Kein"});
    EXPECT_EQ(driver.MaxDeviceID, 0);
    for (int id : {0, 1, -1}) {
        driver.SetDeviceID(id);
        driver.open();
        EXPECT_FALSE(driver.isOpen);
    }
    EXPECT_EQ(device.count(TMemoryWaveOut::Call::Open), 0);
}

// The caller words the no-device entry; it heads both lists whatever the devices.
TEST_F(Driver, NoDeviceTextComesFromTheCaller) {
    TMemoryWaveOut device({{"Speakers (USB Audio)", "", false, 0}});
    TAudioDriver driver(device, "None");
    EXPECT_EQ(driver.DeviceNames, (QStringList{"None", "Speakers"}));
    EXPECT_EQ(driver.FullDeviceNames, (QStringList{"None", "USB Audio"}));
}

TEST_F(Driver, ShortAndLongNamesWithOneEntryPerDevice) {
    TMemoryWaveOut device({{"Speakers (USB Audio)", "", false, 0},
                           {"Speakers (HD Audio Devi", "HD Audio Device", false, 0},
                           {"broken", "", true, 0},
                           {"pulse", "PulseAudio sound server", false, 0},
                           {"(hw:1,0)", "", false, 0}});
    TAudioDriver driver(device);
    EXPECT_EQ(driver.MaxDeviceID, 5);
    EXPECT_EQ(driver.DeviceNames,
              (QStringList{"Kein", "Speakers", "Speakers", "(2)", "pulse", "(hw:1,0)"}));
    EXPECT_EQ(driver.FullDeviceNames, (QStringList{"Kein", "USB Audio", "HD Audio Device", "(2)",
                                                   "PulseAudio sound server", "hw:1,0"}));
}

TEST_F(Driver, SetDeviceIdReopensOnlyWhenOpen) {
    TMemoryWaveOut device({{"A", "", false, 0}, {"B", "", false, 0}});
    TAudioDriver driver(device);
    EXPECT_EQ(driver.DeviceID(), 0);
    driver.SetDeviceID(1);
    EXPECT_FALSE(driver.isOpen);
    EXPECT_EQ(device.count(TMemoryWaveOut::Call::Open), 0);

    driver.SetDeviceID(0);
    driver.open();
    ASSERT_TRUE(driver.isOpen);
    driver.SetDeviceID(1);
    EXPECT_TRUE(driver.isOpen);
    EXPECT_EQ(device.openDevice(), 1);
    EXPECT_EQ(device.count(TMemoryWaveOut::Call::Close), 1);

    // The no-device entry of the list selects -1: closed, and nothing opens.
    driver.SetDeviceID(-1);
    EXPECT_FALSE(driver.isOpen);
    EXPECT_FALSE(device.isOpen());
    driver.open();
    EXPECT_FALSE(driver.isOpen);
    EXPECT_EQ(driver.DeviceID(), -1);
}

TEST_F(Driver, FailedOpenReportsTheErrorText) {
    TMemoryWaveOut device({{"Busy", "", false, MMSYSERR_ALLOCATED}});
    TAudioDriver driver(device);
    driver.open();
    EXPECT_FALSE(driver.isOpen);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Audio Device: Test device error 4");
    // On stderr too, and in a box that holds the program's window but not its thread.
    const TNotice& n = notices[0];
    EXPECT_EQ(n.source, "Audio Device");
    EXPECT_EQ(n.icon, TNotice::TIcon::Critical);
    EXPECT_EQ(n.wait, TNotice::TWait::Window);
    EXPECT_EQ(n.owner, nullptr);
}

// The sound output words its messages in English; the report gets them as they are, marked so
// that the program words them in its language.
TEST_F(Driver, MessagesOfTheSoundOutputReachTheReportAsTheyAre) {
    struct EnglishWaveOut : TMemoryWaveOut {
        using TMemoryWaveOut::TMemoryWaveOut;
        QString text;
        QString errorText(int) override { return text; }
    };
    EnglishWaveOut device(std::vector<Device>{{"Busy", "", false, MMSYSERR_ALLOCATED}});
    device.text = "The sound server does not answer.";
    TAudioDriver driver(device);
    driver.open();
    // Cut to the platform's 255 characters.
    device.text = QString(300, 'x');
    driver.open();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "Audio Device: The sound server does not answer.");
    EXPECT_EQ(messages[1], "Audio Device: " + QString(255, 'x'));
    EXPECT_TRUE(notices[0].english && notices[1].english);
}

TEST_F(Driver, FormatIsThePcmRecord) {
    TMemoryWaveOut device;
    TAudioDriver driver(device);
    const WaveFormat& f = driver.Format;
    // Copied out: the record is packed, and a reference to a member may be misaligned.
    EXPECT_EQ(uint16_t(f.formatTag), 1);
    EXPECT_EQ(uint16_t(f.channels), 2);
    EXPECT_EQ(uint32_t(f.samplesPerSec), 44100u);
    EXPECT_EQ(uint32_t(f.avgBytesPerSec), 176400u);
    EXPECT_EQ(uint16_t(f.blockAlign), 4);
    EXPECT_EQ(uint16_t(f.bitsPerSample), 16);
    EXPECT_EQ(uint16_t(f.cbSize), 0);
}

// Float frames (WHDR_FLOAT32) play like 16-bit ones: the same loops, the volume as a gain, and
// 16-bit callers get them scaled and clipped.
TEST(MemoryDevice, FloatBuffersLoopWithVolumeAndClip) {
    TMemoryWaveOut device;
    WaveOutHandle out = nullptr;
    ASSERT_EQ(device.open(out, 0, WaveFormat{}), MMSYSERR_NOERROR);
    const std::vector<float> frames = {0.5f, -0.25f, 1.5f, -1.5f, 0.0f, 1.0f};
    WaveHeader h;
    h.data = reinterpret_cast<const char*>(frames.data());
    h.bufferLength = static_cast<uint32_t>(frames.size() * sizeof(float));
    h.flags = WHDR_BEGINLOOP | WHDR_ENDLOOP | WHDR_FLOAT32;
    h.loops = 2;
    ASSERT_EQ(device.prepareHeader(out, h), MMSYSERR_NOERROR);
    ASSERT_EQ(device.write(out, h), MMSYSERR_NOERROR);
    ASSERT_EQ(device.setVolume(out, (65535u << 16) | 32768u), MMSYSERR_NOERROR);

    const float halfL = 32768.0f / 65535.0f;
    const std::vector<float> first = device.PullFloat(3);
    const std::vector<float> expected = {0.5f * halfL, -0.25f, 1.5f * halfL, -1.5f, 0.0f, 1.0f};
    ASSERT_EQ(first.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_FLOAT_EQ(first[i], expected[i]) << i;

    // The second loop, as 16-bit samples: out-of-range values clip before the gain.
    const std::vector<int16_t> second = device.Pull(3, false);
    EXPECT_EQ(second, (std::vector<int16_t>{16384, -8192, 32767, -32768, 0, 32767}));
    EXPECT_TRUE(h.flags & WHDR_DONE);
    EXPECT_EQ(device.Pull(1), (std::vector<int16_t>{0, 0}));
    EXPECT_EQ(device.unprepareHeader(out, h), MMSYSERR_NOERROR);
    EXPECT_EQ(device.close(out), MMSYSERR_NOERROR);
}

} // namespace
