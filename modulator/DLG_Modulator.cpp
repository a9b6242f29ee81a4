/*
 * Runs a small fixed-size window that edits, starts and stops one modulator. Mouse presses, panel
 * keys caught by the event filter and remote codes for the push areas all meet in
 * StartShapeMouseDown, so they obey the same rules; the list and the number fields write through
 * the modulator's setters. The modulator reports back through onCalc, which drives the progress
 * bar, and OnChange, which returns the display to stopped. The playback lamps also hold state:
 * Start and Loop act only while StopLamp is lit, so changes of state go through ShowDisplay. A
 * timer ends the display of a single play.
 */
#include "modulator/DLG_Modulator.h"
#include "common/ProgramFolder.h"
#include "widgets/PictureFile.h"

#include "common/Report.h"
#include "i18n/HtmlHelp.h"
#include "i18n/Sprachen.h"
#include "widgets/InstrumentControls.h"
#include "widgets/LedLamp.h"
#include "widgets/PushArea.h"
#include "widgets/Scaling.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QTimer>
#include <chrono>

namespace {
constexpr int DesignWidth = 570;
constexpr int DesignHeight = 137;

// Cut to 32 bits, the count wraps after about 49.7 days, so only unsigned differences between two
// readings mean anything. The steady clock keeps them right when the system time is changed.
uint32_t SystemTickCount() {
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Brushed silver, for when no background picture can be read.
QPixmap SilverPanel() {
    QImage img(DesignWidth, DesignHeight, QImage::Format_RGB32);
    // A fixed seed gives the same grain each time the panel is drawn.
    QRandomGenerator rng(570137);
    for (int y = 0; y < img.height(); ++y) {
        // One brightness per row, 188 to 196, makes the horizontal brush strokes; the pixels then
        // vary around it by at most 2.
        const int row = 192 + int(rng.bounded(9)) - 4;
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int v = std::clamp(row + int(rng.bounded(5)) - 2, 0, 255);
            line[x] = qRgb(v, v, v + 2 > 255 ? 255 : v + 2);
        }
    }
    return QPixmap::fromImage(img);
}

// Sized in pixels, not points, because the controls are laid out at fixed pixel positions.
QFont LetterFont(int pixels, bool bold = false) {
    QFont f;
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}
} // namespace

TModulatorForm::TModulatorForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
      Modulator(std::make_unique<TModulator>()), TickCount(SystemTickCount) {
    setObjectName("ModulatorForm");
    setWindowTitle("Zentavo 2.0 - Modulator");
    setAttribute(Qt::WA_QuitOnClose, false); // a companion of the front panel
    CreateControls();
    // Needs the finished controls, since it overwrites the texts they were created with.
    SetzeSprache();

    Modulator->onCalc = [this](TModulator*) { ModulatorCalc(); };
    Modulator->OnChange = [this](TModulator*) { ModulatorChange(); };

    const QPixmap picture =
        QPixmap::fromImage(ReadPicture(ProgramFolder() + "Backgrounds/Silver panel.jpg"));
    SetBackground(picture.isNull() ? SilverPanel() : picture);
    ApplyTextColour(Qt::black);

    setFixedSize(DesignWidth, DesignHeight);
    ScaleWindow(this, 96);

    // A key press goes first to the widget with the focus, so the filter has to sit on every
    // descendant as well as on the form. A widget created after this loop would not be covered.
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    Timer1->start();
}

TModulatorForm::~TModulatorForm() {
    // The callbacks capture this window. They are detached before Stop so that nothing it triggers
    // can reach the lamps during destruction.
    Modulator->onCalc = nullptr;
    Modulator->OnChange = nullptr;
    Modulator->Stop();
}

