// Creation, the show step, the output device and the close step of the front panel.
#include "common/ProgramFolder.h"
#include "panel/Main.h"

#include "common/Scaling.h"
#include "dialogs/DLG_Setup.h"
#include "dialogs/info_dlg.h"
#include "i18n/Sprachen.h"
#include "i18n/Translator.h"
#include "modulator/DLG_Modulator.h"
#include "persistence/PresetFile.h"
#include "persistence/SettingsFile.h"
#include "remote/RemoteServer.h"
#include "widgets/InstrumentControls.h"
#include "widgets/LedLamp.h"
#include "widgets/PushArea.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QTemporaryFile>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <thread>

TZentavoSeams TZentavo::Seams;

TZentavo::TZentavo(QWidget* parent) : QWidget(parent) {
    FormCreate();
}

TZentavo::~TZentavo() {
    releaseOwned();
}

void TZentavo::FormCreate() {
    ScalingOn = true;
    // The number format read now stays for the whole run.
    DecimalSeparator = SystemNumberFormat().Decimal;
    BuildTranslationTable();
    LanguageIndex = ReadLanguage();

    setWindowTitle("Zentavo 2.0 - Dual-NF-Signalgenerator");
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    CreateControls();
    CreateMenu();
    SetzeSprache();

    Rekursion = false;
    DisableLampInput();
    InstallInputPreview();

    FSetupL = new TFreq_Dlg(this);
    FUnchainedSetupR = FSetupR = new TFreq_Dlg(this);
    PSetupL = new TPegel_Dlg(this);
    PUnchainedSetupR = PSetupR = new TPegel_Dlg(this);
    if (LanguageIndex == 0) {
        FSetupL->setWindowTitle("Frequenzeinstellung LINKS");
        FSetupR->setWindowTitle("Frequenzeinstellung RECHTS");
        PSetupL->setWindowTitle("Pegeleinstellung LINKS");
        PSetupR->setWindowTitle("Pegeleinstellung RECHTS");
    } else if (LanguageIndex == 1) {
        FSetupL->setWindowTitle("Frequency Control LEFT");
        FSetupR->setWindowTitle("Frequency Control RIGHT");
        PSetupL->setWindowTitle("Level Control LEFT");
        PSetupR->setWindowTitle("Level Control RIGHT");
    }

    Generator = std::make_unique<TFrequenzGenerator>();

    ScaleWindow(this, DesignPixelsPerInch);
    // The desktop's sans-serif font is wider than the one the panel was drawn for: the level
    // text gets smaller until "100.0 %" fits its display.
    for (QLabel* level : {uiL.PegelLabel, uiR.PegelLabel}) {
        QFont f = level->font();
        const QString widest = QLocale().toString(100.0, 'f', 1) + " %";
        while (f.pixelSize() > 6 && QFontMetrics(f).horizontalAdvance(widest) > level->width())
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

void TZentavo::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown) return;
    shown = true;
    FormShow();
}

