#pragma once

#include "instrument/Instrument.h"
#include "persistence/SettingsFile.h"
#include "persistence/WriteFailureReporter.h"
#include "sweep/Dlg_Freq.h"
#include "sweep/Dlg_Pegel.h"
#include "widgets/ButtonPictures.h"

#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QToolButton;
class TCalib_Dlg;
class TDisplayPanel;
class TLedLamp;
class TModulatorForm;
class TPushArea;
class TRemoteServer;
class TSetup_Dlg;
class TSpinField;
struct TPresetData;
struct TZentavoSettings;

// What the front panel asks the user, replaceable as one set so that tests answer without a
// modal window. An unset member means the real dialog. What it tells them goes to the report.
struct TZentavoSeams {
    std::function<bool(const QString& title, const QString& question)> Confirm;
    // (save?, start path) -> the chosen path, or an empty one for cancel.
    std::function<QString(bool save, const QString& start)> PresetDialog;
    std::function<QString(const QString& folder)> PictureDialog;
    std::function<QColor(const QColor& initial)> ColourDialog;
    int TitlePauseMs = 2000; // the start-up pause after the title picture
    // The remote-control socket: a name in the runtime folder, or an absolute path.
    QString RemoteName = "TZentavo";
};

// The instrument's main window: the front panel, a view of the instrument model and the
// controller that hands it the user's input; the controls drawn over a background picture,
// start-up and shut-down.
class TZentavo : public QWidget {
    Q_OBJECT

public:
    // Creation step: the translation table and language, the four controllers, the tone
    // generator. The modulator panel is created by the program right after.
    explicit TZentavo(QWidget* parent = nullptr);
    ~TZentavo() override;

    static TZentavoSeams Seams;

    // The instrument the panel shows and works; it lives as long as the panel.
    TInstrument& Instrument() { return *instrument; }
    const TInstrument& Instrument() const { return *instrument; }

    // The controllers' settings windows, owned by the window. The right channel's window is the
    // left one while its chain is on.
    TFreq_Dlg* FSetupL = nullptr;
    TFreq_Dlg* FUnchainedSetupR = nullptr;
    TPegel_Dlg* PSetupL = nullptr;
    TPegel_Dlg* PUnchainedSetupR = nullptr;
    TFreq_Dlg* FSetupR() const;
    TPegel_Dlg* PSetupR() const;

    // Set by the program before the window is shown.
    // Watched: in tests the modulator panel may go before the front panel.
    QPointer<TModulatorForm> ModulatorForm;
    // Created by the program after the modulator panel; the options dialog's fields are the
    // program options.
    TSetup_Dlg* Setup_Dlg = nullptr;
    TCalib_Dlg* Calib_Dlg = nullptr;

    // A command of another program (code, parameter); the result is always 0.
    int32_t RemoteCommand(uint32_t code, int32_t lParam);
    // Applies a preset file to the whole state, in the fixed order of the loader.
    void LoadPreset(const QString& fileName);
    // The close for a signal: the state files are written, a failure goes to stderr, no box
    // waits for an answer. During a close it ends the box that holds it.
    void CloseOnSignal();
    // What a second start tells the user, in the language of that index.
    static QString AlreadyRunningText(uint8_t language);
    // Saves the state as a confirmed save dialog does: the file becomes the current preset and
    // the list is read again. False when the file could not be written (the reason in `error`).
    bool StorePreset(const QString& file, QString* error = nullptr);
    QString PresetFolder() const; // the folder of CurrentPreset, ending in "/"

    // The SCPI listener's keys of the settings file, kept for the next start.
    TScpiSettings ScpiSettings;

