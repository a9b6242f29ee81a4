// The menu's options and calibration dialogs, opened by their real keys, and the forum entry.
#include "PanelFixture.h"

#include "dialogs/info_dlg.h"
#include "persistence/SettingsFile.h"
#include "testing/BoxWatch.h"
#include "testing/UrlRecorder.h"

#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>

namespace {

class MenuDialogs : public PanelTest {
protected:
    // Presses a key at the focused control; `answer` gets the modal dialog the key opened.
    // Returns the dialog's object name, or an empty text when none opened.
    QString keyWithDialog(QWidget* focus, Qt::Key key,
                          const std::function<void(QDialog*)>& answer) {
        panel->activateWindow();
        // After a dialog the window system gives the panel its activation back in its own time.
        EXPECT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == panel.get(); }, 2000));
        focus->setFocus();
        EXPECT_EQ(QApplication::focusWidget(), focus);
        QString opened;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            opened = dialog->objectName();
            answer(dialog);
            if (dialog->isVisible()) dialog->reject();
        });
        QTest::keyClick(focus, key, Qt::ControlModifier);
        QCoreApplication::processEvents(); // the timer fires here when no dialog opened
        return opened;
    }
    static void click(QDialog* d, const char* button) {
        QTest::mouseClick(d->findChild<QPushButton*>(button), Qt::LeftButton);
    }
    static void setFactor(QDialog* d, int row, const QString& text) {
        d->findChild<QTableWidget*>("DbGrid")->item(row, 1)->setText(text);
    }
    int peakLeft() {
        int peak = 0;
        for (int i = 0; i < 44100; ++i)
            peak = std::max(peak, std::abs(int(frame(i).first)));
        return peak;
    }
};

TEST_F(MenuDialogs, CtrlNAndCtrlCOpenTheirDialogsFromEveryFocusedField) {
    powerOn(); // the direct-entry fields take the focus only with the power on
    const std::pair<const char*, QWidget*> fields[] = {
        {"DummyEdit", panel->DummyEdit},
        {"DirektSpinL", panel->DirektSpinL},
        {"DirektSpinR", panel->DirektSpinR},
        {"PhaseSpin", panel->PhaseSpin},
    };
    for (const auto& [name, field] : fields) {
        SCOPED_TRACE(name);
        EXPECT_EQ(keyWithDialog(field, Qt::Key_N, [](QDialog*) {}), "Setup_Dlg");
        EXPECT_EQ(keyWithDialog(field, Qt::Key_C, [](QDialog*) {}), "Calib_Dlg");
    }
    // Keys still reach the panel and the focus sink stays empty.
    EXPECT_TRUE(panel->DummyEdit->text().isEmpty());
    EXPECT_TRUE(panel->Instrument().PowerOn());
}

TEST_F(MenuDialogs, OptionsOkAppliesTheSoftChangeAtOnceCancelChangesNothing) {
    ASSERT_TRUE(panel->Setup_Dlg->SoftFreq);
    ASSERT_TRUE(panel->Instrument().Generator().SoftFreqChange);
    const auto untickSoft = [](QDialog* d) {
        auto* soft = d->findChild<QCheckBox*>("cb_Soft");
        EXPECT_TRUE(soft->isChecked());
        soft->setChecked(false);
        d->findChild<QCheckBox*>("cb_AutoOn")->setChecked(true);
    };
    keyWithDialog(panel->DummyEdit, Qt::Key_N, [&](QDialog* d) {
        untickSoft(d);
        click(d, "CancelBtn");
    });
    EXPECT_TRUE(panel->Setup_Dlg->SoftFreq);
    EXPECT_FALSE(panel->Setup_Dlg->AutoOn);
    EXPECT_TRUE(panel->Instrument().Generator().SoftFreqChange);

    keyWithDialog(panel->DummyEdit, Qt::Key_N, [&](QDialog* d) {
        untickSoft(d);
        click(d, "OKBtn");
    });
    EXPECT_FALSE(panel->Setup_Dlg->SoftFreq);
    EXPECT_TRUE(panel->Setup_Dlg->AutoOn);
    EXPECT_FALSE(panel->Instrument().Generator().SoftFreqChange);

    // The close step keeps them for the next start.
    panel->close();
    const TZentavoSettings s = ReadSettings(dir.filePath("Zentavo.ini"), 0, ProgramFolder(), u'.');
    EXPECT_FALSE(s.SoftChange);
    EXPECT_TRUE(s.AutoOn);
}

