// The front panel's controls: layout, push areas with auto-repeat, entry fields, menu.
#include "panel/Main.h"

#include "dialogs/DLG_Setup.h"
#include "dialogs/Dlg_Calib.h"
#include "dialogs/info_dlg.h"
#include "i18n/HtmlHelp.h"
#include "i18n/Sprachen.h"
#include "modulator/DLG_Modulator.h"
#include "widgets/ButtonPictures.h"
#include "widgets/InstrumentControls.h"
#include "widgets/LedLamp.h"
#include "widgets/PushArea.h"
#include "widgets/Scaling.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>

using Shape = TLedLamp::Shape;

namespace {
// Red marks power, mute and a changed preset, yellow the L=R chains; step and attenuator lamps use
// Lime instead.
const QColor Red(0xFF, 0x20, 0x20);
const QColor Yellow(0xFF, 0xE0, 0x00);

// The size is in pixels rather than points because the layout is in fixed pixels too; a point size
// would grow with the screen's resolution setting and overflow the displays.
QFont boldPixels(int px) {
    QFont f;
    f.setPixelSize(px);
    f.setBold(true);
    return f;
}
} // namespace

// Creates a push area, ties it to the instrument and files it under its tag. The tag must belong
// to a row of the push area table, as hint, repeat behaviour and array slot all come from it.
TPushArea* TZentavo::MakeArea(int tag, const char* name, QRect r) {
    auto* area = new TPushArea(this, tag);
    area->setObjectName(name);
    area->setGeometry(r);
    area->setToolTip(PushAreaInfo(tag).hint);
    // The handler reads the instrument member when the press comes, so the instrument has to exist
    // by the first press, not yet when the area is made.
    area->OnMouseDown = [this](TPushArea* a) { instrument->Press(PushAreaInfo(a->Tag)); };
    // Areas that repeat also report the mouse going up; the others act on the press alone.
    if (PushAreaInfo(tag).repeats())
        area->OnMouseUp = [this](TPushArea* a) { instrument->Release(PushAreaInfo(a->Tag)); };
    // The panel owns the area as its Qt parent; this array merely finds it by tag. A second area
    // with the same tag would take over the slot while the first stayed on the panel.
    areas[static_cast<size_t>(tag)] = area;
    return area;
}

// Makes a flat picture button; connecting its click is left to the caller.
QToolButton* TZentavo::MakeButton(const QString& name, QRect r, TButtonPicture picture,
                                  const QString& hint) {
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setGeometry(r);
    button->setAutoRaise(true);
    button->setToolTip(hint);
    // Without focus of its own, a clicked button leaves the keyboard where it was, for example in
    // an entry field.
    button->setFocusPolicy(Qt::NoFocus);
    const QImage image = ButtonPicture(picture);
    button->setIcon(QPixmap::fromImage(image));
    // Set to the picture's own size, since the style's default icon size would shrink a larger
    // picture.
    button->setIconSize(image.size());
    return button;
}

// The shape travels as an int and is cast back without a check, so callers pass int(Shape::...)
// and no other number.
TLedLamp* TZentavo::MakeLamp(const char* name, QRect r, int shape, const QColor& lens) {
    auto* lamp = new TLedLamp(this, static_cast<Shape>(shape), lens);
    lamp->setObjectName(name);
    lamp->setGeometry(r);
    return lamp;
}

