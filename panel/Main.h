#pragma once

#include "engine/FrequenzGenerator.h"
#include "persistence/WriteFailureReporter.h"
#include "sweep/Dlg_Freq.h"
#include "sweep/Dlg_Pegel.h"
#include "widgets/ButtonPictures.h"

#include <QColor>
#include <QWidget>
#include <array>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QToolButton;
class TDisplayPanel;
class TLedLamp;
class TModulatorForm;
class TPushArea;
class TRemoteServer;
class TSpinField;
struct TPresetData;

// The program options; the options dialog edits them, the settings file keeps them.
struct TOptions {
    bool AutoOn = false;
    bool AutoOff = false;
    bool SoftFreq = true;
    bool ShowTitle = true;
};

// The instrument's main window: the front panel with its model of both channels (power,
// frequency, level, attenuator, mute, the three L=R chains), the controls drawn over a
// background picture, start-up and shut-down.
class TZentavo : public QWidget {
    Q_OBJECT

public:
    // Creation step: the translation table and language, the four controllers, the tone
    // generator. The modulator panel is created by the program right after.
    explicit TZentavo(QWidget* parent = nullptr);
    ~TZentavo() override;

    // ---- Model -------------------------------------------------------------------------
    bool PowerOn() const { return fPowerON; }
    void SetPowerOn(bool on);
    int32_t FrequenzL() const { return fFrequenzL; }
    int32_t FrequenzR() const { return fFrequenzR; }
    void SetFrequenzL(int32_t f) { setFrequenz(TChannel::Left, f); }
    void SetFrequenzR(int32_t f) { setFrequenz(TChannel::Right, f); }
    uint16_t PegelL() const { return fPegelL; }
    uint16_t PegelR() const { return fPegelR; }
    void SetPegelL(uint16_t w) { setPegel(TChannel::Left, w); }
    void SetPegelR(uint16_t w) { setPegel(TChannel::Right, w); }
    int32_t DaempfungL() const { return fDaempfungL; }
    int32_t DaempfungR() const { return fDaempfungR; }
    void SetDaempfungL(int32_t d) { setDaempfung(TChannel::Left, d); }
    void SetDaempfungR(int32_t d) { setDaempfung(TChannel::Right, d); }
    bool MuteL() const { return fMuteL; }
    bool MuteR() const { return fMuteR; }
    void SetMuteL(bool m) { setMute(TChannel::Left, m); }
    void SetMuteR(bool m) { setMute(TChannel::Right, m); }
    bool FLR() const { return fFLR; }
    bool PLR() const { return fPLR; }
    bool DLR() const { return fDLR; }
    void SetFLR(bool on);
    void SetPLR(bool on);
    void SetDLR(bool on);
    void ShowFrequenzL() { showFrequenz(TChannel::Left); }
    void ShowFrequenzR() { showFrequenz(TChannel::Right); }

    // Handlers of the controllers' events.
    void FSetupLFreqChange(TFreq_Dlg*) { SetFrequenzL(FSetupL->Frequenz); }
    void FSetupRFreqChange(TFreq_Dlg*) { SetFrequenzR(FSetupR->Frequenz); }
    void FSetupLModeChange(TFreq_Dlg*) { modeChange(TChannel::Left); }
    void FSetupRModeChange(TFreq_Dlg*) { modeChange(TChannel::Right); }
    void PSetupLPegelChange(TPegel_Dlg*) { SetPegelL(static_cast<uint16_t>(PSetupL->Pegel)); }
    void PSetupRPegelChange(TPegel_Dlg*) { SetPegelR(static_cast<uint16_t>(PSetupR->Pegel)); }
    void SetupMuteOnL() { SetMuteL(true); }
    void SetupMuteOnR() { SetMuteR(true); }
    void SetupMuteOffL() { SetMuteL(false); }
    void SetupMuteOffR() { SetMuteR(false); }

    // The tone generator and the controllers, owned by the window.
    std::unique_ptr<TFrequenzGenerator> Generator;
    TFreq_Dlg* FSetupL = nullptr;
    TFreq_Dlg* FUnchainedSetupR = nullptr;
    TFreq_Dlg* FSetupR = nullptr;
    TPegel_Dlg* PSetupL = nullptr;
    TPegel_Dlg* PUnchainedSetupR = nullptr;
    TPegel_Dlg* PSetupR = nullptr;
    bool Rekursion = false;
    bool Changed = false;

    // ---- Controls ----------------------------------------------------------------------
    void RDownShapeMouseDown(TPushArea* area);
    void RDownShapeMouseUp(TPushArea* area);
    void RTimerTimer();
    TPushArea* Area(int tag) const { return areas[static_cast<size_t>(tag)]; }
    uint16_t RepeatCount = 0;
    TPushArea* RepeatShape = nullptr;
    QTimer* RTimer = nullptr;

    // Opens a controller window modally; OK marks the preset as changed.
    void OpenFrequencyController(TFreq_Dlg* controller);
    void OpenLevelController(TPegel_Dlg* controller);
    void DirektEntry(int tag); // Enter in DirektSpinL (1), DirektSpinR (2), PhaseSpin (3)
    void ModulatorBtnClick();
    void DisableLampInput();

    // Keys and wheel, seen before the focused control (they are never consumed, the wheel is).
    void FormKeyDown(int key, Qt::KeyboardModifiers shift);
    void FormMouseWheel(int delta);
    bool previewInput(QObject* watched, QEvent* event);

    // ---- Remote control -----------------------------------------------------------------
    // A command of another program (code, parameter); the result is always 0.
    int32_t RemoteCommand(uint32_t code, int32_t lParam);
    void StartRemoteControl();
    TRemoteServer* RemoteServer = nullptr;