void TModulatorForm::CreateControls() {
    HG = new TBackground(this);
    HG->setObjectName("HG");
    HG->setGeometry(0, 0, DesignWidth, DesignHeight);

    // Each label made here also joins the lettering list, which is how ApplyTextColour finds it
    // later.
    const auto label = [this](const char* name, const QString& text, int x, int y, int w, int h,
                              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter,
                              bool caption = false) {
        QLabel* l = MakeLabel(this, text, x, y, w, h, align);
        l->setObjectName(name);
        l->setFont(LetterFont(caption ? 12 : 11, caption));
        lettering.push_back(l);
        return l;
    };
    const auto bar = [this](const char* name, int x, int y, int w, int h) {
        auto* f = new QFrame(this);
        f->setObjectName(name);
        f->setGeometry(x, y, w, h);
        // The bar is nothing but its filled background, so the palette's window colour is the
        // colour of the line.
        f->setAutoFillBackground(true);
        bars.push_back(f);
    };
    // All areas share one mouse handler; the tag alone selects the action in StartShapeMouseDown.
    const auto area = [this](const char* name, int tag, int x, int y, int w, int h,
                             const QString& hint) {
        auto* a = new TPushArea(this, tag);
        a->setObjectName(name);
        a->setGeometry(x, y, w, h);
        a->setToolTip(hint);
        a->OnMouseDown = [this](TPushArea* pressed) { StartShapeMouseDown(pressed); };
        return a;
    };
    const auto lamp = [this](const char* name, TLedLamp::Shape shape, QColor colour, int x, int y,
                             int size) {
        auto* l = new TLedLamp(this, shape, colour);
        l->setObjectName(name);
        l->setGeometry(x, y, size, size);
        // The lamps lie inside the push areas: StartLamp covers 423 to 445 across, within
        // StartShape's 410 to 458. A press there is meant for the area.
        l->SetInputEnabled(false);
        return l;
    };
    const QColor green(0x20, 0xE0, 0x20), red(0xF0, 0x20, 0x10), yellow(0xFF, 0xD8, 0x00);

    // LFO group.
    label("Label1", "LFO", 12, 4, 120, 18, Qt::AlignLeft | Qt::AlignVCenter, true);
    bar("Shape1", 12, 22, 160, 2);
    Label14 = label("Label14", "LFO Modus", 12, 30, 160, 16);
    ModCombo = new QComboBox(this);
    ModCombo->setObjectName("ModCombo");
    ModCombo->setGeometry(12, 47, 160, 22);
    ModCombo->setFont(LetterFont(12));
    // The position in this list is the mode number: ModComboChange casts the index to TLFOMode.
    // The English list in SetzeSprache must keep the same order.
    ModCombo->addItems({"Rampe aufwärts", "Rampe abwärts", "Dreieck", "Rechteck", "Sinus"});
    ModCombo->setToolTip("LFO Modus wählen");
    ModCombo->setStyleSheet("QComboBox { background: black; color: #00FF00; border: 1px solid "
                            "#404040; padding-left: 4px; }"
                            "QComboBox QAbstractItemView { background: black; color: #00FF00; "
                            "selection-background-color: #205020; }");
    label("Label5", "T=100 ms *", 12, 86, 84, 18);
    // The period counts steps of 100 ms, so 25 means 2500 ms; Timer1Timer multiplies by the same
    // 100.
    SekundenSpin = new TSpinField(this, 1, 6000, 10, 4);
    SekundenSpin->setObjectName("SekundenSpin");
    SekundenSpin->setGeometry(100, 84, 72, 22);
    SekundenSpin->setToolTip("LFO Periodendauer");

    // Modulation group: switches on the left, limits on the right.
    label("Label2", "Modulation", 192, 4, 200, 18, Qt::AlignLeft | Qt::AlignVCenter, true);
    bar("Shape2", 192, 22, 200, 2);
    FMShape = area("FMShape", 3, 190, 30, 66, 22, "Frequenzmodulation Ein/Aus");
    AMShape = area("AMShape", 4, 190, 60, 66, 22, "Amplitudenmodulation Ein/Aus");
    NoiseShape = area("NoiseShape", 6, 190, 90, 66, 22, "Rauschen");
    FMLamp = lamp("FMLamp", TLedLamp::Shape::Circle, yellow, 194, 34, 14);
    AMLamp = lamp("AMLamp", TLedLamp::Shape::Circle, yellow, 194, 64, 14);
    NoiseLamp = lamp("NoiseLamp", TLedLamp::Shape::Circle, yellow, 194, 94, 14);
    label("FMLabel", "FM", 214, 32, 40, 18);
    label("PresetLabel", "AM", 214, 62, 40, 18);
    label("NoiseLabel", "Noise", 214, 92, 40, 18);

    label("Label6", "max", 262, 34, 32, 18, Qt::AlignRight | Qt::AlignVCenter);
    foSpin = new TSpinField(this, 1, 20000, 100, 5);
    foSpin->setObjectName("foSpin");
    foSpin->setGeometry(298, 32, 70, 22);
    foSpin->setToolTip("Obere Grenze");
    label("Label7", "Hz", 372, 34, 22, 18);
    label("Label8", "min", 262, 64, 32, 18, Qt::AlignRight | Qt::AlignVCenter);
    fuSpin = new TSpinField(this, 1, 20000, 100, 5);
    fuSpin->setObjectName("fuSpin");
    fuSpin->setGeometry(298, 62, 70, 22);
    fuSpin->setToolTip("Untere Grenze");
    label("Label9", "Hz", 372, 64, 22, 18);
    AMSpin = new TSpinField(this, 1, 100, 5, 3);
    AMSpin->setObjectName("AMSpin");
    AMSpin->setGeometry(298, 92, 70, 22);
    AMSpin->setToolTip("Modulationsgrad AM");
    label("Label10", "%", 372, 94, 22, 18);

    // Control group: three keys with their lamps above the names.
    Label4 = label("Label4", "Steuerung", 412, 4, 146, 18, Qt::AlignLeft | Qt::AlignVCenter, true);
    bar("Shape3", 412, 22, 146, 2);
    StartShape = area("StartShape", 1, 410, 30, 48, 54, "Start");
    StopShape = area("StopShape", 2, 461, 30, 48, 54, "Stop");
    LoopShape = area("LoopShape", 5, 512, 30, 48, 54, "Schleife");
    StartLamp = lamp("StartLamp", TLedLamp::Shape::TriangleUp, green, 423, 36, 22);
    StopLamp = lamp("StopLamp", TLedLamp::Shape::Rectangle, red, 474, 36, 22);
    LoopLamp = lamp("LoopLamp", TLedLamp::Shape::Circle, green, 525, 36, 22);
    label("Label11", "Start", 410, 62, 48, 18, Qt::AlignCenter);
    label("Label12", "Stop", 461, 62, 48, 18, Qt::AlignCenter);
    label("Label13", "Loop", 512, 62, 48, 18, Qt::AlignCenter);
    CalcProgress = new QProgressBar(this);
    CalcProgress->setObjectName("CalcProgress");
    CalcProgress->setGeometry(414, 94, 142, 6);
    CalcProgress->setRange(0, 100);
    CalcProgress->setValue(0);
    CalcProgress->setTextVisible(false);
    CalcProgress->setStyleSheet("QProgressBar { background: black; border: 1px solid #404040; }"
                                "QProgressBar::chunk { background: #00E000; }");
    // Stays hidden until ModulatorCalc sees a percentage other than 0.
    CalcProgress->hide();

    bar("Shape5", 12, 124, 546, 2);

    // The order defines the field tags 1 to 4, which are separate from the push area tags.
    // ControlsAnpassen, SekundenSpinChange and the remote codes 46 to 49 all depend on it.
    spins = {SekundenSpin, foSpin, fuSpin, AMSpin};
    for (int tag = 1; tag <= 4; ++tag) {
        TSpinField* spin = SpinOf(tag);
        spin->setTextColour(Lime);
        spin->setFont(LetterFont(13, true));
        connect(spin, &QSpinBox::valueChanged, this, [this, tag] { SekundenSpinChange(tag); });
        // valueChanged is silent when the number stays the same; this hands the value on whenever
        // editing ends.
        connect(spin, &QSpinBox::editingFinished, this, [this, tag] { SekundenSpinChange(tag); });
    }
    // Connected only after the list was filled, because adding the first items selects index 0 and
    // would otherwise write that mode into the modulator.
    connect(ModCombo, &QComboBox::currentIndexChanged, this, &TModulatorForm::ModComboChange);

    // Focus sink: outside the client area, so it is never seen.
    DummyEdit = new QLineEdit(this);
    DummyEdit->setObjectName("DummyEdit");
    // The top edge at 167 lies below the design height of 137; a taller window would have to move
    // it further down. Hiding the field instead would not do, as a hidden widget cannot take the
    // focus.
    DummyEdit->setGeometry(217, 167, 20, 20);
    DummyEdit->setMaxLength(1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    // Sets how late the end of a single play may be noticed: about one tick.
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TModulatorForm::Timer1Timer);

    // The background fills the whole window and would cover the controls if it were not at the
    // bottom of the stack.
    HG->lower();
}