// Builds the whole panel once, in absolute pixels. It fills the pointers that the display methods,
// ApplyTextColour and eventFilter use, so it has to run before any of them. Stacking is settled at
// the end, when all the lamps and areas exist.
void TZentavo::CreateControls() {
    setFixedSize(773, 314);
    // Children inherit this font unless they are given one; the displays and scale captions set
    // their own.
    QFont lettering = font();
    lettering.setPixelSize(12);
    setFont(lettering);
    auto* background = new TBackground(this);
    background->setObjectName("HG");
    background->setGeometry(0, 0, 773, 314);
    HG = background;

    const int ruleY[] = {17, 76, 186, 294};
    for (int i = 0; i < 4; ++i) {
        auto* rule = new QWidget(this);
        rule->setObjectName(QString("Shape%1").arg(i + 1));
        rule->setGeometry(20, ruleY[i], 736, 4);
        // A plain child widget paints no background by itself; without this the rules would stay
        // invisible whatever colour ApplyTextColour gives them.
        rule->setAutoFillBackground(true);
        rules[static_cast<size_t>(i)] = rule;
    }

    auto* modulatorBtn = MakeButton("ModulatorBtn", {22, 39, 28, 27}, TButtonPicture::Modulator,
                                    "Modulator anzeigen");
    connect(modulatorBtn, &QToolButton::clicked, this, &TZentavo::ModulatorBtnClick);
    auto* openBtn =
        MakeButton("OpenBtn", {55, 39, 29, 27}, TButtonPicture::Open, "Preset laden...");
    connect(openBtn, &QToolButton::clicked, this, [this] { OpenBtnClick(); });
    auto* saveBtn =
        MakeButton("SaveBtn", {85, 39, 28, 27}, TButtonPicture::Save, "Preset speichern...");
    connect(saveBtn, &QToolButton::clicked, this, [this] { SaveBtnClick(); });

    ChangedLED = MakeLamp("ChangedLED", {89, 23, 21, 11}, int(Shape::Rectangle), Red);
    ChangedLED->setToolTip("Preset geändert");
    letteredLabels << MakeLabel(this, "Preset", 219, 19);
    letteredLabels.back()->setObjectName("PresetLabel");

    const QString comboStyle = "QComboBox { background: black; border: 1px solid #404040; "
                               "padding-left: 4px; } QComboBox QAbstractItemView { background: "
                               "black; color: #C0C0C0; selection-background-color: #305030; }";
    FileCombo = new QComboBox(this);
    FileCombo->setObjectName("FileCombo");
    FileCombo->setGeometry(119, 39, 287, 28);
    FileCombo->setMaxVisibleItems(20);
    FileCombo->setToolTip("Preset wählen...");
    FileCombo->setStyleSheet(comboStyle);
    // The activated signal comes from a user's pick, not from an index set in code, so filling or
    // moving the list does not load a preset. It also comes when the current entry is picked
    // again.
    connect(FileCombo, &QComboBox::activated, this, [this] { FileComboChange(); });
    // The lists never keep the focus: a dismissed list would otherwise take the panel's arrow
    // and letter keys and load another preset or switch the device.
    FileCombo->setFocusPolicy(Qt::NoFocus);

    OutputLabel = MakeLabel(this, "Ausgabegerät", 412, 19, 279, 21, Qt::AlignCenter);
    OutputLabel->setObjectName("OutputLabel");
    letteredLabels << OutputLabel;
    DeviceCombo = new QComboBox(this);
    DeviceCombo->setObjectName("DeviceCombo");
    DeviceCombo->setGeometry(412, 39, 277, 28);
    DeviceCombo->setToolTip("Ausgabegerät wählen...");
    DeviceCombo->setStyleSheet(comboStyle);
    connect(DeviceCombo, &QComboBox::activated, this, &TZentavo::DeviceComboChange);
    DeviceCombo->setFocusPolicy(Qt::NoFocus);
    // The power-off look from the start: the platform's default text colour would be black on
    // the lists' black.
    for (QComboBox* list : {FileCombo, DeviceCombo})
        SetTextColour(list, Silver);

    letteredLabels << MakeLabel(this, "Power", 704, 20);
    letteredLabels.back()->setObjectName("PowerLabel");
    PowerLamp = MakeLamp("PowerLamp", {699, 39, 52, 13}, int(Shape::Rectangle), Red);
    // Power and the chains belong to no channel, hence the nullopt. Kind, channel and amount
    // together select the tag.
    MakeArea(PushAreaTag(TAreaKind::Power, std::nullopt, 0), "PowerShape", {699, 38, 51, 21});

    CreateChannel(TChannel::Left);
    CreateChannel(TChannel::Right);

    // The chains sit between the two channel bands.
    struct ChainRow {
        TAreaKind kind;
        const char* area;
        // A reference to the panel's own pointer: assigning row.lamp in the loop sets FLRLamp,
        // DLRLamp or PLRLamp, even though the rows are const.
        TLedLamp*& lamp;
        const char* lampName;
        const char* label;
        int x, labelX;
    };
    const ChainRow chains[] = {
        {TAreaKind::FrequencyChain, "FLRShape", FLRLamp, "FLRLamp", "FLRLabel", 283, 311},
        {TAreaKind::AttenuatorChain, "DLRShape", DLRLamp, "DLRLamp", "DLRLabel", 519, 548},
        {TAreaKind::LevelChain, "PLRShape", PLRLamp, "PLRLamp", "PLRLabel", 647, 676},
    };
    for (const ChainRow& row : chains) {
        row.lamp = MakeLamp(row.lampName, {row.x, 171, 21, 11}, int(Shape::Rectangle), Yellow);
        QLabel* label = MakeLabel(this, "L=R", row.labelX, 171);
        label->setObjectName(row.label);
        letteredLabels << label;
        // The area spans lamp and caption: for the frequency chain it runs from x 283 to 340, with
        // the lamp at 283 and the caption starting at 311. A click on either one counts.
        MakeArea(PushAreaTag(row.kind, std::nullopt, 0), row.area, {row.x, 170, 58, 12});
    }

    PhaseSpin = new TSpinField(this, -180, 180, 10, 4);
    PhaseSpin->setObjectName("PhaseSpin");
    PhaseSpin->setGeometry(98, 266, 51, 20);
    PhaseSpin->setValue(0);
    PhaseSpin->setToolTip("Phasenverschiebung Links/Rechts");
    // This property marks an entry field for eventFilter, which hands the number to DirektEntry: 1
    // is the left frequency, 2 the right one, 3 the phase.
    PhaseSpin->setProperty("Tag", 3);
    PhaseSpin->installEventFilter(this);
    // Connected after setValue(0), so building the panel does not call the instrument. Unlike the
    // frequency fields, the phase takes effect with each change of value, without waiting for
    // Enter.
    connect(PhaseSpin, &QSpinBox::valueChanged, this, [this](int v) {
        instrument->SetPhase(v);
        PhaseSpin->setFocus();
    });
    QLabel* phaseP = MakeLabel(this, "p", 151, 267);
    phaseP->setObjectName("Label1");
    QFont italic;
    italic.setPixelSize(15);
    italic.setItalic(true);
    italic.setBold(true);
    phaseP->setFont(italic);
    QLabel* phaseLR = MakeLabel(this, "LR", 160, 278);
    phaseLR->setObjectName("Label2");
    QFont small;
    small.setPixelSize(9);
    phaseLR->setFont(small);
    // Lettering on the background like the rest: a fixed black vanishes on a dark picture.
    letteredLabels << phaseP << phaseLR;

    // A place to park the keyboard focus. At y 325 it lies below the panel's 314 pixels and is not
    // seen. It has no Tag, so Enter in it triggers no entry, but it needs the event filter for
    // Ctrl+C.
    DummyEdit = new QLineEdit(this);
    DummyEdit->setObjectName("DummyEdit");
    DummyEdit->setGeometry(601, 325, 80, 27);
    DummyEdit->installEventFilter(this);

    // Lamps go above everything they light, push areas above the lamps.
    for (TLedLamp* lamp : findChildren<TLedLamp*>())
        lamp->raise();
    // raise() lifts a widget above all its siblings at that moment, so the last ones raised win;
    // with the loops swapped, the lamps would cover the areas. Tags without an area have a null
    // slot.
    for (TPushArea* area : areas)
        if (area) area->raise();
    // The background covers the full panel and would hide every control if it were not at the
    // bottom.
    HG->lower();

    // Ticks are delivered by the event loop, so the handler does not meet a half-built panel.
    ChangedTimer = new QTimer(this);
    ChangedTimer->setInterval(500);
    connect(ChangedTimer, &QTimer::timeout, this, &TZentavo::ChangedTimerTimer);
    ChangedTimer->start();
}

