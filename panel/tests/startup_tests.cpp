/*
 * Checks the panel from its start to its close: which output device is chosen, where the window
 * appears, which stored settings take effect and what is written back. The fixtures lay out files,
 * devices or the environment in prepare(), and the panel of PanelTest then starts from that state.
 * Tests that need another start build a second TPanelWithDialogs, which reads the files the first
 * one left in the same folder. The choice of the device is also tested on its own, through
 * StartDeviceEntry with a list of devices in memory and no panel.
 */
#include "PanelFixture.h"
#include "i18n/Translator.h"
#include "persistence/SettingsFile.h"

#include <QElapsedTimer>
#include <QFile>

namespace {

class StartupWithSettings : public PanelTest {
protected:
    void prepare() override {
        // AudioDriver is a position in the device list, where 0 is "no output" and 1 the first
        // device. The list of this fixture has two entries, so 7 lies beyond it.
        WriteTextFile(dir.filePath("Zentavo.ini"), "[Zentavo20]\nAudioDriver=7\nShowTitle=0\n"
                                                   "LeftPos=40\nTopPos=30\n");
    }
};

TEST_F(StartupWithSettings, DeviceBeyondTheListShowsNoOutput) {
    EXPECT_EQ(panel->DeviceCombo->currentIndex(), -1);
    EXPECT_EQ(panel->OutputLabel->text(), "---");
    // The device ID is one less than the list position: position 1 gives device 0, and the -1 of
    // an empty selection gives -2.
    EXPECT_EQ(panel->Instrument().Generator().AudioDriver().DeviceID(), -2);
    EXPECT_EQ(panel->pos(), QPoint(40, 30));
    // Asking for power without a device must leave the generator disabled and send no buffer.
    panel->Instrument().SetPowerOn(true);
    EXPECT_FALSE(panel->Instrument().Generator().enabled());
    EXPECT_EQ(mm.waveOut.count(TMemoryWaveOut::Call::Write), 0);
}

// The entry chosen at start from the stored position and name, with the devices of today.
TEST(StartDevice, StoredPositionNameAndFirstRun) {
    BuildTranslationTable();
    TMemoryWaveOut waveOut({{"Speakers (HD Audio)", "", false, MMSYSERR_NOERROR, false},
                            {"Headset (USB Audio)", "", false, MMSYSERR_NOERROR, true},
                            {"Line (USB Audio)", "", false, MMSYSERR_NOERROR, false},
                            {"Line (USB Audio)", "", false, MMSYSERR_NOERROR, false}});
    const TAudioDriver driver(waveOut);
    ASSERT_EQ(driver.DefaultDeviceID, 1);
    // Both stored and entry are list positions, that is the device ID plus one: the default device
    // 1 is entry 2, and -1 selects nothing. A name that fits one device wins over the position, so
    // 3 with "HD Audio" gives 1. "USB Audio" fits entries 2, 3 and 4, so the stored 1 stands. A
    // stored 0 is kept whatever the name says.
    const struct {
        const char* what;
        bool settingsFile;
        int stored;
        QString name;
        int entry;
    } cases[] = {
        {"a first run takes the default output", false, 0, "", 2},
        {"the stored entry still names the device", true, 1, "HD Audio", 1},
        {"no name stored", true, 1, "", 1},
        {"three entries carry the name: the stored position", true, 1, "USB Audio", 1},
        {"the device moved to another position", true, 3, "HD Audio", 1},
        {"no output stays no output", true, 0, "HD Audio", 0},
        {"the name is gone: the stored position", true, 2, "Gone", 2},
        {"beyond the list: nothing selected", true, 9, "HD Audio", -1},
    };
    // The long names are the part in brackets.
    ASSERT_EQ(driver.FullDeviceNames.value(1), "HD Audio");
    for (const auto& c : cases)
        EXPECT_EQ(StartDeviceEntry(driver, c.settingsFile, c.stored, c.name), c.entry) << c.what;
}

class FirstRun : public PanelTest {
protected:
    // No settings file is written here, which is what makes this a first run; the fixture's only
    // device becomes the default one.
    void prepare() override { mm.waveOut.devices[0].isDefault = true; }
};

TEST_F(FirstRun, WithoutSettingsTheDefaultOutputIsChosen) {
    EXPECT_EQ(panel->DeviceCombo->currentIndex(), 1);
    EXPECT_EQ(panel->OutputLabel->text(), "Test Audio");
    panel->close();
    const TZentavoSettings written =
        ReadSettings(dir.filePath("Zentavo.ini"), 0, dir.path() + "/", '.');
    // The default taken at the first start is stored like a choice of the user, with the part in
    // brackets as its name.
    EXPECT_EQ(written.AudioDriver, 1);
    EXPECT_EQ(written.AudioDriverName, "Test Audio");
}

// An installed program whose user's folder cannot be made (a home that takes no folder, not even
// for root): the user learns at the start that nothing is kept, once, and the close adds no box.
class NoUsersFolder : public PanelTest {
protected:
    void prepare() override {
        SetProgramFolder(dir.filePath("installed/")); // not there, so it takes no file
        WriteTextFile(dir.filePath("home"), "a file, not a folder");
        config = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("home/.config")));
    }
    // The base goes first, so whatever it still does sees the test's folder. The environment
    // belongs to the whole process and would otherwise reach the tests that follow. A variable
    // that was not set comes back empty, which the XDG rules treat as not set.
    void TearDown() override {
        PanelTest::TearDown();
        qputenv("XDG_CONFIG_HOME", config);
    }
    QByteArray config;
};