// The controls are created with German texts, and only language index 1 replaces them. Nothing
// here restores the German ones, so it is meant to run once after CreateControls.
void TModulatorForm::SetzeSprache() {
    if (LanguageIndex != 1) return;
    setWindowTitle("Zentavo 2.0 - modulator");
    Label14->setText("LFO mode");
    Label4->setText("Control");
    ModCombo->setToolTip("Select LFO mode");
    SekundenSpin->setToolTip("LFO period duration");
    FMShape->setToolTip("FM ON/OFF");
    AMShape->setToolTip("AM ON/OFF");
    NoiseShape->setToolTip("Noise ON/OFF");
    foSpin->setToolTip("upper frequency limit");
    fuSpin->setToolTip("lower frequency limit");
    AMSpin->setToolTip("AM percentage");
    StopShape->setToolTip("Stop");
    StartShape->setToolTip("Start");
    LoopShape->setToolTip("Loop");
    // Clearing and refilling changes the current index; unblocked, ModComboChange would write that
    // into the modulator. The true mode is selected again by ControlsAnpassen at the next show.
    const QSignalBlocker block(ModCombo);
    ModCombo->clear();
    ModCombo->addItems({"Ramp up", "Ramp down", "Triangle", "Rectangle", "Sine"});
}

void TModulatorForm::SetBackground(const QPixmap& picture) {
    HG->setPicture(picture);
}