namespace {
// The rectangles of one channel band (x, y, width, height in design pixels); the right band lies
// 107 to 111 pixels lower, a few of its controls 1 to 3 pixels further right.
struct TBandLayout {
    // Designated initialisers must follow the order of declaration, so a new field goes to the
    // same place here and in both tables. A rectangle left out of a table would be a null one.
    QRect FLabel, FreqPanel, DirektSpin, FBtn;
    // Lamp and push area have separate rectangles because they do not coincide: the left Plus1Lamp
    // is 26 wide from x 234, its area 21 wide from x 236.
    QRect Plus1Lamp, Minus1Lamp, Plus1Shape, Minus1Shape;
    QRect UpLamp, DownLamp, UpShape, DownShape;
    QRect DBLabel;
    int ScaleY;      // the attenuator's step captions
    int AttenuatorY; // its push areas, and its lamps at the same places
    QRect ChannelLabel, PLabel;
    QRect PPlus1Lamp, PMinus1Lamp, PPlus1Shape, PMinus1Shape;
    QRect PUpLamp, PDownLamp, PUpShape, PDownShape;
    QRect LevelPanel, MuteLamp;
    // A position without a size, as MakeLabel is given none for this caption.
    QPoint MuteLabel;
    QRect MuteShape, PBtn;
};

// The two areas of an up and down pair must not overlap, or the upper one in the stack would take
// the other's clicks. Here Plus1Shape ends at row 125 and Minus1Shape starts at 127.
constexpr TBandLayout LeftBand{
    .FLabel = {20, 80, 208, 21},
    .FreqPanel = {20, 100, 208, 55},
    .DirektSpin = {20, 158, 74, 21},
    .FBtn = {198, 158, 28, 27},
    .Plus1Lamp = {234, 112, 26, 13},
    .Minus1Lamp = {234, 128, 26, 12},
    .Plus1Shape = {236, 112, 21, 14},
    .Minus1Shape = {236, 127, 21, 13},
    .UpLamp = {268, 100, 51, 26},
    .DownLamp = {268, 128, 51, 25},
    .UpShape = {268, 102, 51, 21},
    .DownShape = {268, 132, 51, 21},
    .DBLabel = {345, 80, 227, 21},
    .ScaleY = 106,
    .AttenuatorY = 121,
    .ChannelLabel = {345, 145, 227, 25},
    .PLabel = {581, 80, 149, 21},
    .PPlus1Lamp = {598, 112, 26, 13},
    .PMinus1Lamp = {598, 128, 26, 12},
    .PPlus1Shape = {601, 112, 21, 14},
    .PMinus1Shape = {601, 127, 21, 13},
    .PUpLamp = {633, 100, 50, 26},
    .PDownLamp = {633, 128, 50, 25},
    .PUpShape = {633, 102, 50, 21},
    .PDownShape = {633, 132, 50, 21},
    .LevelPanel = {699, 118, 52, 21},
    .MuteLamp = {699, 142, 21, 11},
    .MuteLabel = {727, 142},
    .MuteShape = {699, 140, 58, 13},
    .PBtn = {720, 158, 28, 27},
};

// Not computable from LeftBand by one offset: FreqPanel lies 110 lower but ScaleY 107, and UpLamp
// is also 2 pixels further right and 1 narrower. A change of layout has to be made in both tables.
constexpr TBandLayout RightBand{
    .FLabel = {20, 190, 208, 21},
    .FreqPanel = {20, 210, 208, 55},
    .DirektSpin = {20, 268, 74, 21},
    .FBtn = {198, 268, 28, 27},
    .Plus1Lamp = {234, 223, 26, 13},
    .Minus1Lamp = {234, 239, 26, 12},
    .Plus1Shape = {236, 223, 21, 13},
    .Minus1Shape = {236, 238, 21, 13},
    .UpLamp = {270, 207, 50, 26},
    .DownLamp = {270, 235, 50, 25},
    .UpShape = {270, 209, 50, 21},
    .DownShape = {270, 239, 50, 21},
    .DBLabel = {345, 190, 227, 21},
    .ScaleY = 213,
    .AttenuatorY = 228,
    .ChannelLabel = {345, 255, 227, 25},
    .PLabel = {581, 190, 149, 21},
    .PPlus1Lamp = {598, 223, 26, 13},
    .PMinus1Lamp = {598, 239, 26, 12},
    .PPlus1Shape = {601, 223, 21, 13},
    .PMinus1Shape = {601, 238, 21, 13},
    .PUpLamp = {634, 207, 50, 26},
    .PDownLamp = {634, 235, 50, 25},
    .PUpShape = {634, 209, 50, 21},
    .PDownShape = {634, 239, 50, 21},
    .LevelPanel = {699, 228, 52, 21},
    .MuteLamp = {702, 252, 21, 11},
    .MuteLabel = {730, 252},
    .MuteShape = {702, 250, 57, 10},
    .PBtn = {720, 268, 28, 27},
};

// The attenuator steps: x of the caption and of the push area, the width of the area and lamp.
constexpr int ScaleX[] = {354, 390, 428, 463, 502, 540};
// One index runs through these arrays and the lists in CreateChannel: i = 3 is the caption at x
// 463, the area at 462 with width 36, and -10 dB. The areas leave gaps of one or two pixels, such
// as 347 + 37 = 384 before the next at 385.
constexpr int StepX[] = {347, 385, 423, 462, 500, 538};
constexpr int StepWidth[] = {37, 37, 37, 36, 37, 37};
} // namespace