TEST_F(NoUsersFolder, IsToldAtTheStart) {
    ASSERT_EQ(reports.size(), 1) << reports.join('\n').toStdString();
    EXPECT_TRUE(
        reports[0].contains(QDir::toNativeSeparators(dir.filePath("home/.config/Zentavo/"))))
        << reports[0].toStdString();
    EXPECT_TRUE(reports[0].contains("nicht speichern")) << reports[0].toStdString();
    panel->close();
    EXPECT_EQ(reports.size(), 1) << reports.join('\n').toStdString();
}

// Before the power was ever switched the lists carry their silver lettering.
TEST_F(PanelTest, ListsShowSilverTextBeforeThePowerIsSwitched) {
    for (QComboBox* list : {panel->FileCombo, panel->DeviceCombo}) {
        // Which of the two roles draws the text of a combo box depends on the style, so both must
        // be silver.
        EXPECT_EQ(list->palette().color(QPalette::Text), Silver);
        EXPECT_EQ(list->palette().color(QPalette::ButtonText), Silver);
    }
}

TEST_F(PanelTest, DeviceListAndOutputLabel) {
    ASSERT_EQ(panel->DeviceCombo->count(), 2);
    EXPECT_EQ(panel->DeviceCombo->itemText(0), "Kein");
    EXPECT_EQ(panel->DeviceCombo->itemText(1), "Speakers");
    EXPECT_EQ(panel->OutputLabel->text(), "Kein");
    panel->DeviceCombo->setCurrentIndex(1);
    panel->DeviceComboChange();
    EXPECT_EQ(panel->OutputLabel->text(), "Test Audio");
    EXPECT_EQ(panel->Instrument().Generator().AudioDriver().DeviceID(), 0);

    // Changing the device while the power is on reopens it and keeps the power on.
    panel->Instrument().SetPowerOn(true);
    // With AutoOff a switch-off by the user closes the program; reopening the device must not
    // count as one.
    panel->Setup_Dlg->AutoOff = true;
    panel->DeviceComboChange();
    EXPECT_TRUE(panel->Instrument().PowerOn());
    EXPECT_TRUE(mm.waveOut.isOpen());
}

TEST_F(PanelTest, TitlePauseHappensWithTheTitleOff) {
    // The fixture's panel has already started, so the pause applies to the second one, whose
    // show() lasts at least that long.
    TZentavo::Seams.TitlePauseMs = 2000;
    WriteTextFile(dir.filePath("Zentavo.ini"), "[Zentavo20]\nShowTitle=0\n");
    TPanelWithDialogs second;
    QElapsedTimer t;
    t.start();
    second.panel.show();
    EXPECT_GT(t.elapsed(), 2000);
    second.panel.close();
}

TEST_F(PanelTest, CloseWritesTheStateForTheNextStart) {
    powerOn();
    panel->Instrument().SetFLR(false);
    panel->Instrument().SetFrequenzL(440);
    panel->FSetupL->Frequenz = 440;
    panel->close();
    EXPECT_TRUE(QFile::exists(dir.filePath("Zentavo.ini")));
    EXPECT_TRUE(QFile::exists(dir.filePath("CurrentSettings.ini")));

    TPanelWithDialogs second;
    TPanelUnderTest& next = second.panel;
    next.show();
    EXPECT_EQ(next.Instrument().FrequenzL(), 440);
    EXPECT_FALSE(next.Instrument().FLR());
    EXPECT_EQ(next.DeviceCombo->currentIndex(), 1);
    // The first panel was closed with its power on, and the next start does not take that over.
    EXPECT_FALSE(next.Instrument().PowerOn());
}

class StartupWithHighResolution : public PanelTest {
protected:
    void prepare() override {
        WriteTextFile(dir.filePath("Zentavo.ini"), "[Zentavo20]\nAudioDriver=1\nAutoOn=1\n"
                                                   "ShowTitle=0\nSoftChange=0\nHighResolution=1\n");
    }
    // Also false when nothing is playing, which is why the test counts the Write calls and checks
    // the power as well.
    bool playsFloat() const {
        const WaveHeader* h = mm.waveOut.playing();
        return h && (h->flags & WHDR_FLOAT32);
    }
};

TEST_F(StartupWithHighResolution, IsAppliedAtStartAndAfterAChangeAndWrittenAtClose) {
    EXPECT_TRUE(panel->Setup_Dlg->HighResolution);
    EXPECT_TRUE(panel->Instrument().Generator().HighResolution());
    ASSERT_TRUE(panel->Instrument().PowerOn());
    EXPECT_TRUE(playsFloat());

    // The count is taken before the change: applying it must send exactly one new buffer, now in
    // the integer format, without the power going off.
    const int writes = mm.waveOut.count(TMemoryWaveOut::Call::Write);
    panel->Setup_Dlg->HighResolution = false;
    panel->ApplyHighResolution();
    EXPECT_EQ(mm.waveOut.count(TMemoryWaveOut::Call::Write), writes + 1);
    EXPECT_FALSE(playsFloat());
    EXPECT_TRUE(panel->Instrument().PowerOn());

    panel->close();
    EXPECT_FALSE(
        ReadSettings(dir.filePath("Zentavo.ini"), 0, ProgramFolder(), u'.').HighResolution);
}

} // namespace