void TModulatorForm::ApplyTextColour(const QColor& colour) {
    for (QFrame* f : bars) {
        QPalette p = f->palette();
        p.setColor(QPalette::Window, colour);
        f->setPalette(p);
    }
    for (QLabel* l : lettering)
        SetTextColour(l, colour);
}

// Copies in one direction only. Signals are blocked around each assignment, as the change handlers
// would otherwise write the values straight back.
void TModulatorForm::ControlsAnpassen() {
    const TModulator& m = *Modulator;
    {
        const QSignalBlocker block(ModCombo);
        const int mode = m.LFOMode();
        // With five entries, modes 0 to 4 select a line; any other value gives -1, an empty
        // selection that ModComboChange ignores.
        ModCombo->setCurrentIndex(mode >= 0 && mode < ModCombo->count() ? mode : -1);
    }
    FMLamp->setActive(m.FM());
    AMLamp->setActive(m.AM());
    NoiseLamp->setActive(m.Noise());
    // Listed in the order of the field tags, hence the tag - 1 below.
    const int32_t values[] = {m.Duration(), m.Fo(), m.Fu(), m.AMPercent()};
    for (int tag = 1; tag <= 4; ++tag) {
        const QSignalBlocker block(SpinOf(tag));
        SpinOf(tag)->setValue(values[tag - 1]);
    }
    FocusDummy();
}

void TModulatorForm::Stop() {
    Modulator->Stop();
    ShowDisplay(TPlayDisplay::Stopped);
}

// Moving the focus away from a number field also ends its editing, which passes its value to the
// modulator.
void TModulatorForm::FocusDummy() {
    if (isVisible()) DummyEdit->setFocus();
}

// Sets the three playback lamps from one value, so no two of them are lit together; None leaves
// them all dark.
void TModulatorForm::ShowDisplay(TPlayDisplay state) {
    display = state;
    StartLamp->setActive(state == TPlayDisplay::Once);
    StopLamp->setActive(state == TPlayDisplay::Stopped);
    LoopLamp->setActive(state == TPlayDisplay::Looping);
}