// Builds one channel band from its layout table and stores the widgets in ui(c), where the display
// methods and eventFilter look for them. Call it once for each channel; a second call would add a
// second set of widgets and labels.
void TZentavo::CreateChannel(TChannel c) {
    const bool left = c == TChannel::Left;
    const TBandLayout& b = left ? LeftBand : RightBand;
    ChannelControls& u = ui(c);
    const char* s = left ? "L" : "R";
    // Appends the channel letter, so "FreqPanel" becomes "FreqPanelL". Names with the letter
    // elsewhere, such as FLLabel or LUpShape, are written out. SetzeSprache searches for these
    // exact names.
    auto name = [s](const char* base) { return QString(base) + s; };
    auto label = [this](const QString& text, QRect r) {
        return MakeLabel(this, text, r.x(), r.y(), r.width(), r.height(), Qt::AlignCenter);
    };
    auto tag = [c](TAreaKind kind, int amount) { return PushAreaTag(kind, c, amount); };
    // A step area and the lamp it lights, a triangle that points the way it steps.
    auto stepArea = [&](TAreaKind kind, int amount, const QString& area, QRect r,
                        const QString& lamp, QRect lampRect) {
        // Lamp and area share this tag, which is how the Pressed and Released signals find the
        // lamp to switch. Areas made directly with MakeArea put no lamp into areaLamps, hence the
        // null tests in those handlers.
        const int t = tag(kind, amount);
        // The sign alone decides: +66 and +1 point up, -66 and -1 point down.
        const Shape shape = amount > 0 ? Shape::TriangleUp : Shape::TriangleDown;
        // The buffer behind qPrintable lives until the end of the statement, which suffices
        // because setObjectName makes its own string from it.
        areaLamps[size_t(t)] = MakeLamp(qPrintable(lamp), lampRect, int(shape), Lime);
        MakeArea(t, qPrintable(area), r);
    };

    u.FLabel = label("Frequenz", b.FLabel);
    u.FLabel->setObjectName(left ? "FLLabel" : "FRLabel");
    u.FreqPanel = new TDisplayPanel(this);
    u.FreqPanel->setObjectName(name("FreqPanel"));
    u.FreqPanel->setGeometry(b.FreqPanel);
    // A child of the display panel, so the coordinates count from the panel's corner.
    u.FreqDisplay = new QLabel("0.000", u.FreqPanel);
    u.FreqDisplay->setObjectName(name("FreqDisplay"));
    u.FreqDisplay->setGeometry(9, 3, 145, 45);
    u.FreqDisplay->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    u.FreqDisplay->setFont(boldPixels(32));
    u.HzLabel = new QLabel("Hz", u.FreqPanel);
    u.HzLabel->setObjectName(name("HzLabel"));
    u.HzLabel->setGeometry(167, 10, 32, 18);
    u.HzLabel->setFont(boldPixels(15));
    u.kHzLabel = new QLabel("kHz", u.FreqPanel);
    u.kHzLabel->setObjectName(name("kHzLabel"));
    u.kHzLabel->setGeometry(167, 27, 36, 18);
    u.kHzLabel->setFont(boldPixels(15));
    for (QLabel* l : {u.FreqDisplay, u.HzLabel, u.kHzLabel})
        SetTextColour(l, Grey);
    // A press goes first to the innermost widget under the mouse, so the labels need the filter as
    // well as the panel. Without it on the digits, their unhandled click would pass on to the
    // panel and open the controller.
    for (QWidget* w : {static_cast<QWidget*>(u.FreqPanel), static_cast<QWidget*>(u.FreqDisplay),
                       static_cast<QWidget*>(u.HzLabel), static_cast<QWidget*>(u.kHzLabel)})
        w->installEventFilter(this);

    u.DirektSpin = new TSpinField(this, 1, 20000, 1, 5);
    u.DirektSpin->setObjectName(name("DirektSpin"));
    (left ? DirektSpinL : DirektSpinR) = u.DirektSpin;
    u.DirektSpin->setGeometry(b.DirektSpin);
    u.DirektSpin->setValue(1000);
    // Stays disabled until powerOnLook(true) enables it.
    u.DirektSpin->setEnabled(false);
    u.DirektSpin->setToolTip(left ? "Direkteingabe Frequenz Links"
                                  : "Direkteingabe Frequenz Rechts");
    u.DirektSpin->setProperty("Tag", left ? 1 : 2);
    u.DirektSpin->installEventFilter(this);
    // Changing the value just pulls the focus here, so that a following Enter reaches this field;
    // the frequency is set by DirektEntry. The connection comes after setValue(1000), which would
    // otherwise claim the focus during construction.
    connect(u.DirektSpin, &QSpinBox::valueChanged, this,
            [spin = u.DirektSpin] { spin->setFocus(); });

    u.FBtn = MakeButton(left ? "FLBtn" : "FRBtn", b.FBtn,
                        left ? TButtonPicture::FrequencyLeft : TButtonPicture::FrequencyRight,
                        left ? "Frequenzeinstellung Links" : "Frequenzeinstellung Rechts");
    // The right window is asked for at each click because FSetupR() reaches it through the
    // instrument; the left one is a member.
    connect(u.FBtn, &QToolButton::clicked, this,
            [this, left] { OpenFrequencyController(left ? FSetupL : FSetupR()); });
    u.PBtn = MakeButton(left ? "PLBtn" : "PRBtn", b.PBtn,
                        left ? TButtonPicture::LevelLeft : TButtonPicture::LevelRight,
                        left ? "Einstellung Links" : "Pegeleinstellung Rechts");
    connect(u.PBtn, &QToolButton::clicked, this,
            [this, left] { OpenLevelController(left ? PSetupL : PSetupR()); });

    using K = TAreaKind;
    // Fine and coarse frequency steps both use +1 and -1; the kind tells them apart. The amounts
    // are part of the tag lookup and have to agree with the push area table.
    stepArea(K::FrequencyFine, +1, name("Plus1Shape"), b.Plus1Shape, name("Plus1Lamp"),
             b.Plus1Lamp);
    stepArea(K::FrequencyFine, -1, name("Minus1Shape"), b.Minus1Shape, name("Minus1Lamp"),
             b.Minus1Lamp);
    stepArea(K::FrequencyStep, +1, QString(s) + "UpShape", b.UpShape, QString(s) + "UpLamp",
             b.UpLamp);
    stepArea(K::FrequencyStep, -1, QString(s) + "DownShape", b.DownShape, QString(s) + "DownLamp",
             b.DownLamp);

    u.DBLabel = label("Abschwächer", b.DBLabel);
    u.DBLabel->setObjectName(left ? "DBLLabel" : "DBrLabel");
    const char* steps[] = {"0", "3", "6", "10", "20", "30"};
    const char* captions[] = {"0 dB", "-3 dB", "-6 dB", "-10 dB", "-20 dB", "-30 dB"};
    // The order matters twice: entry i must fit steps[i] and captions[i], and lightAttenuator
    // pairs DbLamps[i] with AttenuatorSteps[i]. For i = 2 this gives -6, the caption "-6 dB" and
    // the names DL6Label and Lamp6dbL.
    const int dB[] = {0, -3, -6, -10, -20, -30};
    for (int i = 0; i < 6; ++i) {
        QLabel* caption = MakeLabel(this, captions[i], ScaleX[i], b.ScaleY);
        QFont scaleFont;
        scaleFont.setPixelSize(10);
        caption->setFont(scaleFont);
        // Outside a layout a label does not resize itself when its font changes, so the new size
        // is taken here.
        caption->adjustSize();
        caption->setObjectName(QString("D%1%2Label").arg(left ? "L" : "R", steps[i]));
        u.DbScaleLabels[size_t(i)] = caption;
        const QRect step(StepX[i], b.AttenuatorY, StepWidth[i], 18);
        // These lamps are kept in DbLamps and not in areaLamps because they show the setting in
        // force, not the press. The area is 18 high and the lamp 12, so the strip below the lamp
        // is clickable too.
        u.DbLamps[size_t(i)] =
            MakeLamp(qPrintable(QString("Lamp%1db%2").arg(steps[i], s)),
                     {step.x(), step.y(), step.width(), 12}, int(Shape::Rectangle), Lime);
        MakeArea(tag(K::Attenuator, dB[i]), qPrintable(QString("Shape%1db%2").arg(steps[i], s)),
                 step);
    }
    u.ChannelLabel = label(left ? "Linker Kanal" : "Rechter Kanal", b.ChannelLabel);
    u.ChannelLabel->setObjectName(left ? "LLabel" : "RLabel");
    u.ChannelLabel->setFont(boldPixels(15));

    u.PLabel = label("Ausgangspegel", b.PLabel);
    u.PLabel->setObjectName(left ? "PLLabel" : "PRLabel");
    stepArea(K::LevelFine, +66, name("PPlus1Shape"), b.PPlus1Shape, name("PPlus1Lamp"),
             b.PPlus1Lamp);
    stepArea(K::LevelFine, -66, name("PMinus1Shape"), b.PMinus1Shape, name("PMinus1Lamp"),
             b.PMinus1Lamp);
    stepArea(K::LevelStep, +1, name("PUpShape"), b.PUpShape, name("PUpLamp"), b.PUpLamp);
    stepArea(K::LevelStep, -1, name("PDownShape"), b.PDownShape, name("PDownLamp"), b.PDownLamp);

    u.LevelPanel = new TDisplayPanel(this);
    u.LevelPanel->setObjectName(left ? "LevelPanelL" : "Panel1");
    u.LevelPanel->setGeometry(b.LevelPanel);
    u.PegelLabel = new QLabel("100.0%", u.LevelPanel);
    u.PegelLabel->setObjectName(left ? "PegelLLabel" : "PegelRLabel");
    u.PegelLabel->setGeometry(1, 1, 48, 17);
    u.PegelLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont levelFont;
    levelFont.setPixelSize(13);
    u.PegelLabel->setFont(levelFont);
    u.PegelLabel->setToolTip(left ? "Ausgangspegel Links" : "Ausgangspegel Rechts");
    SetTextColour(u.PegelLabel, Grey);
    u.LevelPanel->installEventFilter(this);
    u.PegelLabel->installEventFilter(this);

    // Follows the mute state through showMute, so it is not tied to the press of its area.
    u.MuteLamp = MakeLamp(left ? "MuteLLamp" : "MuteRLamp", b.MuteLamp, int(Shape::Rectangle), Red);
    u.MuteLabel = MakeLabel(this, "Mute", b.MuteLabel.x(), b.MuteLabel.y());
    u.MuteLabel->setObjectName(left ? "MLLabel" : "MRLabel");
    MakeArea(tag(K::Mute, 0), left ? "MuteLShape" : "MuteRShape", b.MuteShape);

    // These labels stand directly on the background picture and follow the chosen text colour.
    // Digits, units and level stay out of the list, since their colour tells whether the power is
    // on.
    letteredLabels << u.FLabel << u.DBLabel << u.ChannelLabel << u.PLabel << u.MuteLabel;
    for (QLabel* l : u.DbScaleLabels)
        letteredLabels << l;
}

