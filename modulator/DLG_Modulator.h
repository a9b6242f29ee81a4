#pragma once

#include "modulator/Modulator.h"
#include "persistence/WriteFailureReporter.h"

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTimer;
class TBackground;
class TLedLamp;
class TPushArea;
class TSpinField;

// The modulator's own instrument window: push areas with lamps, the LFO list and four number
// fields, all writing straight into the one modulator it owns. Closing only hides it.
class TModulatorForm : public QWidget {
    Q_OBJECT
public:
    explicit TModulatorForm(QWidget* parent = nullptr);
    ~TModulatorForm() override;

    const std::unique_ptr<TModulator> Modulator;
    TAudioDriver* AudioDriver = nullptr;     // the front panel's device, handed on at each show
    std::optional<uint32_t> StartZeit;       // tick count of the last single play, if any
    std::function<void()> OnBringFrontPanel; // Ctrl+M

    // Copies the modulator's parameters into the controls (not the playback lamps).
    void ControlsAnpassen();
    // Stops the modulator and shows the stopped state, as the Stop area does.
    void Stop();
    // Remote codes 34 to 39 and 45 to 49, carried out as the user would; others are ignored.
    void OnRemote(uint32_t code, int32_t lParam);
    // The front panel's appearance: background picture and lettering colour.
    void SetBackground(const QPixmap& picture);
    void ApplyTextColour(const QColor& colour);

    enum class TPlayDisplay { None, Stopped, Once, Looping };
    TPlayDisplay PlayDisplay() const { return display; }

    // Test seam: the millisecond tick count a single play is timed with.
    std::function<uint32_t()> TickCount;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void SetzeSprache();
    void StartShapeMouseDown(TPushArea* area);
    void ModComboChange();
    void SekundenSpinChange(int tag);
    void ModulatorCalc();
    void ModulatorChange();
    void Timer1Timer();
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void ShowDisplay(TPlayDisplay state);
    bool StartModulator();
    void FocusDummy();
    TSpinField* SpinOf(int tag) const { return spins[tag - 1]; }

    TBackground* HG = nullptr;
    TPushArea* StartShape = nullptr;
    TPushArea* StopShape = nullptr;
    TPushArea* FMShape = nullptr;
    TPushArea* AMShape = nullptr;
    TPushArea* LoopShape = nullptr;
    TPushArea* NoiseShape = nullptr;
    TLedLamp* StartLamp = nullptr;
    TLedLamp* StopLamp = nullptr;
    TLedLamp* LoopLamp = nullptr;
    TLedLamp* FMLamp = nullptr;
    TLedLamp* AMLamp = nullptr;
    TLedLamp* NoiseLamp = nullptr;
    QComboBox* ModCombo = nullptr;
    TSpinField* SekundenSpin = nullptr;
    TSpinField* foSpin = nullptr;
    TSpinField* fuSpin = nullptr;
    TSpinField* AMSpin = nullptr;
    std::array<TSpinField*, 4> spins{};
    QProgressBar* CalcProgress = nullptr;
    QLineEdit* DummyEdit = nullptr;
    QTimer* Timer1 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label14 = nullptr;
    std::vector<QFrame*> bars;      // lettered in the text colour
    std::vector<QLabel*> lettering; // likewise

    TWriteFailureReporter writeFailures;
    TPlayDisplay display = TPlayDisplay::None;
    int shownPercent = 0;
};