// False when the file could not be written: then nothing plays. The failure is reported once,
// not at every further Start, until a file has been written again.
bool TModulatorForm::StartModulator() {
    TModulator& m = *Modulator;
    m.Start();
    // A change still pending after Start means the file was not written. The reporter is told of
    // successes too, since a success is what lets a later failure be reported again.
    const bool written = !m.Changed();
    // Not waited for: a remote command that started it is answered at once.
    if (writeFailures.ShouldReport(m.FileName(), written))
        Report({.title = windowTitle(), .text = m.WriteError(), .owner = this});
    return written;
}

// Common end of the mouse, key and remote routes. Cases that break give the focus back to the
// hidden field; those that return leave it where it is.
void TModulatorForm::StartShapeMouseDown(TPushArea* area) {
    TModulator& m = *Modulator;
    switch (area->Tag) {
    case 1:
        // Start is ignored while a single play or a loop is shown; the user has to stop first.
        if (!StopLamp->isActive()) return;
        m.SetLoop(false);
        // Nothing has been shown yet, so on failure StopLamp simply stays lit and Start can be
        // tried again.
        if (!StartModulator()) break;
        // Read after the start has returned, so the time spent computing does not count towards
        // the period.
        StartZeit = TickCount();
        ShowDisplay(TPlayDisplay::Once);
        break;
    case 2:
        Stop();
        break;
    case 3:
        m.SetFM(!m.FM());
        // Both lamps are read back from the modulator, here and under Noise, so if switching one
        // also changes the other, that shows at once.
        FMLamp->setActive(m.FM());
        NoiseLamp->setActive(m.Noise());
        break;
    case 4:
        m.SetAM(!m.AM());
        AMLamp->setActive(m.AM());
        break;
    case 5:
        if (!StopLamp->isActive()) return;
        m.SetLoop(true);
        // Shown before computing, so the lamps tell what the wait is for; painted now, since
        // the computation holds the thread.
        ShowDisplay(TPlayDisplay::Looping);
        for (TLedLamp* lamp : {StartLamp, StopLamp, LoopLamp})
            lamp->repaint();
        // Unlike Start, the looping state is already on display and has to be taken back on
        // failure.
        if (!StartModulator()) ShowDisplay(TPlayDisplay::Stopped);
        break;
    case 6:
        m.SetNoise(!m.Noise());
        FMLamp->setActive(m.FM());
        NoiseLamp->setActive(m.Noise());
        break;
    default:
        return;
    }
    FocusDummy();
}

void TModulatorForm::ModComboChange() {
    if (ModCombo->currentIndex() >= 0) Modulator->SetLFOMode(TLFOMode(ModCombo->currentIndex()));
    FocusDummy();
}

// Reached from both field signals, the Return key and the remote, so a setter may get the same
// value several times in a row.
void TModulatorForm::SekundenSpinChange(int tag) {
    const int v = SpinOf(tag)->value();
    switch (tag) {
    case 1:
        Modulator->SetDuration(v);
        break;
    case 2:
        Modulator->SetFo(v);
        break;
    case 3:
        Modulator->SetFu(v);
        break;
    case 4:
        Modulator->SetAMPercent(v);
        break;
    }
}

void TModulatorForm::ModulatorCalc() {
    // Called for every frame: only a new percentage is worth painting.
    const int percent = Modulator->CalcPercent;
    // Frames reporting 41, 41 and 42 update the bar twice, not three times.
    if (percent == shownPercent) return;
    shownPercent = percent;
    // A percentage of 0 hides the bar again.
    CalcProgress->setVisible(percent != 0);
    CalcProgress->setValue(percent);
    // The computation holds the event loop, so paint now.
    if (percent != 0) CalcProgress->repaint();
}

void TModulatorForm::ModulatorChange() {
    // Lighting StopLamp here is also what allows Start and Loop to act again.
    ShowDisplay(TPlayDisplay::Stopped);
}

void TModulatorForm::Timer1Timer() {
    // A loop has no end to wait for, so only a single play runs out.
    if (StopLamp->isActive() || Modulator->Loop()) return;
    // Before the first single play there is no period to wait for. The unsigned difference
    // stays right across the wrap of the 32-bit count.
    if (!StartZeit || TickCount() - *StartZeit > uint32_t(Modulator->Duration()) * 100)
        ShowDisplay(TPlayDisplay::Stopped);
}