    // ---- Start-up and shut-down ---------------------------------------------------------
    // Show step, run once when the window is first shown.
    void FormShow();
    void DeviceComboChange();
    // Duration of the start-up pause after the title picture; tests shorten it.
    static int TitlePauseMs;

    TModulatorForm* ModulatorForm = nullptr; // set by the program before the window is shown
    TOptions Options;
    QString CurrentPreset;
    QString Bitmapfile;
    QColor TextFarbe = Qt::black;
    QChar DecimalSeparator = '.'; // of the user's locale, fixed at start

    // ---- Appearance ----------------------------------------------------------------------
    void LoadBackground();
    void ApplyTextColour();
    void ChooseBackground();
    void ChooseTextColour();

    // ---- Presets -------------------------------------------------------------------------
    // Applies a preset to the whole state, in the fixed order of the loader.
    void LoadPreset(const QString& fileName);
    void ApplyPreset(const TPresetData& preset);
    TPresetData CollectPreset() const;
    void FillPresetList();
    void FileComboChange();
    void OpenBtnClick();
    void SaveBtnClick();
    QString PresetFolder() const; // the folder of CurrentPreset, ending in "/"

    // Writes "Zentavo.ini" and "CurrentSettings.ini" so the next start resumes here.
    void SaveState();
    void ShowInfo();

    // Dialogs and reports, replaceable so tests can answer them without blocking. The preset
    // dialog gets (save?, start path) and returns the chosen path or an empty one for cancel.
    static std::function<void(const QString& title, const QString& text)> ReportHook;
    std::function<QString(bool save, const QString& start)> PresetDialogHook;
    std::function<QString(const QString& folder)> PictureDialogHook;
    std::function<QColor(const QColor& initial)> ColourDialogHook;
    QString OpenDialogTitle = "Preset laden";
    QString SaveDialogTitle = "Preset speichern";

signals:
    // The close step ran; the program ends.
    void Closed();

public:
    // Named controls (the object names match, for tests and scripts).
    TSpinField* DirektSpinL = nullptr;
    TSpinField* DirektSpinR = nullptr;
    TSpinField* PhaseSpin = nullptr;
    QLineEdit* DummyEdit = nullptr;
    QComboBox* DeviceCombo = nullptr;
    QComboBox* FileCombo = nullptr;
    QLabel* OutputLabel = nullptr;
    TLedLamp* PowerLamp = nullptr;
    TLedLamp* ChangedLED = nullptr;
    QMenu* SetupPopup = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ChannelControls {
        QLabel* FLabel;
        TDisplayPanel* FreqPanel;
        QLabel* FreqDisplay;
        QLabel* HzLabel;
        QLabel* kHzLabel;
        TSpinField* DirektSpin;
        QToolButton* FBtn;
        QToolButton* PBtn;
        QLabel* DBLabel;
        QLabel* ChannelLabel;
        QLabel* PLabel;
        std::array<QLabel*, 6> DbScaleLabels;
        std::array<TLedLamp*, 6> DbLamps;
        TDisplayPanel* LevelPanel;
        QLabel* PegelLabel;
        TLedLamp* MuteLamp;
        QLabel* MuteLabel;
    };

    // Creation
    void FormCreate();
    void InstallInputPreview();
    void CreateControls();
    void CreateChannel(TChannel c);
    void CreateMenu();
    void SetzeSprache();
    void ConnectControllers();
    TPushArea* MakeArea(int tag, const char* name, QRect r, const QString& hint);
    TLedLamp* MakeLamp(const char* name, QRect r, int shape, const QColor& lens);
    QToolButton* MakeButton(const QString& name, QRect r, TButtonPicture picture,
                            const QString& hint);
    void PlaceModulatorBelow(); // left edges aligned, directly below the front panel

    // Model, written once for both channels
    void setFrequenz(TChannel c, int32_t f);
    void setPegel(TChannel c, uint16_t w);
    void setDaempfung(TChannel c, int32_t d);
    void setMute(TChannel c, bool m);
    void showFrequenz(TChannel c);
    void showPegel(TChannel c, uint16_t w);
    void lightAttenuator(TChannel c);
    void modeChange(TChannel c);
    void powerOnLook(bool on);
    void setControllerCaptions();
    ChannelControls& ui(TChannel c) { return c == TChannel::Left ? uiL : uiR; }

    void ChangedTimerTimer();
    void reloadCurrentPreset();
    void releaseOwned();
    void checkProgramFolderWritable();
    static void Report(const QString& title, const QString& text);

    bool fPowerON = false;
    int32_t fFrequenzL = 0, fFrequenzR = 0;
    uint16_t fPegelL = 0, fPegelR = 0;
    int32_t fDaempfungL = 0, fDaempfungR = 0;
    bool fMuteL = false, fMuteR = false;
    bool fFLR = false, fPLR = false, fDLR = false;
    bool shown = false;
    bool closing = false;
    bool suppressAutoOff = false; // the device change switches power off and on again

    ChannelControls uiL{}, uiR{};
    std::array<TPushArea*, 35> areas{};
    std::array<TLedLamp*, 35> areaLamps{}; // the lamp a press lights, by tag
    TLedLamp* FLRLamp = nullptr;
    TLedLamp* PLRLamp = nullptr;
    TLedLamp* DLRLamp = nullptr;
    QList<QLabel*> letteredLabels; // painted in the text colour
    std::array<QWidget*, 4> rules{};
    QWidget* HG = nullptr;
    QTimer* ChangedTimer = nullptr;
    QColor lastChosenColour = Qt::black;
    TWriteFailureReporter writeFailures;
};

// Maps the controller's waveform list onto the tone generator's.
TFGMode GeneratorMode(TFreq_Dlg::TfSignal signal);