// The choices of the two dialogs and of the device list are written at once, not only at the
// close, so that a crash or a lost display later cannot take them along. Cancel writes nothing.
TEST_F(MenuDialogs, EachAcceptedChoiceIsWrittenAtOnce) {
    const QString file = dir.filePath("Zentavo.ini");
    ASSERT_FALSE(QFileInfo::exists(file)) << "the start writes nothing";
    auto written = [&] { return ReadSettings(file, 0, ProgramFolder(), u'.'); };
    const struct {
        const char* name;
        std::function<void()> act;
        bool writes;
        std::function<bool(const TZentavoSettings&)> holds;
    } steps[] = {
        {"options, cancel",
         [&] {
             keyWithDialog(panel->DummyEdit, Qt::Key_N, [](QDialog* d) {
                 d->findChild<QCheckBox*>("cb_AutoOn")->setChecked(true);
                 click(d, "CancelBtn");
             });
         },
         false, nullptr},
        {"options, OK",
         [&] {
             keyWithDialog(panel->DummyEdit, Qt::Key_N, [](QDialog* d) {
                 d->findChild<QCheckBox*>("cb_AutoOn")->setChecked(true);
                 click(d, "OKBtn");
             });
         },
         true, [](const TZentavoSettings& s) { return s.AutoOn; }},
        {"calibration, cancel",
         [&] {
             keyWithDialog(panel->DummyEdit, Qt::Key_C, [](QDialog* d) {
                 setFactor(d, 4, "0,25");
                 click(d, "CancelBtn");
             });
         },
         false, nullptr},
        {"calibration, OK",
         [&] {
             keyWithDialog(panel->DummyEdit, Qt::Key_C, [](QDialog* d) {
                 setFactor(d, 4, "0,5");
                 click(d, "OKBtn");
             });
         },
         true, [](const TZentavoSettings& s) { return s.AutoOn && s.DBFaktor[3] == 0.5; }},
        {"device",
         [&] {
             panel->DeviceCombo->setCurrentIndex(1);
             panel->DeviceComboChange();
         },
         true,
         [](const TZentavoSettings& s) { return s.AudioDriver == 1 && s.DBFaktor[3] == 0.5; }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        QFile::remove(file);
        step.act();
        ASSERT_EQ(QFileInfo::exists(file), step.writes);
        if (step.holds) {
            EXPECT_TRUE(step.holds(written()));
        }
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("CurrentSettings.ini")));
    EXPECT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString();
}

// A device chosen by a remote command is answered at once: the box for a settings file that
// cannot be written does not wait for its answer.
TEST_F(MenuDialogs, WriteFailureAfterADeviceChangeHoldsNobodyUp) {
    showBoxes();
    const QString file = dir.filePath("Zentavo.ini");
    ASSERT_TRUE(QDir().mkpath(file + "/held"));
    TBoxWatch watch;
    panel->DeviceCombo->setCurrentIndex(1);
    panel->DeviceComboChange();
    watch.Returned();
    EXPECT_FALSE(watch.Held()) << "the change waited for the box's answer";
    QMessageBox* box = nullptr;
    PumpUntil(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
            return box != nullptr;
        },
        2000);
    ASSERT_NE(box, nullptr) << "the failure was not shown";
    EXPECT_FALSE(box->isModal());
    EXPECT_TRUE(box->text().contains(file)) << qPrintable(box->text());
    PumpEvents(300);
    ASSERT_TRUE(QDir(file).removeRecursively());
}

// The high-resolution box takes effect at OK, with one restart of the playing tone.
TEST_F(MenuDialogs, HighResolutionTakesEffectAtOk) {
    powerOn();
    const auto tickHighRes = [](bool ok) {
        return [ok](QDialog* d) {
            d->findChild<QCheckBox*>("cb_HighRes")->setChecked(true);
            click(d, ok ? "OKBtn" : "CancelBtn");
        };
    };
    const int writes = mm.waveOut.count(TMemoryWaveOut::Call::Write);
    keyWithDialog(panel->DummyEdit, Qt::Key_N, tickHighRes(false));
    EXPECT_FALSE(panel->Instrument().Generator().HighResolution());
    EXPECT_EQ(mm.waveOut.count(TMemoryWaveOut::Call::Write), writes);
    keyWithDialog(panel->DummyEdit, Qt::Key_N, tickHighRes(true));
    EXPECT_TRUE(panel->Instrument().Generator().HighResolution());
    EXPECT_EQ(mm.waveOut.count(TMemoryWaveOut::Call::Write), writes + 1);
    ASSERT_NE(mm.waveOut.playing(), nullptr);
    EXPECT_TRUE(mm.waveOut.playing()->flags & WHDR_FLOAT32);
}

TEST_F(MenuDialogs, AutoOffTickedWhilePlayingActsAtTheNextPowerOff) {
    powerOn();
    bool closed = false;
    QObject::connect(panel.get(), &TZentavo::Closed, [&closed] { closed = true; });
    keyWithDialog(panel->DummyEdit, Qt::Key_N, [](QDialog* d) {
        d->findChild<QCheckBox*>("cb_AutoOff")->setChecked(true);
        click(d, "OKBtn");
    });
    EXPECT_TRUE(panel->Setup_Dlg->AutoOff);
    EXPECT_TRUE(panel->Instrument().PowerOn());
    EXPECT_FALSE(closed);
    keyWithDialog(panel->DummyEdit, Qt::Key_P, [](QDialog*) {}); // Ctrl+P: power off
    EXPECT_FALSE(panel->Instrument().PowerOn());
    EXPECT_TRUE(closed);
}

