// Creation, the show step, the output device and the close step of the front panel.
#include "common/DataFolder.h"
#include "common/ProgramFolder.h"
#include "panel/Main.h"

#include "common/Report.h"
#include "dialogs/DLG_Setup.h"
#include "dialogs/info_dlg.h"
#include "i18n/Sprachen.h"
#include "i18n/Translator.h"
#include "modulator/DLG_Modulator.h"
#include "persistence/IniFile.h"
#include "persistence/PresetFile.h"
#include "persistence/SettingsFile.h"
#include "persistence/UserFolder.h"
#include "remote/RemoteServer.h"
#include "widgets/InstrumentControls.h"
#include "widgets/LedLamp.h"
#include "widgets/PushArea.h"
#include "widgets/Scaling.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryFile>
#include <QTimer>
#include <QToolButton>
#include <thread>

TZentavoSeams TZentavo::Seams;

TZentavo::TZentavo(QWidget* parent) : QWidget(parent) {
    FormCreate();
}

TZentavo::~TZentavo() {
    // The children still get events while the window goes; by then it is no front panel.
    qApp->removeEventFilter(inputPreview);
    delete inputPreview;
    releaseOwned();
}

void TZentavo::FormCreate() {
    ScalingOn = true;
    // The number format read now stays for the whole run.
    DecimalSeparator = SystemNumberFormat().Decimal;
    BuildTranslationTable();
    LanguageIndex = ReadLanguage();
    SeedDataFolder(LanguageIndex);
    ApplyToolkitLanguage();

    setWindowTitle("Zentavo 2.0 - Dual-NF-Signalgenerator");
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    CreateControls();
    CreateMenu();
    SetzeSprache();

    DisableLampInput();
    InstallInputPreview();

    FSetupL = new TFreq_Dlg(this);
    FUnchainedSetupR = new TFreq_Dlg(this);
    PSetupL = new TPegel_Dlg(this);
    PUnchainedSetupR = new TPegel_Dlg(this);
    if (LanguageIndex == 0) {
        FSetupL->setWindowTitle("Frequenzeinstellung LINKS");
        FUnchainedSetupR->setWindowTitle("Frequenzeinstellung RECHTS");
        PSetupL->setWindowTitle("Pegeleinstellung LINKS");
        PUnchainedSetupR->setWindowTitle("Pegeleinstellung RECHTS");
    } else if (LanguageIndex == 1) {
        FSetupL->setWindowTitle("Frequency Control LEFT");
        FUnchainedSetupR->setWindowTitle("Frequency Control RIGHT");
        PSetupL->setWindowTitle("Level Control LEFT");
        PUnchainedSetupR->setWindowTitle("Level Control RIGHT");
    }

    instrument = std::make_unique<TInstrument>(
        std::make_unique<TFrequenzGenerator>(WaveOut(), Translate("Kein")), *FSetupL,
        *FUnchainedSetupR, *PSetupL, *PUnchainedSetupR);
    ConnectInstrument();

    ScaleWindow(this, DesignPixelsPerInch);
    // The desktop's sans-serif font is wider than the one the panel was drawn for: the level
    // text gets smaller until "100.0 %" fits its display with a pixel clear of the frame.
    for (QLabel* level : {uiL.PegelLabel, uiR.PegelLabel}) {
        const auto* display = static_cast<QFrame*>(level->parentWidget());
        const int frame = display->frameWidth();
        const int left = std::max(0, frame + 1 - level->x());
        const int right = std::max(0, level->geometry().right() - (display->width() - frame - 2));
        level->setContentsMargins(left, 0, right, 0);
        QFont f = level->font();
        const QString widest = QLocale().toString(100.0, 'f', 1) + " %";
        while (f.pixelSize() > 6 &&
               QFontMetrics(f).horizontalAdvance(widest) > level->contentsRect().width())
            f.setPixelSize(f.pixelSize() - 1);
        level->setFont(f);
    }
    for (const char* name :
         {"SaveBtn", "OpenBtn", "ModulatorBtn", "FLBtn", "FRBtn", "PLBtn", "PRBtn"}) {
        auto* button = findChild<QToolButton*>(name);
        QImage picture = button->icon().pixmap(button->iconSize()).toImage();
        ScaleBitmap(picture);
        button->setIcon(QPixmap::fromImage(picture));
        button->setIconSize(picture.size());
    }
}