// ChangedLED is spared: it is the one lamp with a tool tip of its own. Run this after
// CreateControls, as findChildren sees just the lamps that exist by then.
void TZentavo::DisableLampInput() {
    for (TLedLamp* lamp : findChildren<TLedLamp*>())
        if (lamp != ChangedLED) lamp->SetInputEnabled(false);
}

// Builds the context menu together with the panel's keyboard shortcuts. The object names are the
// keys by which SetzeSprache exchanges the captions.
void TZentavo::CreateMenu() {
    SetupPopup = new QMenu(this);
    SetupPopup->setObjectName("SetupPopup");
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives the point in panel coordinates, popup expects screen coordinates.
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { SetupPopup->popup(mapToGlobal(p)); });

    // Creates a menu entry and registers it with the panel too. The action is returned so that a
    // caller can adjust it, as the forum entry does.
    auto add = [this](QMenu* menu, const char* name, const QString& caption, QKeySequence key,
                      std::function<void()> action) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, std::move(action));
        addAction(a); // shortcuts work without the menu open
        return a;
    };
    QMenu* freq = SetupPopup->addMenu("Frequenzeinstellung...");
    // A submenu's caption belongs to its menuAction, so that is what carries the name; a name on
    // the QMenu would not be found by a search for a QAction.
    freq->menuAction()->setObjectName("Frequenzeinstellung1");
    add(freq, "FLinkerKanal", "Linker Kanal...", QKeySequence("Ctrl+F"),
        [this] { OpenFrequencyController(FSetupL); });
    add(freq, "FRechterKanal", "Rechter Kanal...", QKeySequence("Ctrl+R"),
        [this] { OpenFrequencyController(FSetupR()); });
    QMenu* level = SetupPopup->addMenu("Pegeleinstellung...");
    level->menuAction()->setObjectName("Pegeleinstellung1");
    add(level, "PLinkerKanal", "Linker Kanal...", QKeySequence("Ctrl+L"),
        [this] { OpenLevelController(PSetupL); });
    add(level, "PRechterKanal", "Rechter Kanal...", QKeySequence("Ctrl+O"),
        [this] { OpenLevelController(PSetupR()); });
    SetupPopup->addSeparator();
    // Only the instrument is switched here; lamp and displays follow through its signals.
    add(SetupPopup, "Powereinaus1", "Power ein/aus", QKeySequence("Ctrl+P"),
        [this] { instrument->SetPowerOn(!instrument->PowerOn()); });
    add(SetupPopup, "Modulatoranzeigen1", "Modulator anzeigen", QKeySequence("Ctrl+M"),
        [this] { ModulatorBtnClick(); });
    // Ctrl+C is also Copy in a text field; eventFilter makes sure that it arrives here.
    add(SetupPopup, "Abschwcherkalibrieren1", "Abschwächer kalibrieren...", QKeySequence("Ctrl+C"),
        [this] { Abschwcherkalibrieren1Click(); });
    SetupPopup->addSeparator();
    QMenu* presets = SetupPopup->addMenu("Preset...");
    presets->menuAction()->setObjectName("N2");
    add(presets, "Presetspeichern1", "Speichern", QKeySequence(Qt::Key_F2),
        [this] { SaveBtnClick(); });
    add(presets, "Presetladen1", "Laden...", QKeySequence(Qt::Key_F3), [this] { OpenBtnClick(); });
    QMenu* misc = SetupPopup->addMenu("Verschiedenes...");
    misc->menuAction()->setObjectName("N1");
    add(misc, "Einstellungen1", "Hintergrund...", QKeySequence("Ctrl+G"),
        [this] { ChooseBackground(); });
    add(misc, "Textfarbe1", "Textfarbe...", QKeySequence("Ctrl+T"), [this] { ChooseTextColour(); });
    add(misc, "Einstellungen2", "Einstellungen...", QKeySequence("Ctrl+N"),
        [this] { Einstellungen2Click(); });
    misc->addSeparator();
    add(misc, "InternetForum1", "Internet-Forum...", QKeySequence(), [this] {
        OpenWebAddress(ForumAddress);
    })->setEnabled(false); // until start-up reads an address
    add(misc, "Info1", "Info...", QKeySequence(Qt::Key_F10), [this] { ShowInfo(); });
    SetupPopup->addSeparator();
    add(SetupPopup, "Hilfe2", "Hilfe...", QKeySequence(Qt::Key_F1), [] { ShowHelp(1300); });
}