TEST_F(MenuDialogs, CalibrationOkRecomputesAndReplaysCancelAndDefaultsChangeNothing) {
    powerOn();
    panel->Instrument().SetDaempfungL(-10);
    const int before = peakLeft();
    EXPECT_NEAR(before, 32767 * 0.316227766016838, 1.0);
    const std::array<double, 5> factors = panel->Instrument().Generator().DBFaktor;

    // "Standardwerte" and then Cancel, after a typed factor: nothing reaches the generator.
    keyWithDialog(panel->DummyEdit, Qt::Key_C, [&](QDialog* d) {
        setFactor(d, 3, "0,5");
        click(d, "Button1");
        click(d, "CancelBtn");
    });
    EXPECT_EQ(panel->Instrument().Generator().DBFaktor, factors);
    EXPECT_EQ(peakLeft(), before);

    keyWithDialog(panel->DummyEdit, Qt::Key_C, [&](QDialog* d) {
        setFactor(d, 3, "0,5");
        click(d, "OKBtn");
    });
    EXPECT_EQ(panel->Instrument().Generator().DBFaktor[2], 0.5);
    // The other rows went through their 15-digit text.
    EXPECT_NEAR(panel->Instrument().Generator().DBFaktor[0], factors[0], 1e-15);
    EXPECT_NEAR(peakLeft(), 32767 * 0.5, 1.0) << "the playing tone is rendered again";

    // The dialog opens with the generator's factors, in the panel's number format.
    panel->DecimalSeparator = u',';
    QString shown;
    keyWithDialog(panel->DummyEdit, Qt::Key_C, [&](QDialog* d) {
        shown = d->findChild<QTableWidget*>("DbGrid")->item(3, 1)->text();
    });
    EXPECT_EQ(shown, "0,5");
}

class ForumAddress : public PanelTest {
protected:
    void prepare() override {
        WriteTextFile(dir.filePath("Zentavo.ini"), "[Zentavo20]\n" + settings);
    }
    QAction* forum() const { return panel->findChild<QAction*>("InternetForum1"); }
    QByteArray settings;
};

TEST_F(ForumAddress, WithoutAnAddressTheForumEntryIsDisabled) {
    EXPECT_FALSE(forum()->isEnabled());
    panel->close();
    // The keys are in the file for the user to fill in.
    QFile file(dir.filePath("Zentavo.ini"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    for (const char* key : {"ForumAddress=", "WebAddressGerman=", "WebAddress="})
        EXPECT_TRUE(text.contains(key)) << key;
}

class ForumAddressSet : public ForumAddress {
protected:
    void prepare() override {
        settings = "ForumAddress=https://forum.zentavo.example/\n"
                   "WebAddressGerman=https://zentavo.example/de\n"
                   "WebAddress=https://zentavo.example/en\n";
        ForumAddress::prepare();
    }
};

TEST_F(ForumAddressSet, TheForumEntryOpensThePageAndTheAddressesAreKept) {
    TUrlRecorder recorder;
    QDesktopServices::setUrlHandler("https", &recorder, "open");
    ASSERT_TRUE(forum()->isEnabled());
    forum()->trigger();
    EXPECT_EQ(recorder.opened, QList<QUrl>{QUrl("https://forum.zentavo.example/")});
    EXPECT_EQ(TInfoDlg::WebAddress(), "https://zentavo.example/de");
    QDesktopServices::unsetUrlHandler("https");

    panel->close();
    const TZentavoSettings s = ReadSettings(dir.filePath("Zentavo.ini"), 0, ProgramFolder(), u'.');
    EXPECT_EQ(s.ForumAddress, "https://forum.zentavo.example/");
    EXPECT_EQ(s.WebAddressGerman, "https://zentavo.example/de");
    EXPECT_EQ(s.WebAddress, "https://zentavo.example/en");
    TInfoDlg::SetWebAddresses({}, {});
}

class ForumAddressNotAWebPage : public ForumAddress {
protected:
    void prepare() override {
        settings = "ForumAddress=file:///bin/sh\n";
        ForumAddress::prepare();
    }
};

TEST_F(ForumAddressNotAWebPage, IsRefusedAndTheEntryDisabled) {
    TUrlRecorder recorder;
    QDesktopServices::setUrlHandler("file", &recorder, "open");
    EXPECT_FALSE(forum()->isEnabled());
    forum()->trigger(); // a disabled action does nothing
    EXPECT_TRUE(recorder.opened.isEmpty());
    QDesktopServices::unsetUrlHandler("file");
    // The value stays as the user wrote it.
    panel->close();
    EXPECT_EQ(ReadSettings(dir.filePath("Zentavo.ini"), 0, ProgramFolder(), u'.').ForumAddress,
              "file:///bin/sh");
}

} // namespace