void TZentavo::FormShow() {
    DeviceCombo->clear();
    DeviceCombo->addItems(Generator->AudioDriver().DeviceNames);
    DeviceCombo->setCurrentIndex(0);
    DeviceComboChange();

    const QString folder = ProgramFolder();
    const TZentavoSettings settings =
        ReadSettings(folder + "Zentavo.ini", LanguageIndex, folder, DecimalSeparator);
    CurrentPreset = settings.CurrentPresetFile;
    const bool presetChanged = settings.PresetChanged;
    const int32_t c = settings.Fontcolor;
    TextFarbe = QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    Bitmapfile = settings.Bitmapfile;

    DeviceCombo->setCurrentIndex(StartDeviceEntry(Generator->AudioDriver(),
                                                  QFileInfo::exists(folder + "Zentavo.ini"),
                                                  settings.AudioDriver, settings.AudioDriverName));
    DeviceComboChange();

    Setup_Dlg->AutoOn = settings.AutoOn;
    Setup_Dlg->AutoOff = settings.AutoOff;
    Setup_Dlg->ShowTitle = settings.ShowTitle;
    Setup_Dlg->SoftFreq = settings.SoftChange;
    Setup_Dlg->HighResolution = settings.HighResolution;
    move(settings.LeftPos, settings.TopPos);
    Generator->DBFaktor = settings.DBFaktor;
    Generator->BerechneSignale();
    Generator->SoftFreqChange = Setup_Dlg->SoftFreq;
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
    ConnectControllers();
    if (ModulatorForm) ModulatorForm->AudioDriver = &Generator->AudioDriver();
    LoadPreset(folder + "CurrentSettings.ini");
    if (Setup_Dlg->AutoOn) SetPowerOn(true);
    Changed = presetChanged;
    StartRemoteControl();
    checkProgramFolderWritable();
    // A device that stops by itself (the sound server went away) switches the power off, with
    // the same message as a failed open; power on tries the device again.
    auto* deviceWatch = new QTimer(this);
    connect(deviceWatch, &QTimer::timeout, this, [this] {
        if (closing || !fPowerON || Generator->AudioDriver().CheckDevice()) return;
        suppressAutoOff = true;
        SetPowerOn(false);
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

void TZentavo::ConnectControllers() {
    FSetupL->OnFreqChange = [this](TFreq_Dlg* s) { FSetupLFreqChange(s); };
    FUnchainedSetupR->OnFreqChange = [this](TFreq_Dlg* s) { FSetupRFreqChange(s); };
    FSetupL->OnModeChange = [this](TFreq_Dlg* s) { FSetupLModeChange(s); };
    FUnchainedSetupR->OnModeChange = [this](TFreq_Dlg* s) { FSetupRModeChange(s); };
    FSetupL->OnMuteOn = [this](TFreq_Dlg*) { SetupMuteOnL(); };
    FSetupL->OnMuteOff = [this](TFreq_Dlg*) { SetupMuteOffL(); };
    FUnchainedSetupR->OnMuteOn = [this](TFreq_Dlg*) { SetupMuteOnR(); };
    FUnchainedSetupR->OnMuteOff = [this](TFreq_Dlg*) { SetupMuteOffR(); };
    PSetupL->OnPegelChange = [this](TPegel_Dlg* s) { PSetupLPegelChange(s); };
    PUnchainedSetupR->OnPegelChange = [this](TPegel_Dlg* s) { PSetupRPegelChange(s); };
    PSetupL->OnMuteOn = [this](TPegel_Dlg*) { SetupMuteOnL(); };
    PSetupL->OnMuteOff = [this](TPegel_Dlg*) { SetupMuteOffL(); };
    PUnchainedSetupR->OnMuteOn = [this](TPegel_Dlg*) { SetupMuteOnR(); };
    PUnchainedSetupR->OnMuteOff = [this](TPegel_Dlg*) { SetupMuteOffR(); };
}

void TZentavo::DeviceComboChange() {
    DummyEdit->setFocus();
    const bool power = fPowerON;
    suppressAutoOff = true;
    SetPowerOn(false);
    suppressAutoOff = false;
    const int entry = DeviceCombo->currentIndex();
    Generator->AudioDriver().SetDeviceID(entry - 1);
    SetPowerOn(power);
    OutputLabel->setText(entry < 0 ? QString("---")
                                   : Generator->AudioDriver().FullDeviceNames.value(entry));
}

void TZentavo::ApplyHighResolution() {
    if (Generator) Generator->SetHighResolution(Setup_Dlg->HighResolution);
}

void TZentavo::closeEvent(QCloseEvent* event) {
    if (!closing) {
        closing = true;
        SaveState();
        releaseOwned();
        emit Closed();
    }
    event->accept();
}

void TZentavo::releaseOwned() {
    RTimer->stop();
    if (RemoteServer) RemoteServer->Close();
    delete FSetupL;
    delete FUnchainedSetupR;
    delete PSetupL;
    delete PUnchainedSetupR;
    FSetupL = FSetupR = FUnchainedSetupR = nullptr;
    PSetupL = PSetupR = PUnchainedSetupR = nullptr;
    // The modulator panel borrowed the generator's device.
    if (ModulatorForm) {
        ModulatorForm->AudioDriver = nullptr;
        ModulatorForm->Modulator->AudioDriver = nullptr;
    }
    Generator.reset();
}

void TZentavo::Report(const QString& title, const QString& text) {
    if (Seams.Report)
        Seams.Report(title, text);
    else
        QMessageBox::warning(nullptr, title, text);
}

void TZentavo::SaveState() {
    const QString folder = ProgramFolder();
    TZentavoSettings s;
    s.CurrentPresetFile = CurrentPreset;
    s.PresetChanged = Changed;
    s.Fontcolor = TextFarbe.red() | (TextFarbe.green() << 8) | (TextFarbe.blue() << 16);
    s.Bitmapfile = Bitmapfile;
    s.AudioDriver = DeviceCombo->currentIndex();
    s.AudioDriverName = Generator->AudioDriver().FullDeviceNames.value(s.AudioDriver);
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
    s.DBFaktor = Generator->DBFaktor;
    s.Scpi = ScpiSettings;
    QString error;
    const QString settingsFile = folder + "Zentavo.ini";
    const bool settingsWritten = WriteSettings(settingsFile, s, DecimalSeparator, &error);
    if (writeFailures.ShouldReport(settingsFile, settingsWritten)) Report(windowTitle(), error);
    const QString stateFile = folder + "CurrentSettings.ini";
    const bool stateWritten = WritePresetFile(stateFile, CollectPreset(), &error);
    if (writeFailures.ShouldReport(stateFile, stateWritten)) Report(windowTitle(), error);
}

// The state files are written beside the program. A folder that takes no file (an installation
// the user may not write to) is told once now, without holding the start, and the close step
// then neither reports it again nor waits for an answer, so a signal still ends the program.
void TZentavo::checkProgramFolderWritable() {
    const QString folder = ProgramFolder();
    // Root may write where the permissions say otherwise, so only a real file tells.
    QTemporaryFile probe(folder + "XXXXXX.tmp");
    if (probe.open()) return;
    const QString text =
        (LanguageIndex == 0
             ? QString("Der Programmordner %1 ist nicht beschreibbar. Zentavo läuft, kann aber die "
                       "Einstellungen und den letzten Zustand beim Beenden nicht speichern.")
             : QString("The program folder %1 is not writable. Zentavo runs, but cannot keep its "
                       "settings and the last state when it closes."))
            .arg(QDir::toNativeSeparators(folder));
    std::fprintf(stderr, "ZentavoGen: %s\n", text.toLocal8Bit().constData());
    writeFailures.ShouldReport(folder + "Zentavo.ini", false);
    writeFailures.ShouldReport(folder + "CurrentSettings.ini", false);
    if (Seams.Report) {
        Seams.Report(windowTitle(), text);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}
