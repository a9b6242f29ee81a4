/*
 * Builds a small window that picks a numbered command and a parameter and sends them to the
 * generator through the RemoteClient functions. The constructor lays everything out in German,
 * connects the signals and ends with FormCreate, which changes to English if that is chosen and
 * scales the result. The first show then selects the start command, sets the final width and
 * centres the window. From there on, a change of either input or a press of the send button asks
 * for the generator's handle afresh and rewrites the two lower labels; no handle is kept in
 * between.
 */
#include "remote_tool/TForm1.h"
#include "common/ProgramFolder.h"

#include "common/Report.h"
#include "common/Rounding.h"
#include "i18n/HtmlHelp.h"
#include "i18n/Sprachen.h"
#include "i18n/Translator.h"
#include "remote_tool/RemoteClient.h"
#include "widgets/Scaling.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <array>
#include <cmath>

namespace {
// Size of both name tables and bound of the list loop. Too many names fail to compile, but too few
// leave null pointers at the end, which would appear as codes without a name.
constexpr int CommandCount = 54;

// The position is the command code that goes out as wParam, so inserting or reordering a name
// makes the later entries send a different command. "Power Ein/Aus" at index 33 sends code 33.
const std::array<const char*, CommandCount> GermanNames = {
    "Frequenz Links Aufwärts",
    "Frequenz Links Abwärts",
    "Frequenz Rechts Aufwärts",
    "Frequenz Rechts Abwärts",
    "Frequenz Links +1",
    "Frequenz Links -1",
    "Frequenz Rechts +1",
    "Frequenz Rechts -1",
    "Frequenz Links=Rechts",
    "Pegel Links Aufwärts",
    "Pegel Links Abwärts",
    "Pegel Rechts Aufwärts",
    "Pegel Rechts Abwärts",
    "Pegel Links +1",
    "Pegel Links -1",
    "Pegel Rechts +1",
    "Pegel Rechts -1",
    "Pegel Links=Rechts",
    "Abschwächer Links 0db",
    "Abschwächer Links -3db",
    "Abschwächer Links -6db",
    "Abschwächer Links -10db",
    "Abschwächer Links -20db",
    "Abschwächer Links -30db",
    "Mute Links",
    "Abschwächer Rechts 0db",
    "Abschwächer Rechts -3db",
    "Abschwächer Rechts -6db",
    "Abschwächer Rechts -10db",
    "Abschwächer Rechts -20db",
    "Abschwächer Rechts -30db",
    "Mute Rechts",
    "Abschwächer Links=Rechts",
    "Power Ein/Aus",
    "Modulator Start",
    "Modulator Stop",
    "Modulator Loop",
    "Modulator FM",
    "Modulator AM",
    "Modulator Noise",
    "Frequenz Links",
    "Frequenz Rechts",
    "Pegel Links",
    "Pegel Rechts",
    "Phase Links-Rechts",
    "Modulator - LFO Mode",
    "Modulator - LFO Dauer",
    "Modulator - Fmax",
    "Modulator - Fmin",
    "Modulator - AM Prozent",
    "Frequenz Modus Links",
    "Frequenz Modus Rechts",
    "Frequenz Signalform Links",
    "Frequenz Signalform Rechts",
};

// Must keep the order of GermanNames entry by entry, since the same index is sent in either
// language: 40 is "Frequenz Links" there and "frequency left" here.
const std::array<const char*, CommandCount> EnglishNames = {
    "frequency left up",
    "frequency left down",
    "frequency right up",
    "frequency right down",
    "frequency left +1",
    "frequency left -1",
    "frequency right +1",
    "frequency right -1",
    "frequency left=right",
    "level left up",
    "level left down",
    "level right up",
    "level right down",
    "level left +1",
    "level left -1",
    "level right +1",
    "level right -1",
    "level left=right",
    "attenuator left 0db",
    "attenuator left -3db",
    "attenuator left -6db",
    "attenuator left -10db",
    "attenuator left -20db",
    "attenuator left -30db",
    "mute left",
    "attenuator right 0db",
    "attenuator right -3db",
    "attenuator right -6db",
    "attenuator right -10db",
    "attenuator right -20db",
    "attenuator right -30db",
    "mute right",
    "attenuator left=right",
    "power on/off",
    "modulator start",
    "modulator stop",
    "modulator loop",
    "modulator FM",
    "modulator AM",
    "modulator noise",
    "frequency left",
    "frequency right",
    "level left",
    "level right",
    "Phase left-right",
    "modulator - LFO mode",
    "modulator - LFO duration",
    "modulator - Fmax",
    "modulator - Fmin",
    "modulator - AM percentage",
    "frequency mode left",
    "frequency mode right",
    "frequency signal shape left",
    "frequency signal shape right",
};

// The window is laid out at 110 pixels per inch; fonts are given in pixels at that density
// so that scaling treats them like every other measure.
constexpr int DesignFontPixels = 13;

QFont designFont(int pixels, bool bold) {
    QFont font;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// The heading's size gives way where the desktop's font runs wide.
void fitHeading(QLabel* label) {
    // Starts at 15 pixels and goes down one at a time until the text fits the label less 4 pixels,
    // 352 of 356 for the heading. It stops at 9 whether or not the text fits by then.
    QFont font = designFont(15, true);
    while (font.pixelSize() > 9 &&
           QFontMetrics(font).horizontalAdvance(label->text()) > label->width() - 4)
        font.setPixelSize(font.pixelSize() - 1);
    label->setFont(font);
}
} // namespace

QStringList CommandList(uint8_t language) {
    QStringList list;
    for (int code = 0; code < CommandCount; ++code) {
        // Only 1 selects English. The German entries also carry three leading spaces: code 33
        // gives "   33: Power Ein/Aus" but "33: power on/off".
        if (language == 1)
            list << QStringLiteral("%1: %2").arg(code).arg(QString::fromUtf8(EnglishNames[code]));
        else
            list << QStringLiteral("   %1: %2").arg(code).arg(QString::fromUtf8(GermanNames[code]));
    }
    return list;
}

int FormWidth(int groupLeft, int groupWidth) {
    return static_cast<int>(RoundHalfEven(groupLeft * 2.8 + groupWidth));
}

// Members are initialised in the order the class declares them, so GroupBox1 must stay declared
// ahead of the controls that take it as their parent. The parents own the widgets and delete them.
// The window flags ask for a title and a close button but no minimise or maximise button.
TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      Label5(new QLabel(QStringLiteral("Testprogramm für Zentavo-Programmierschnittstelle"), this)),
      GroupBox1(new QGroupBox(QStringLiteral("SendMessage"), this)),
      Label3(new QLabel(QStringLiteral("WParam"), GroupBox1)),
      ControlCombo(new QComboBox(GroupBox1)),
      Label4(new QLabel(QStringLiteral("LParam"), GroupBox1)), ParamSpin(new QSpinBox(GroupBox1)),
      Label2(new QLabel(this)), Label1(new QLabel(this)),
      HelpBtn(new QPushButton(QStringLiteral("&Hilfe"), this)),
      SpeedButton1(new QPushButton(QStringLiteral("&Senden"), this)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Zentavo - Remote Control"));
    setFont(designFont(DesignFontPixels, false));
    // The width is provisional: FormShow replaces it with one computed from the frame, 384 at the
    // design density. The height stays, apart from scaling.
    setFixedSize(379, 300);

    const std::pair<QWidget*, const char*> names[] = {
        {Label5, "Label5"},   {GroupBox1, "GroupBox1"},
        {Label3, "Label3"},   {ControlCombo, "ControlCombo"},
        {Label4, "Label4"},   {ParamSpin, "ParamSpin"},
        {Label2, "Label2"},   {Label1, "Label1"},
        {HelpBtn, "HelpBtn"}, {SpeedButton1, "SpeedButton1"},
    };
    for (const auto& [widget, name] : names)
        widget->setObjectName(QString::fromLatin1(name));

    Label5->setGeometry(10, 16, 356, 24);
    Label5->setAlignment(Qt::AlignCenter);
    QPalette maroon = Label5->palette();
    maroon.setColor(QPalette::WindowText, QColor(0x80, 0x00, 0x00));
    Label5->setPalette(maroon);

    GroupBox1->setGeometry(10, 51, 356, 139);
    // Positions of the controls inside the frame count from the frame's own corner, not the
    // window's.
    Label3->move(16, 23);
    Label3->adjustSize();
    ControlCombo->setGeometry(16, 43, 316, 27);
    ControlCombo->setEditable(false);
    // More than the 54 entries, so the limit itself never makes the opened list scroll.
    ControlCombo->setMaxVisibleItems(60);
    ControlCombo->addItems(CommandList(0));
    Label4->move(16, 75);
    Label4->adjustSize();
    ParamSpin->setGeometry(16, 95, 123, 28);
    ParamSpin->setRange(0, 100000);
    ParamSpin->setValue(0);

    for (QLabel* label : {Label2, Label1})
        label->setFont(designFont(DesignFontPixels, true));
    Label2->move(9, 212);
    Label1->move(9, 232);
    HelpBtn->setGeometry(9, 256, 92, 35);
    SpeedButton1->setGeometry(224, 252, 142, 35);

    // Connected only after the list and the range are filled. Adding the first item moves the
    // index from -1 to 0, which would otherwise run writeLabels and a socket request during
    // construction.
    connect(ControlCombo, &QComboBox::currentIndexChanged, this, &TForm1::ControlComboChange);
    connect(ParamSpin, &QSpinBox::valueChanged, this, &TForm1::ParamSpinChange);
    connect(SpeedButton1, &QPushButton::clicked, this, &TForm1::SpeedButton1Click);
    connect(HelpBtn, &QPushButton::clicked, this, &TForm1::HelpBtnClick);

    // Comes last because it retexts and scales the widgets placed above.
    FormCreate();
}

void TForm1::FormCreate() {
    HomePath = ProgramFolder();
    LanguageIndex = ReadLanguage();
    ApplyToolkitLanguage();
    // The window's own copy of the shared LanguageIndex; SpeedButton1Click later chooses its
    // message by this one.
    Language = LanguageIndex;
    if (Language == 1) {
        Label5->setText(QStringLiteral("Test program for Zentavo programming interface"));
        SpeedButton1->setText(QStringLiteral("&Send"));
        HelpBtn->setText(QStringLiteral("&Help"));
        // The signals are connected by now, and clearing and refilling the list moves the current
        // index. Without the blocker those moves would run writeLabels, each time with a socket
        // request.
        const QSignalBlocker quiet(ControlCombo);
        ControlCombo->clear();
        ControlCombo->addItems(CommandList(1));
    }
    // Needs the final text, and has to run before scaling because its font sizes and the label's
    // width are still in design pixels.
    fitHeading(Label5);
    ScaleWindow(this, 110);
}

// Show events come again whenever the window is hidden and shown, so fShown limits FormShow to the
// first one. Later shows keep the chosen command and the position.
void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (fShown) return;
    fShown = true;
    FormShow();
}