    // What the state files keep of the window besides the instrument.
    QString CurrentPreset;
    QString Bitmapfile;
    QColor TextFarbe = Qt::black;
    QChar DecimalSeparator = '.'; // of the user's locale, fixed at start
    QString OpenDialogTitle = "Preset laden";
    QString SaveDialogTitle = "Preset speichern";
    // Writes "Zentavo.ini" and "CurrentSettings.ini" so the next start resumes here; one box
    // names the files that failed.
    void SaveState();
    // The instrument's state with the modulator panel's, and back in the loader's order.
    void ApplyPreset(const TPresetData& preset);
    TPresetData CollectPreset() const;
    // The preset list read again from the current preset's folder.
    void FillPresetList();
    // Hands the high-resolution option to the tone generator, at start and after the options
    // dialog's OK: a tone that plays is re-rendered once.
    void ApplyHighResolution();
    const TRemoteServer* RemoteControl() const { return RemoteServer; }

signals:
    // The show step is done: the state is restored and remote control runs.
    void Started();
    // The close step ran; the program ends.
    void Closed();

protected:
    void setVisible(bool visible) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Push areas and the clicks that open the controllers.
    TPushArea* Area(int tag) const { return areas[static_cast<size_t>(tag)]; }
    void OpenFrequencyController(TFreq_Dlg* controller);
    void OpenLevelController(TPegel_Dlg* controller);
    void DirektEntry(int tag); // Enter in DirektSpinL (1), DirektSpinR (2), PhaseSpin (3)
    void ModulatorBtnClick();
    void DisableLampInput();

    // Keys and wheel, seen before the focused control (keys are never consumed, the wheel is).
    bool previewInput(QObject* watched, QEvent* event);

    // Start-up and shut-down: the show step runs once, when the window is first shown.
    void FormShow();
    void DeviceComboChange();
    void StartRemoteControl();
    TZentavoSettings CollectSettings() const;
    void ShowInfo();
    // The menu's options and calibration dialogs.
    void Einstellungen2Click();
    void Abschwcherkalibrieren1Click();

    // Appearance.
    void LoadBackground();
    void ApplyTextColour();
    void ChooseBackground();
    void ChooseTextColour();

    // Presets.
    void FileComboChange();
    void OpenBtnClick();
    void SaveBtnClick();

    TRemoteServer* RemoteServer = nullptr;
    QString ForumAddress; // from the settings file; empty: the forum entry is disabled
    QString WebAddressGerman, WebAddress; // the about box's pages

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
    TPushArea* MakeArea(int tag, const char* name, QRect r); // its hint from the tag's row
    TLedLamp* MakeLamp(const char* name, QRect r, int shape, const QColor& lens);
    QToolButton* MakeButton(const QString& name, QRect r, TButtonPicture picture,
                            const QString& hint);
    void PlaceModulatorBelow(); // left edges aligned, directly below the front panel

    // The view of the instrument: displays, lamps and captions follow its signals.
    void ConnectInstrument();
    void showFrequenz(TChannel c);
    void showPegel(TChannel c);
    void lightAttenuator(TChannel c);
    void showMute(TChannel c);
    void showChains();
    void showPower(bool on);
    void powerOnLook(bool on);
    void setControllerCaptions();
    ChannelControls& ui(TChannel c) { return c == TChannel::Left ? uiL : uiR; }

    void ChangedTimerTimer();
    void reloadCurrentPreset();
    QString askPresetFile(bool save, const QString& start);
    bool confirmOverwrite(const QString& path);
    void releaseOwned();
    void tellUser(const QString& text);
    void tellWriteFailures(const QStringList& untold, bool waitForAnswer);
    QStringList writeStateFiles(bool withState = true);
    void saveSettingsNow();
    // Another start asked for the front panel.
    void bringForward();

    std::unique_ptr<TInstrument> instrument;
    bool shown = false;
    bool closing = false;
    bool started = false;         // the show step is done: a device change is the user's
    bool suppressAutoOff = false; // the device change switches power off and on again
    bool secondInstance = false;  // another one was running: this one ends touching no file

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
    QObject* inputPreview = nullptr; // the application-wide key and wheel filter

    friend class TInputPreview;
};

// The device list's entry selected at start: the stored one, the one that carries the stored
// device name when the stored position names another device now, or on a first run (no settings
// file) the platform's default output.
int StartDeviceEntry(const TAudioDriver& driver, bool settingsFileExists, int stored,
                     const QString& storedName);

// The preset dialogs' settings: title, filter, mode, the ".pst" suffix and the overwrite question.
void ConfigurePresetDialog(QFileDialog& dialog, bool save, const QString& title,
                           const QString& start);

// Lets the file dialog's detail columns (name, size, type, date) take the width of their texts.
void FitFileDialogColumns(QFileDialog& dialog);