// The show step runs before the window system has a window for the panel: a position given
// then is the frame's, the same kind as the one the close step stores.
void TZentavo::setVisible(bool visible) {
    if (visible && !shown) {
        shown = true;
        FormShow();
    }
    QWidget::setVisible(visible);
}

void TZentavo::FormShow() {
    DeviceCombo->clear();
    TFrequenzGenerator& g = instrument->Generator();
    DeviceCombo->addItems(g.AudioDriver().DeviceNames);
    DeviceCombo->setCurrentIndex(0);
    DeviceComboChange();

    const QString folder = ProgramFolder();
    const QString written = DataFolder();
    // A state file that cannot be read is kept, not replaced by the defaults at the close.
    QStringList notices;
    for (const QString name : {"Zentavo.ini", "CurrentSettings.ini"}) {
        const QString aside = SetAsideUnreadable(written + name);
        if (aside.isEmpty()) continue;
        notices << (LanguageIndex == 0
                        ? QString("Die Datei %1 konnte nicht gelesen werden und bleibt als %2 "
                                  "erhalten. Zentavo beginnt mit den Standardwerten und legt beim "
                                  "Beenden eine neue an.")
                        : QString("The file %1 could not be read and is kept as %2. Zentavo "
                                  "starts with the defaults and writes a new one when it closes."))
                       .arg(QDir::toNativeSeparators(written + name), QFileInfo(aside).fileName());
    }
    // A user's folder that cannot be made or written (a read-only home) keeps nothing: told now,
    // and the close then does not hold on the same failure.
    if (!TakesAFile(written)) {
        notices << (LanguageIndex == 0
                        ? QString(
                              "Der Ordner %1 lässt sich nicht anlegen oder beschreiben. Zentavo "
                              "läuft, kann aber die Einstellungen, den letzten Zustand und "
                              "Presets nicht speichern.")
                        : QString("The folder %1 cannot be created or written. Zentavo runs, but "
                                  "cannot keep its settings, the last state or presets."))
                       .arg(QDir::toNativeSeparators(written));
        for (const char* name : {"Zentavo.ini", "CurrentSettings.ini"})
            writeFailures.ShouldReport(written + name, false);
    }
    const TZentavoSettings settings =
        ReadSettings(written + "Zentavo.ini", LanguageIndex, folder, DecimalSeparator);
    CurrentPreset = InPresetsFolder(settings.CurrentPresetFile);
    const bool presetChanged = settings.PresetChanged;
    const int32_t c = settings.Fontcolor;
    TextFarbe = QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    Bitmapfile = settings.Bitmapfile;

    DeviceCombo->setCurrentIndex(StartDeviceEntry(g.AudioDriver(),
                                                  QFileInfo::exists(written + "Zentavo.ini"),
                                                  settings.AudioDriver, settings.AudioDriverName));
    DeviceComboChange();

    Setup_Dlg->AutoOn = settings.AutoOn;
    Setup_Dlg->AutoOff = settings.AutoOff;
    Setup_Dlg->ShowTitle = settings.ShowTitle;
    Setup_Dlg->SoftFreq = settings.SoftChange;
    Setup_Dlg->HighResolution = settings.HighResolution;
    move(settings.LeftPos, settings.TopPos);
    KeepOnScreen(this);
    g.DBFaktor = settings.DBFaktor;
    g.BerechneSignale();
    g.SoftFreqChange = Setup_Dlg->SoftFreq;
    ApplyHighResolution();
    ForumAddress = settings.ForumAddress;
    WebAddressGerman = settings.WebAddressGerman;
    WebAddress = settings.WebAddress;
    ScpiSettings = settings.Scpi;
    findChild<QAction*>("InternetForum1")->setEnabled(IsWebAddress(ForumAddress));
    TInfoDlg::SetWebAddresses(WebAddressGerman, WebAddress);

    ApplyTextColour();
    if (!QFileInfo::exists(Bitmapfile)) Bitmapfile = folder + "Backgrounds/Silver panel.jpg";
    LoadBackground();

    {
        TInfoDlg title;
        if (Setup_Dlg->ShowTitle) {
            title.MachKlein(false);
            title.LoadTitle(folder + "TITEL.BMP");
            title.show();
            title.repaint();
        }
        // The pause holds the thread with no events handled, shown title or not.
        QElapsedTimer pause;
        pause.start();
        while (pause.elapsed() <= Seams.TitlePauseMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    FillPresetList();
    FileCombo->setCurrentIndex(PresetIndexOf(QFileInfo(CurrentPreset).path(), CurrentPreset));
    FileComboChange();
    DummyEdit->setFocus();
    instrument->ConnectControllers();
    if (ModulatorForm) ModulatorForm->AudioDriver = &g.AudioDriver();
    LoadPreset(written + "CurrentSettings.ini");
    if (Setup_Dlg->AutoOn) instrument->SetPowerOn(true);
    instrument->Changed = presetChanged;
    StartRemoteControl();
    if (!notices.isEmpty()) tellUser(notices.join("\n\n"));
    started = true;
    // A device that stops by itself (the sound server went away) switches the power off, with
    // the same message as a failed open; power on tries the device again.
    auto* deviceWatch = new QTimer(this);
    connect(deviceWatch, &QTimer::timeout, this, [this] {
        if (closing || !instrument->PowerOn() ||
            instrument->Generator().AudioDriver().CheckDevice())
            return;
        suppressAutoOff = true;
        instrument->SetPowerOn(false);
        suppressAutoOff = false;
    });
    deviceWatch->start(200);
    emit Started();
}

int StartDeviceEntry(const TAudioDriver& driver, bool settingsFileExists, int stored,
                     const QString& storedName) {
    const QStringList& names = driver.FullDeviceNames;
    // A first run plays on the platform's default output rather than on "no output".
    if (!settingsFileExists) return driver.DefaultDeviceID >= 0 ? driver.DefaultDeviceID + 1 : 0;
    const int entry = stored >= 0 && stored < names.size() ? stored : -1;
    // Devices come and go (a USB sound card), so a stored position may name another device now:
    // the one entry that still carries the stored name is taken instead.
    if (entry >= 1 && !storedName.isEmpty() && names[entry] != storedName &&
        names.count(storedName) == 1)
        return static_cast<int>(names.indexOf(storedName));
    return entry;
}

void TZentavo::DeviceComboChange() {
    DummyEdit->setFocus();
    // The power goes off and on again: no reason to end the program.
    const int entry = DeviceCombo->currentIndex();
    suppressAutoOff = true;
    instrument->SetDevice(entry - 1);
    suppressAutoOff = false;
    OutputLabel->setText(entry < 0
                             ? QString("---")
                             : instrument->Generator().AudioDriver().FullDeviceNames.value(entry));
    if (started) saveSettingsNow();
}

void TZentavo::ApplyHighResolution() {
    if (instrument->HasGenerator())
        instrument->Generator().SetHighResolution(Setup_Dlg->HighResolution);
}

void TZentavo::closeEvent(QCloseEvent* event) {
    if (!closing) {
        closing = true;
        if (!secondInstance) {
            // After a signal (a closed terminal, a logout) the report goes to stderr only.
            tellWriteFailures(writeStateFiles(), true);
        }
        releaseOwned();
        emit Closed();
    }
    event->accept();
}

void TZentavo::CloseOnSignal() {
    // Nobody is there to answer a box.
    ReportOnStderrOnly();
    // A box of the close step holds a nested event loop: leaving every loop lets the close end.
    if (closing)
        QCoreApplication::exit(0);
    else
        close();
}

void TZentavo::releaseOwned() {
    instrument->StopRepeat();
    if (RemoteServer) RemoteServer->Close();
    delete FSetupL;
    delete FUnchainedSetupR;
    delete PSetupL;
    delete PUnchainedSetupR;
    FSetupL = FUnchainedSetupR = nullptr;
    PSetupL = PUnchainedSetupR = nullptr;
    // The modulator panel borrowed the generator's device.
    if (ModulatorForm) {
        ModulatorForm->AudioDriver = nullptr;
        ModulatorForm->Modulator->AudioDriver = nullptr;
    }
    instrument->ReleaseGenerator();
}

TZentavoSettings TZentavo::CollectSettings() const {
    TZentavoSettings s;
    s.CurrentPresetFile = CurrentPreset;
    s.PresetChanged = instrument->Changed;
    s.Fontcolor = TextFarbe.red() | (TextFarbe.green() << 8) | (TextFarbe.blue() << 16);
    s.Bitmapfile = Bitmapfile;
    s.AudioDriver = DeviceCombo->currentIndex();
    s.AudioDriverName = instrument->Generator().AudioDriver().FullDeviceNames.value(s.AudioDriver);
    s.AutoOn = Setup_Dlg->AutoOn;
    s.AutoOff = Setup_Dlg->AutoOff;
    s.ShowTitle = Setup_Dlg->ShowTitle;
    s.SoftChange = Setup_Dlg->SoftFreq;
    s.HighResolution = Setup_Dlg->HighResolution;
    s.LeftPos = pos().x();
    s.TopPos = pos().y();
    s.ForumAddress = ForumAddress;
    s.WebAddressGerman = WebAddressGerman;
    s.WebAddress = WebAddress;
    s.DBFaktor = instrument->Generator().DBFaktor;
    s.Scpi = ScpiSettings;
    return s;
}

// The failures the user has not been told of yet.
QStringList TZentavo::writeStateFiles(bool withState) {
    const QString folder = DataFolder();
    QStringList untold;
    auto note = [&](const QString& file, bool written, const QString& error) {
        if (writeFailures.ShouldReport(file, written)) untold << error;
    };
    QString error;
    const QString settingsFile = folder + "Zentavo.ini";
    note(settingsFile, WriteSettings(settingsFile, CollectSettings(), DecimalSeparator, &error),
         error);
    if (!withState) return untold;
    const QString stateFile = folder + "CurrentSettings.ini";
    note(stateFile, WritePresetFile(stateFile, CollectPreset(), &error), error);
    return untold;
}

void TZentavo::SaveState() {
    tellWriteFailures(writeStateFiles(), true);
}

// The choices of the options and calibration dialogs and of the device list are kept at once,
// so that a crash or a lost display later cannot take them along. A failure's box is not waited
// for: a device chosen by a remote command is answered at once.
void TZentavo::saveSettingsNow() {
    tellWriteFailures(writeStateFiles(false), false);
}

// Told without holding the start: stderr and a box that does not wait for its answer, shown
// once the panel is on the screen (told during the show step, it would be stacked under it).
void TZentavo::tellUser(const QString& text) {
    Report({.title = windowTitle(),
            .text = text,
            .owner = this,
            .source = "ZentavoGen",
            .later = true});
}

// On stderr, and in a box; the user's own save or close waits for its answer.
void TZentavo::tellWriteFailures(const QStringList& untold, bool waitForAnswer) {
    if (untold.isEmpty()) return;
    if (!waitForAnswer) return tellUser(untold.join("\n\n"));
    Report({.title = windowTitle(),
            .text = untold.join("\n\n"),
            .wait = TNotice::TWait::Answer,
            .source = "ZentavoGen"});
}