// Buttons, menu and display clicks all come through here. The call blocks until the window closes;
// a cancel leaves Changed as it was and does not clear an earlier change.
void TZentavo::OpenFrequencyController(TFreq_Dlg* controller) {
    if (controller->exec() == QDialog::Accepted) instrument->Changed = true;
}

void TZentavo::OpenLevelController(TPegel_Dlg* controller) {
    if (controller->exec() == QDialog::Accepted) instrument->Changed = true;
}

// Saving comes last so that the accepted options are already applied; a cancel changes and saves
// nothing.
void TZentavo::Einstellungen2Click() {
    if (Setup_Dlg->exec() != QDialog::Accepted) return;
    instrument->Generator().SoftFreqChange = Setup_Dlg->SoftFreq;
    ApplyHighResolution();
    saveSettingsNow();
}

// The dialog starts from the factors in force. They are handed to the instrument and saved after
// an accept alone.
void TZentavo::Abschwcherkalibrieren1Click() {
    Calib_Dlg->Factor = instrument->Generator().DBFaktor;
    Calib_Dlg->DecimalSeparator = DecimalSeparator;
    if (Calib_Dlg->exec() != QDialog::Accepted) return;
    instrument->SetAttenuatorFactors(Calib_Dlg->Factor);
    saveSettingsNow();
}

