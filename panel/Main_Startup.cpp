// Creation, the show step, the output device and the close step of the front panel.
#include "common/ProgramFolder.h"
#include "panel/Main.h"

#include "common/Scaling.h"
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

#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>
#include <thread>

int TZentavo::TitlePauseMs = 2000;

std::function<void(const QString&, const QString&)> TZentavo::ReportHook;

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

    DeviceCombo->setCurrentIndex(settings.AudioDriver >= 0 &&
                                         settings.AudioDriver < DeviceCombo->count()
                                     ? settings.AudioDriver
                                     : -1);
    DeviceComboChange();

    Options.AutoOn = settings.AutoOn;
    Options.AutoOff = settings.AutoOff;
    Options.ShowTitle = settings.ShowTitle;
    Options.SoftFreq = settings.SoftChange;
    move(settings.LeftPos, settings.TopPos);
    Generator->DBFaktor = settings.DBFaktor;
    Generator->BerechneSignale();
    Generator->SoftFreqChange = Options.SoftFreq;

    ApplyTextColour();
    if (!QFileInfo::exists(Bitmapfile)) Bitmapfile = folder + "Backgrounds/Silver panel.jpg";
    LoadBackground();

    {
        TInfoDlg title;
        if (Options.ShowTitle) {
            title.MachKlein(false);
            title.LoadTitle(folder + "TITEL.BMP");
            title.show();
            title.repaint();
        }
        // The pause holds the thread with no events handled, shown title or not.
        QElapsedTimer pause;
        pause.start();
        while (pause.elapsed() <= TitlePauseMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    FillPresetList();
    FileCombo->setCurrentIndex(PresetIndexOf(QFileInfo(CurrentPreset).path(), CurrentPreset));
    FileComboChange();
    DummyEdit->setFocus();
    ConnectControllers();
    if (ModulatorForm) ModulatorForm->AudioDriver = &Generator->AudioDriver();
    LoadPreset(folder + "CurrentSettings.ini");
    if (Options.AutoOn) SetPowerOn(true);
    Changed = presetChanged;
    StartRemoteControl();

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
    Generator.reset();
}

void TZentavo::Report(const QString& title, const QString& text) {
    if (ReportHook)
        ReportHook(title, text);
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
    s.AutoOn = Options.AutoOn;
    s.AutoOff = Options.AutoOff;
    s.ShowTitle = Options.ShowTitle;
    s.SoftChange = Options.SoftFreq;
    s.LeftPos = pos().x();
    s.TopPos = pos().y();
    s.DBFaktor = Generator->DBFaktor;
    QString error;
    const QString settingsFile = folder + "Zentavo.ini";
    const bool settingsWritten = WriteSettings(settingsFile, s, DecimalSeparator, &error);
    if (writeFailures.ShouldReport(settingsFile, settingsWritten)) Report(windowTitle(), error);
    const QString stateFile = folder + "CurrentSettings.ini";
    const bool stateWritten = WritePresetFile(stateFile, CollectPreset(), &error);
    if (writeFailures.ShouldReport(stateFile, stateWritten)) Report(windowTitle(), error);
}