void TModulatorForm::OnRemote(uint32_t code, int32_t lParam) {
    // Only the three switches, codes 37 to 39, read this as the wanted state; Start, Stop and Loop
    // ignore the parameter.
    const bool on = lParam > 0;
    TPushArea* area = nullptr;
    switch (code) {
    case 34:
        area = StartShape;
        break;
    case 35:
        area = StopShape;
        break;
    case 36:
        area = LoopShape;
        break;
    case 37:
        // The area's action is a toggle, so it may run only if the wanted state differs; otherwise
        // a repeated "on" would switch FM off.
        if (on == Modulator->FM()) return;
        area = FMShape;
        break;
    case 38:
        if (on == Modulator->AM()) return;
        area = AMShape;
        break;
    case 39:
        if (on == Modulator->Noise()) return;
        area = NoiseShape;
        break;
    // The mode reaches the modulator through the list's change signal, so choosing the current one
    // again does nothing.
    case 45:
        // A mode outside the list is not a choice the user could make: ignored.
        if (lParam >= 0 && lParam < ModCombo->count()) ModCombo->setCurrentIndex(lParam);
        break;
    case 46:
    case 47:
    case 48:
    case 49: {
        // Codes 46 to 49 become field tags 1 to 4: duration, upper limit, lower limit and AM
        // percentage.
        TSpinField* spin = SpinOf(int(code) - 45);
        spin->setValue(lParam); // the field limits it to its range
        // Called explicitly because setValue sends no signal if the field already shows the
        // number.
        SekundenSpinChange(int(code) - 45);
        break;
    }
    default:
        return;
    }
    // Codes 45 to 49 leave area null, as they have already done their work above.
    if (area) StartShapeMouseDown(area);
    FocusDummy();
}

// True means the key is used up. Modifiers count only for M, so S starts the modulator with or
// without Ctrl.
bool TModulatorForm::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    TPushArea* area = nullptr;
    switch (key) {
    case Qt::Key_Escape:
    case Qt::Key_Space:
        area = StopShape;
        break;
    case Qt::Key_A:
        area = AMShape;
        break;
    case Qt::Key_F:
        area = FMShape;
        break;
    case Qt::Key_L:
        area = LoopShape;
        break;
    case Qt::Key_N:
        area = NoiseShape;
        break;
    case Qt::Key_S:
        area = StartShape;
        break;
    case Qt::Key_M:
        // A plain M is not a panel key and is handed back to the filter.
        if (!(modifiers & Qt::ControlModifier)) return false;
        if (OnBringFrontPanel) OnBringFrontPanel();
        return true;
    case Qt::Key_F1:
        ShowHelp(1600);
        return true;
    default:
        return false;
    }
    StartShapeMouseDown(area);
    return true;
}

bool TModulatorForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // The panel's keys are taken before any control sees them and go no further, so a letter
    // never types into a field or jumps through the list.
    if (FormKeyDown(key->key(), key->modifiers())) {
        if (watched == DummyEdit) DummyEdit->clear();
        // Consuming the key also stops it from passing on to the parent, whose filter would carry
        // out the action a second time.
        return true;
    }
    if (watched == DummyEdit) {
        DummyEdit->clear();
        // The hidden field swallows every other key except Tab and Backtab, which must get through
        // to move the focus to the visible controls.
        return key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab;
    }
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        for (int tag = 1; tag <= 4; ++tag)
            if (watched == SpinOf(tag)) {
                // The focus moves first, so the value read next is the one left after editing has
                // ended.
                DummyEdit->setFocus(); // leaving the field hands its value on
                SekundenSpinChange(tag);
                return true;
            }
    }
    return false;
}

void TModulatorForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Handed on at each show, so a device changed while the window was hidden is picked up here.
    Modulator->AudioDriver = AudioDriver;
    ControlsAnpassen();
}

void TModulatorForm::closeEvent(QCloseEvent* event) {
    // Without this a loop would go on playing with its window hidden.
    Stop();
    event->accept(); // hidden, not destroyed
}