// Carries out the entry of the field whose Tag is given. An unknown number sets nothing but still
// moves the focus.
void TZentavo::DirektEntry(int tag) {
    if (tag == 1)
        instrument->FrequencyController(TChannel::Left).ChangeFrequenz(DirektSpinL->value());
    if (tag == 2)
        instrument->FrequencyController(TChannel::Right).ChangeFrequenz(DirektSpinR->value());
    if (tag == 3) instrument->SetPhase(PhaseSpin->value());
    // Takes the keyboard away from the field, so that later keys do not alter the number just
    // entered.
    DummyEdit->setFocus();
}

// Places the window on each click, so one that is already open and has been moved returns to its
// spot under the panel.
void TZentavo::ModulatorBtnClick() {
    if (!ModulatorForm) return;
    PlaceModulatorBelow();
    ModulatorForm->show();
}

void TZentavo::PlaceModulatorBelow() {
    const QRect frame = frameGeometry();
    // Uses the frame with title bar and borders, so the windows do not overlap. QRect::bottom()
    // would be one pixel short: top 100 and height 350 give 450, while bottom() is 449. The caller
    // has checked ModulatorForm.
    ModulatorForm->move(frame.left(), frame.top() + frame.height());
    KeepOnScreen(ModulatorForm);
}

// Sees the events of the entry fields, DummyEdit and the display parts before they do. Returning
// true consumes an event, false lets the widget handle it as usual.
bool TZentavo::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // The focus sink and the entry fields would take Ctrl+C as Copy; on this panel it opens
        // the calibration. Left unaccepted, the key goes on to the menu's shortcut.
        const auto* key = static_cast<QKeyEvent*>(event);
        // Compares key and modifiers exactly, so Ctrl+Shift+C is not caught.
        if (key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_C)) {
            // Ignoring alone would not do: the field would still receive the event and accept it,
            // hence the true that follows.
            event->ignore();
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Covers the main and the keypad Enter. A widget without the Tag property returns an
        // invalid value, and its Enter takes the normal way.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            watched->property("Tag").isValid()) {
            DirektEntry(watched->property("Tag").toInt());
            return true;
        }
        return false;
    }
    if (event->type() != QEvent::MouseButtonPress) return false;
    // Right and middle clicks belong to the context menu.
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
    for (TChannel c : {TChannel::Left, TChannel::Right}) {
        ChannelControls& u = ui(c);
        const bool left = c == TChannel::Left;
        if (watched == u.FreqPanel || watched == u.HzLabel || watched == u.kHzLabel) {
            OpenFrequencyController(left ? FSetupL : FSetupR());
            return true;
        }
        // The big digits take the click without opening anything.
        if (watched == u.FreqDisplay) return true;
        // Here the number itself opens the window too, unlike the frequency digits.
        if (watched == u.LevelPanel || watched == u.PegelLabel) {
            OpenLevelController(left ? PSetupL : PSetupR());
            return true;
        }
    }
    return false;
}