void TForm1::FormShow() {
    // Moving from 0 to 33 already runs writeLabels through the signal; the explicit call below
    // fills the labels even when the index was 33 before and no signal came.
    ControlCombo->setCurrentIndex(33);
    writeLabels();
    // Uses the frame as already scaled: at the design density 10 x 2.8 + 356 = 384. It precedes
    // the centring, which depends on the new width.
    setFixedWidth(FormWidth(GroupBox1->x(), GroupBox1->width()));
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

// Shows what a send would look like without sending the command. It does open a connection to ask
// for the handle, so it blocks the window until the request is answered or fails.
void TForm1::writeLabels() {
    const int32_t handle = FindZentavo();
    Label2->setText(QStringLiteral("FindWindow(´TZentavo´,nil)=%1").arg(handle));
    // The text grows and shrinks with the handle, so the label is fitted again after each change.
    Label2->adjustSize();
    Label1->setText(QStringLiteral("SendMessage(%1,1024,%2,%3)")
                        .arg(handle)
                        .arg(ControlCombo->currentIndex())
                        .arg(ParamSpin->value()));
    Label1->adjustSize();
}

void TForm1::ControlComboChange() {
    writeLabels();
}

void TForm1::ParamSpinChange() {
    writeLabels();
}

// Asks for the handle a second time after refreshing the labels, and that second answer decides
// between sending and the message. A successful press therefore uses three connections: two to
// find, one for the command.
void TForm1::SpeedButton1Click() {
    writeLabels();
    if (FindZentavo() != 0) {
        // Waits until the generator has handled the command, like a synchronous send.
        SendZentavoCommand(static_cast<uint32_t>(ControlCombo->currentIndex()), ParamSpin->value());
        return;
    }
    // Any other language leaves without a message, so the choice of text below has just two cases.
    if (Language != 0 && Language != 1) return;
    Report({.title = QStringLiteral("FindWindow"),
            .text = Language == 0
                        ? QStringLiteral("Zentavo-Fenster nicht gefunden! Starten Sie Zentavo!")
                        : QStringLiteral("Zentavo not found! Start Zentavo first!"),
            .wait = TNotice::TWait::Answer});
}

void TForm1::HelpBtnClick() {
    ShowHelp(2900);
}
