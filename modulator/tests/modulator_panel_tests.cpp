/*
 * Drives the modulator panel with clicks, keys and remote codes and checks three things against
 * each other: the lamps and fields on the screen, the values in the panel's TModulator, and the
 * plays recorded by an in-memory sound player. Files are really computed, into a temporary program
 * folder, and the computation runs inside the click or key that starts it. What depends on the
 * panel's timer, such as the return to Stopped after a single play, is awaited by pumping events,
 * and some tests replace the tick count to control that time exactly.
 */
#include "common/ProgramFolder.h"
#include "modulator/DLG_Modulator.h"

#include "i18n/HtmlHelp.h"
#include "i18n/Sprachen.h"
#include "testing/BoxWatch.h"
#include "testing/MemoryMultimedia.h"
#include "testing/TestSupport.h"
#include "widgets/InstrumentControls.h"
#include "widgets/LedLamp.h"
#include "widgets/Notice.h"
#include "widgets/PushArea.h"
#include "widgets/Scaling.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using Display = TModulatorForm::TPlayDisplay;

// Builds a fresh panel for each test. The form is declared last and reset in TearDown, so it is
// gone before the driver it points to and the media it plays through.
class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        SetProgramFolder(dir.path() + "/");
        form = std::make_unique<TModulatorForm>();
        form->AudioDriver = &driver;
        form->Modulator->SetDuration(1); // 0.1 s files keep the tests quick
        form->show();
        form->activateWindow();
        // QApplication::focusWidget() is null while no window of the program is active, so the
        // focus checks need this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        // The stop lamp lights only at the first timer tick; without the wait a test would begin
        // with all three play lamps dark.
        ASSERT_TRUE(PumpUntil([&] { return Lamp("StopLamp"); }, 1000));
    }
    void TearDown() override { form.reset(); }

    template <class T = QWidget> T* Child(const char* name) const {
        T* w = form->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    bool Lamp(const char* name) const { return Child<TLedLamp>(name)->isActive(); }
    void Press(const char* area) { QTest::mouseClick(Child(area), Qt::LeftButton); }
    // Keys go to DummyEdit unless a test names another widget, since that field holds the focus
    // while nobody is editing.
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier,
             const char* target = "DummyEdit") {
        QTest::keyClick(Child(target), key, mods);
    }
    // Start, Stop and Loop lamps as one state.
    Display Shown() const {
        const bool start = Lamp("StartLamp"), stop = Lamp("StopLamp"), loop = Lamp("LoopLamp");
        if (stop && !start && !loop) return Display::Stopped;
        if (start && !stop && !loop) return Display::Once;
        if (loop && !start && !stop) return Display::Looping;
        return Display::None;
    }
    bool DummyHasFocus() const { return QApplication::focusWidget() == Child("DummyEdit"); }
    TSpinField* Spin(const char* name) const { return Child<TSpinField>(name); }

    QTemporaryDir dir;
    TMemoryMultimedia media;
    TAudioDriver driver;
    std::unique_ptr<TModulatorForm> form;
};

// No event is handled between the constructor and PumpUntil, so the timer cannot have ticked when
// the three lamps are found dark.
TEST(PanelCreation, LampsDarkUntilTheFirstTimerTickShowsStopped) {
    TMemoryMultimedia media;
    TModulatorForm form;
    EXPECT_FALSE(form.findChild<TLedLamp*>("StartLamp")->isActive());
    EXPECT_FALSE(form.findChild<TLedLamp*>("StopLamp")->isActive());
    EXPECT_FALSE(form.findChild<TLedLamp*>("LoopLamp")->isActive());
    EXPECT_TRUE(PumpUntil([&] { return form.PlayDisplay() == Display::Stopped; }, 1000));
    EXPECT_FALSE(form.findChild<QProgressBar*>("CalcProgress")->isVisible());
    EXPECT_EQ(form.windowTitle(), "Zentavo 2.0 - Modulator");
}

// Whatever the tick count (shortly after boot, or after it wrapped), the first tick finds no
// single play to wait for and shows the stopped state.
TEST(PanelCreation, FirstTickShowsStoppedWhateverTheTickCount) {
    TMemoryMultimedia media;
    // The values cover a count below, at and far above the period. If the panel took a start mark
    // of 0 for a running play, a count of 1000 would look like a play with 1000 ms still to go,
    // and the stop lamp would stay dark.
    for (uint32_t now : {0u, 1000u, 2000u, 0xFFFFFFFFu}) {
        TModulatorForm form; // a period of 2 s
        // Replaced before the first event is pumped, so the first tick already reads this count.
        form.TickCount = [now] { return now; };
        EXPECT_TRUE(PumpUntil([&] { return form.PlayDisplay() == Display::Stopped; }, 1000)) << now;
    }
}

TEST_F(PanelTest, StartIgnoredWhileLoopingThenStopAndStartPlaysOnce) {
    Press("LoopShape");
    EXPECT_EQ(Shown(), Display::Looping);
    ASSERT_EQ(media.soundPlayer.plays.size(), 1u);
    EXPECT_TRUE(media.soundPlayer.plays[0].loop);
    EXPECT_TRUE(DummyHasFocus());

    // Both clicks must be ignored: the display stays on Looping and the list of plays does not
    // grow.
    Press("StartShape");
    Press("LoopShape");
    EXPECT_EQ(Shown(), Display::Looping);
    EXPECT_EQ(media.soundPlayer.plays.size(), 1u);

    Press("StopShape");
    EXPECT_EQ(Shown(), Display::Stopped);
    EXPECT_FALSE(media.soundPlayer.isPlaying());
    Press("StartShape");
    EXPECT_EQ(Shown(), Display::Once);
    ASSERT_EQ(media.soundPlayer.plays.size(), 2u);
    EXPECT_FALSE(media.soundPlayer.plays[1].loop);
    // The Loop click had set this flag; the Start click must clear it, or TModulator::Start would
    // pass it on and the single play would repeat.
    EXPECT_FALSE(form->Modulator->Loop());
}

TEST_F(PanelTest, FieldChangeWhileLoopingStopsAndTheNextStartComputes) {
    Press("LoopShape");
    ASSERT_TRUE(media.soundPlayer.isPlaying());

    TSpinField* fo = Spin("foSpin");
    fo->setFocus();
    // One step up is 100 Hz, from 2000 to 2100. The Loop click has computed the file and cleared
    // Changed, so SetFo flips the flag again, and SetChanged then stops the player and fires
    // OnChange.
    QTest::keyClick(fo, Qt::Key_Up);
    EXPECT_EQ(form->Modulator->Fo(), 2100);
    EXPECT_EQ(Shown(), Display::Stopped);
    EXPECT_FALSE(media.soundPlayer.isPlaying());
    EXPECT_TRUE(form->Modulator->Changed());

    // With the old file gone, its return after the click proves that CalcWave ran and did not just
    // replay what was there.
    QFile::remove(form->Modulator->FileName());
    Press("StartShape");
    EXPECT_TRUE(QFileInfo::exists(form->Modulator->FileName()));
    EXPECT_FALSE(form->Modulator->Changed());
}

TEST_F(PanelTest, SinglePlayReturnsToStoppedAfterOnePeriod) {
    Spin("SekundenSpin")->setValue(2); // 0.2 s
    ASSERT_EQ(form->Modulator->Duration(), 2);
    Press("StartShape");
    QElapsedTimer clock; // the period runs from the end of the computation
    clock.start();
    // The click returns only after the file is computed, so the computing time does not count
    // towards the limits below.
    ASSERT_EQ(Shown(), Display::Once);
    ASSERT_TRUE(PumpUntil([&] { return Shown() == Display::Stopped; }, 3000));
    EXPECT_GE(clock.elapsed(), 200);
    // One period and one timer interval, with room for a loaded machine.
    EXPECT_LE(clock.elapsed(), 1500);
}

// The period is measured on the 32-bit tick count, which wraps after 49.7 days; a play that
// spans the wrap still ends after one period, and not before.
TEST_F(PanelTest, SinglePlayEndsAfterOnePeriodAcrossTheTickWrap) {
    uint32_t now = 0xFFFFFF00u;
    // Captured by reference, so assigning to now moves the panel's clock while the real timer
    // keeps ticking.
    form->TickCount = [&] { return now; };
    Spin("SekundenSpin")->setValue(5); // 500 ms
    Press("StartShape");
    ASSERT_EQ(Shown(), Display::Once);
    // The play starts at 0xFFFFFF00. In 32-bit unsigned arithmetic these counts lie 255, 256 and
    // 500 ms after it, though the last two are smaller numbers than the start. At exactly 500 the
    // play still counts as running; 501 below ends it.
    for (uint32_t at : {0xFFFFFFFFu, 0u, 0xFFFFFF00u + 500}) {
        now = at;
        PumpEvents(250); // two ticks
        EXPECT_EQ(Shown(), Display::Once) << at;
    }
    now = 0xFFFFFF00u + 501;
    EXPECT_TRUE(PumpUntil([&] { return Shown() == Display::Stopped; }, 1000));
}

// Remembers the state a lamp was last painted in.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(TLedLamp* watched) : lamp(watched) { lamp->installEventFilter(this); }
    // An event filter runs before the lamp handles the event, so isActive() is the state about to
    // be drawn. Returning false lets the lamp go on and paint itself.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = lamp->isActive();
        return false;
    }
    TLedLamp* lamp;
    // Empty until the first paint after the watch was installed, which keeps \"not painted\" apart
    // from \"painted dark\".
    std::optional<bool> painted;
};

// The computation holds the thread, so the lamps must be on the screen before it begins.
TEST_F(PanelTest, LoopLampsArePaintedBeforeTheComputation) {
    Spin("SekundenSpin")->setValue(10);
    ASSERT_TRUE(form->Modulator->Changed());
    // Works off the paints still pending from the set-up, so what the watches record comes from
    // the click.
    PumpEvents(50);
    PaintWatch loop(Child<TLedLamp>("LoopLamp")), stop(Child<TLedLamp>("StopLamp"));
    bool computing = false;
    std::optional<bool> loopAtStart, stopAtStart;
    auto panelHandler = form->Modulator->onCalc;
    form->Modulator->onCalc = [&](TModulator* m) {
        // CalcWave calls onCalc from its first frame on. Only that first call takes the lamp
        // states; later ones could be the result of painting during the computation and would
        // prove nothing about the order.
        if (!computing) {
            computing = true;
            loopAtStart = loop.painted;
            stopAtStart = stop.painted;
        }
        // The panel's own handler still runs, so the wrapped computation behaves as it does
        // without the test.
        panelHandler(m);
    };
    Press("LoopShape");
    ASSERT_TRUE(computing);
    EXPECT_EQ(loopAtStart, std::optional(true));
    EXPECT_EQ(stopAtStart, std::optional(false));
}

// A Temp.wav that cannot be written is told once; nothing plays and the lamps stay stopped.
TEST_F(PanelTest, FileThatCannotBeWrittenIsReportedOnce) {
    std::vector<QString> reports;
    const TReportInstall report([&](const TNotice& n) {
        reports.push_back(n.title + ": " + n.text);
        EXPECT_EQ(n.owner, form.get());
        EXPECT_EQ(n.wait, TNotice::TWait::None);
    });
    const QString file = form->Modulator->FileName();
    // A directory that is not empty takes the place of Temp.wav, so the finished file cannot be
    // moved to that name and CalcWave returns false.
    ASSERT_TRUE(QDir().mkpath(file + "/held")); // in the way of the file
    Spin("SekundenSpin")->setValue(3);
    // Changed stays set after each failure, so all three clicks compute and fail anew. Three
    // failures must still give one report.
    for (const char* area : {"StartShape", "LoopShape", "StartShape"}) {
        Press(area);
        EXPECT_EQ(Shown(), Display::Stopped) << area;
    }
    EXPECT_TRUE(media.soundPlayer.plays.empty());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].startsWith("Zentavo 2.0 - Modulator: ")) << reports[0].toStdString();
    EXPECT_TRUE(reports[0].contains(QDir::toNativeSeparators(file))) << reports[0].toStdString();

    // Once the directory is gone the same parameters can be written, and this success is what
    // allows the next failure to be reported.
    ASSERT_TRUE(QDir(file).removeRecursively());
    Press("StartShape");
    EXPECT_EQ(Shown(), Display::Once);
    EXPECT_EQ(media.soundPlayer.plays.size(), 1u);
    Press("StopShape");

    // Written once since, a new failure is told again.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkpath(file + "/held"));
    // Changed is clear after the successful write, so here it is the size check in Start that
    // finds the file missing and computes again.
    Press("LoopShape");
    EXPECT_EQ(Shown(), Display::Stopped);
    EXPECT_EQ(reports.size(), 2u);
}

// The box does not hold the thread: a remote Start is answered while it is still open.
TEST_F(PanelTest, WriteFailureBoxHoldsNobodyUp) {
    const QString file = form->Modulator->FileName();
    ASSERT_TRUE(QDir().mkpath(file + "/held"));
    // Shows the real message box here, where the test before only collected the notices.
    const TReportInstall boxes([](const TNotice& n) { ShowNotice(n, nullptr); });
    TBoxWatch watch;
    form->show();
    // Code 34 is the remote Start; the write fails inside this call, which must return although
    // the box is open.
    form->OnRemote(34, 0);
    watch.Returned();
    EXPECT_EQ(Shown(), Display::Stopped);
    QMessageBox* box = nullptr;
    // The box is a window of its own, so it is looked up among the top-level widgets; the
    // visibility test skips boxes that are already closed.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
    ASSERT_NE(box, nullptr) << "the failure was not shown";
    EXPECT_FALSE(box->isModal());
    EXPECT_TRUE(box->text().contains(file)) << qPrintable(box->text());
    PumpEvents(300);
    EXPECT_FALSE(watch.Held());
    ASSERT_TRUE(QDir(file).removeRecursively());
}

TEST_F(PanelTest, ClosingWhileLoopingSilencesAndHides) {
    Press("LoopShape");
    ASSERT_TRUE(media.soundPlayer.isPlaying());
    // Closing hides the form without destroying it, so the same object can be shown again below
    // and must play as before.
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(media.soundPlayer.isPlaying());
    EXPECT_EQ(Shown(), Display::Stopped);
    form->show();
    Press("StartShape");
    EXPECT_EQ(Shown(), Display::Once);
}

TEST_F(PanelTest, KeysPressTheAreasWhateverTheModifiers) {
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        Display display;
        bool fm, am, noise;
    };
    // The rows build on each other: each starts from the state the row before has left. Alt+N, for
    // example, turns noise on and FM off while AM stays on from Ctrl+A, and the F that follows
    // swaps noise for FM again. A plain M changes nothing.
    const Step steps[] = {
        {Qt::Key_S, Qt::NoModifier, Display::Once, true, false, false},
        {Qt::Key_Escape, Qt::NoModifier, Display::Stopped, true, false, false},
        {Qt::Key_L, Qt::ShiftModifier, Display::Looping, true, false, false},
        {Qt::Key_Space, Qt::NoModifier, Display::Stopped, true, false, false},
        {Qt::Key_A, Qt::ControlModifier, Display::Stopped, true, true, false},
        {Qt::Key_N, Qt::AltModifier, Display::Stopped, false, true, true},
        {Qt::Key_F, Qt::NoModifier, Display::Stopped, true, true, false},
        {Qt::Key_M, Qt::NoModifier, Display::Stopped, true, true, false},
        {Qt::Key_S, Qt::ShiftModifier, Display::Once, true, true, false},
    };
    for (const Step& s : steps) {
        Key(s.key, s.mods);
        EXPECT_EQ(Shown(), s.display) << s.key;
        EXPECT_EQ(form->Modulator->FM(), s.fm) << s.key;
        EXPECT_EQ(Lamp("FMLamp"), s.fm) << s.key;
        EXPECT_EQ(form->Modulator->AM(), s.am) << s.key;
        EXPECT_EQ(Lamp("AMLamp"), s.am) << s.key;
        EXPECT_EQ(form->Modulator->Noise(), s.noise) << s.key;
        EXPECT_EQ(Lamp("NoiseLamp"), s.noise) << s.key;
        // The keys were sent to this field, so an empty text shows that they were taken as
        // commands and not typed.
        EXPECT_TRUE(Child<QLineEdit>("DummyEdit")->text().isEmpty()) << s.key;
    }
}

TEST_F(PanelTest, CtrlMBringsTheFrontPanelAndF1OpensHelp) {
    int fronts = 0;
    std::vector<int> topics;
    form->OnBringFrontPanel = [&] { ++fronts; };
    SetHelpHandler([&](const THelpTarget& t) { topics.push_back(t.Topic); });
    // M alone must not count; only the combination with Ctrl brings the front panel.
    Key(Qt::Key_M);
    EXPECT_EQ(fronts, 0);
    Key(Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(fronts, 1);
    Key(Qt::Key_F1);
    EXPECT_EQ(topics, std::vector<int>{1600});
    // The handler is global and refers to the local topics, so it must not outlive this test.
    SetHelpHandler(nullptr);
}

TEST_F(PanelTest, KeysInAVisibleFieldActButNeverTypeIntoIt) {
    TSpinField* fo = Spin("foSpin");
    fo->setFocus();
    const QString before = fo->text();
    // Sent straight to the spin field: S and Space have to start and stop from there too and leave
    // its text as it was.
    Key(Qt::Key_S, Qt::NoModifier, "foSpin");
    EXPECT_EQ(Shown(), Display::Once);
    Key(Qt::Key_Space, Qt::NoModifier, "foSpin");
    EXPECT_EQ(Shown(), Display::Stopped);
    EXPECT_EQ(fo->text(), before);

    auto* combo = Child<QComboBox>("ModCombo");
    combo->setFocus();
    Key(Qt::Key_S, Qt::NoModifier, "ModCombo"); // would jump to "Sinus" in a plain list
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(form->Modulator->LFOMode(), LfoUp);
}

TEST_F(PanelTest, RemoteCodesPressAreasAndSetFields) {
    TModulator& m = *form->Modulator;
    form->OnRemote(34, 0);
    EXPECT_EQ(Shown(), Display::Once);
    form->OnRemote(36, 0); // loop only from the stopped state
    // A single play is running, so the Loop code is ignored until code 35 has stopped it.
    EXPECT_EQ(Shown(), Display::Once);
    form->OnRemote(35, 0);
    EXPECT_EQ(Shown(), Display::Stopped);
    form->OnRemote(36, 0);
    EXPECT_EQ(Shown(), Display::Looping);
    // The stop code works with any parameter; 123 does as well as 0.
    form->OnRemote(35, 123);
    EXPECT_EQ(Shown(), Display::Stopped);

    struct Case {
        uint32_t code;
        int32_t lParam;
        bool fm, am, noise;
    };
    // The codes set a state and do not toggle it: 38 with 1 twice leaves AM on. The parameters 1
    // and 5 switch on, 0 and -3 switch off. The rows run in order, so 39 with 1 turns noise on and
    // keeps AM, and 37 with 1 then brings FM back and drops noise.
    const Case toggles[] = {
        {37, 5, true, false, false},  {37, 0, false, false, false}, {38, 1, false, true, false},
        {38, 1, false, true, false},  {39, 1, false, true, true},   {37, 1, true, true, false},
        {38, -3, true, false, false}, {39, 0, true, false, false},
    };
    for (const Case& c : toggles) {
        form->OnRemote(c.code, c.lParam);
        EXPECT_EQ(m.FM(), c.fm) << c.code << " " << c.lParam;
        EXPECT_EQ(m.AM(), c.am) << c.code << " " << c.lParam;
        EXPECT_EQ(m.Noise(), c.noise) << c.code << " " << c.lParam;
        EXPECT_EQ(Lamp("FMLamp"), c.fm);
        EXPECT_EQ(Lamp("AMLamp"), c.am);
        EXPECT_EQ(Lamp("NoiseLamp"), c.noise);
    }

    auto* combo = Child<QComboBox>("ModCombo");
    form->OnRemote(45, 4);
    EXPECT_EQ(combo->currentIndex(), 4);
    EXPECT_EQ(m.LFOMode(), LfoSinus);
    form->OnRemote(45, 7); // outside the list: ignored
    form->OnRemote(45, -1);
    EXPECT_EQ(combo->currentIndex(), 4);
    EXPECT_EQ(m.LFOMode(), LfoSinus);

    struct Field {
        uint32_t code;
        int32_t lParam;
        const char* spin;
        int shown;
        // Pointer to the getter of the value behind the field, so one loop can check the field and
        // the modulator together.
        int32_t (TModulator::*get)() const;
    };
    // Values out of range are clamped on this path, 6001 to 6000 and 0 to 1, whereas the setters
    // of TModulator would refuse them and keep the old value. The modulator must end up with the
    // same number that the field shows.
    const Field fields[] = {
        {46, 0, "SekundenSpin", 1, &TModulator::Duration},
        {46, 6001, "SekundenSpin", 6000, &TModulator::Duration},
        {46, 25, "SekundenSpin", 25, &TModulator::Duration},
        {47, 30000, "foSpin", 20000, &TModulator::Fo},
        {47, 3000, "foSpin", 3000, &TModulator::Fo},
        {48, -5, "fuSpin", 1, &TModulator::Fu},
        {48, 500, "fuSpin", 500, &TModulator::Fu},
        {49, 150, "AMSpin", 100, &TModulator::AMPercent},
        {49, 0, "AMSpin", 1, &TModulator::AMPercent},
        {49, 35, "AMSpin", 35, &TModulator::AMPercent},
    };
    for (const Field& f : fields) {
        // Moves the focus away from DummyEdit first; otherwise the check that the remote code
        // returns it there would pass without any effect.
        Spin(f.spin)->setFocus();
        form->OnRemote(f.code, f.lParam);
        EXPECT_EQ(Spin(f.spin)->value(), f.shown) << f.code << " " << f.lParam;
        EXPECT_EQ((m.*f.get)(), f.shown) << f.code << " " << f.lParam;
        EXPECT_TRUE(DummyHasFocus()) << f.code;
    }

    const size_t plays = media.soundPlayer.plays.size();
    form->OnRemote(33, 1); // the front panel's codes do nothing here
    form->OnRemote(54, 1);
    EXPECT_EQ(media.soundPlayer.plays.size(), plays);
}

TEST_F(PanelTest, FmAndNoiseLampsFollowTheExclusion) {
    // After this click Changed is set, and nothing computes a file in between, so SetChanged
    // returns early for the next clicks and OnChange stays quiet. The lamps must therefore follow
    // the exclusion without relying on that callback.
    Press("NoiseShape");
    EXPECT_TRUE(Lamp("NoiseLamp"));
    EXPECT_FALSE(Lamp("FMLamp"));
    Press("FMShape");
    EXPECT_TRUE(Lamp("FMLamp"));
    EXPECT_FALSE(Lamp("NoiseLamp"));
    Press("NoiseShape");
    EXPECT_FALSE(Lamp("FMLamp"));
    EXPECT_TRUE(Lamp("NoiseLamp"));
}

TEST_F(PanelTest, TypingZeroIntoAmSpinLeavesAmPercent) {
    TSpinField* am = Spin("AMSpin");
    am->setFocus();
    am->selectAll();
    // The 0 replaces the selected text, but it lies below the lower limit of 1, so the modulator
    // keeps its 100 while the field is being edited. Return then puts the field back to 100 and
    // hands the focus to DummyEdit.
    QTest::keyClick(am, Qt::Key_0);
    EXPECT_EQ(form->Modulator->AMPercent(), 100);
    QTest::keyClick(am, Qt::Key_Return);
    EXPECT_EQ(form->Modulator->AMPercent(), 100);
    EXPECT_EQ(am->value(), 100);
    EXPECT_TRUE(DummyHasFocus());

    am->setFocus();
    am->selectAll();
    QTest::keyClicks(am, "40");
    // The Enter key of the number pad must finish the entry just as Return does.
    QTest::keyClick(am, Qt::Key_Enter);
    EXPECT_EQ(form->Modulator->AMPercent(), 40);
}

TEST_F(PanelTest, ProgressBarShownOnlyWhileComputing) {
    auto* bar = Child<QProgressBar>("CalcProgress");
    EXPECT_FALSE(bar->isVisible());
    std::vector<int> painted;
    bool everVisible = false;
    auto panelHandler = form->Modulator->onCalc;
    form->Modulator->onCalc = [&](TModulator* m) {
        // The panel's handler runs first, so the bar is read after it has been updated for this
        // frame. Repeated values are dropped, which leaves one entry for each change.
        panelHandler(m);
        everVisible = everVisible || bar->isVisible();
        if (painted.empty() || painted.back() != bar->value()) painted.push_back(bar->value());
    };
    // A file of 1 s has far more than 200 frames, so CalcPercent passes through the steps from 0
    // to 100 one by one, enough for the 50 different values asked for below.
    Spin("SekundenSpin")->setValue(10);
    Press("StartShape");
    EXPECT_TRUE(everVisible);
    EXPECT_FALSE(bar->isVisible());
    ASSERT_GE(painted.size(), 50u);
    EXPECT_EQ(*std::max_element(painted.begin(), painted.end()), 100);
    // The ends are left out: the first entry may be a value from before the computation, and the
    // last call of onCalc comes after CalcWave has set CalcPercent back to 0. In between the bar
    // may only rise.
    EXPECT_TRUE(std::is_sorted(painted.begin() + 1, painted.end() - 1));
}

TEST_F(PanelTest, ControlsAnpassenCopiesTheModulatorButNotThePlayLamps) {
    TModulator& m = *form->Modulator;
    Press("LoopShape");
    m.SetLoop(true);
    // Set on the modulator directly, past the fields, so that the fields can get these values only
    // from ControlsAnpassen.
    m.SetDuration(123);
    m.SetFo(4321);
    m.SetFu(321);
    m.SetAMPercent(55);
    // Switches FM off as well, which is why the FM lamp is expected to be dark below.
    m.SetNoise(true);
    m.SetAM(true);
    m.SetLFOMode(LfoTriangle);
    // Taken after the setters, since the first of them to raise Changed has already stopped the
    // loop. The comparison then covers ControlsAnpassen alone.
    const Display before = Shown();
    form->ControlsAnpassen();
    EXPECT_EQ(Spin("SekundenSpin")->value(), 123);
    EXPECT_EQ(Spin("foSpin")->value(), 4321);
    EXPECT_EQ(Spin("fuSpin")->value(), 321);
    EXPECT_EQ(Spin("AMSpin")->value(), 55);
    EXPECT_EQ(Child<QComboBox>("ModCombo")->currentIndex(), 2);
    EXPECT_FALSE(Lamp("FMLamp"));
    EXPECT_TRUE(Lamp("AMLamp"));
    EXPECT_TRUE(Lamp("NoiseLamp"));
    EXPECT_EQ(Shown(), before);
    EXPECT_TRUE(DummyHasFocus());

    // 9 lies outside the five list entries, so the list shows none of them. Clearing the choice
    // must not write a mode back: the modulator still holds 9 afterwards.
    m.SetLFOMode(TLFOMode(9)); // from a broken preset: no entry is chosen
    form->ControlsAnpassen();
    EXPECT_EQ(Child<QComboBox>("ModCombo")->currentIndex(), -1);
    EXPECT_EQ(m.LFOMode(), TLFOMode(9));
}

TEST_F(PanelTest, LampsLetClicksThroughToTheirAreas) {
    const std::pair<const char*, const char*> pairs[] = {
        {"StartLamp", "StartShape"}, {"StopLamp", "StopShape"}, {"LoopLamp", "LoopShape"},
        {"FMLamp", "FMShape"},       {"AMLamp", "AMShape"},     {"NoiseLamp", "NoiseShape"},
    };
    for (const auto& [lamp, area] : pairs) {
        QWidget* l = Child(lamp);
        // childAt skips widgets that are transparent to the mouse, so finding the area at the
        // centre of the lamp shows that a click there reaches the area.
        EXPECT_EQ(form->childAt(l->geometry().center()), Child(area)) << lamp;
        // The tag tells the areas apart and is not their order on the panel: Start 1, Stop 2, FM
        // 3, AM 4, Loop 5, Noise 6.
        EXPECT_EQ(Child<TPushArea>(area)->Tag, std::string(area) == "StartShape"  ? 1
                                               : std::string(area) == "StopShape" ? 2
                                               : std::string(area) == "FMShape"   ? 3
                                               : std::string(area) == "AMShape"   ? 4
                                               : std::string(area) == "LoopShape" ? 5
                                                                                  : 6);
    }
    EXPECT_GE(Child("DummyEdit")->y(), form->height()); // out of sight
}

TEST_F(PanelTest, TextColourLettersLabelsAndBarsOnly) {
    // The labels take the colour as their text and the bars as their background, while the text of
    // the number fields must stay lime.
    form->ApplyTextColour(QColor(200, 10, 10));
    for (const char* name : {"Label1", "Label2", "Label4", "Label14", "PresetLabel", "NoiseLabel",
                             "FMLabel", "Label11"})
        EXPECT_EQ(Child(name)->palette().color(QPalette::WindowText), QColor(200, 10, 10)) << name;
    for (const char* name : {"Shape1", "Shape2", "Shape3", "Shape5"})
        EXPECT_EQ(Child(name)->palette().color(QPalette::Window), QColor(200, 10, 10)) << name;
    EXPECT_EQ(Spin("foSpin")->palette().color(QPalette::Text), Lime);
}

TEST(PanelLanguage, EnglishTextsAndScaling) {
    TMemoryMultimedia media;
    // Language and resolution are set before the form is built, so that its texts and its size
    // come out right from the start.
    LanguageIndex = 1;
    SetPixelsPerInchForTesting(144);
    {
        TModulatorForm form;
        EXPECT_EQ(form.windowTitle(), "Zentavo 2.0 - modulator");
        EXPECT_EQ(form.findChild<QLabel*>("Label14")->text(), "LFO mode");
        EXPECT_EQ(form.findChild<QLabel*>("Label4")->text(), "Control");
        auto* combo = form.findChild<QComboBox*>("ModCombo");
        ASSERT_EQ(combo->count(), 5);
        EXPECT_EQ(combo->itemText(0), "Ramp up");
        EXPECT_EQ(combo->itemText(4), "Sine");
        EXPECT_EQ(combo->toolTip(), "Select LFO mode");
        EXPECT_EQ(form.findChild<QWidget*>("NoiseShape")->toolTip(), "Noise ON/OFF");
        EXPECT_EQ(form.findChild<QWidget*>("foSpin")->toolTip(), "upper frequency limit");
        // 144 against 96 pixels per inch is a factor of 1.5: 570 becomes 855, and 137 becomes
        // 205.5, rounded to 206.
        EXPECT_EQ(form.size(), QSize(855, 206));
    }
    // The first form is gone by now; a second one has to show the German texts at the unscaled
    // size, with nothing left over from the other settings.
    LanguageIndex = 0;
    SetPixelsPerInchForTesting(96);
    TModulatorForm form;
    EXPECT_EQ(form.windowTitle(), "Zentavo 2.0 - Modulator");
    EXPECT_EQ(form.findChild<QComboBox*>("ModCombo")->itemText(0), "Rampe aufwärts");
    EXPECT_EQ(form.findChild<QWidget*>("LoopShape")->toolTip(), "Schleife");
    EXPECT_EQ(form.size(), QSize(570, 137));
    // The setting holds for the whole process, so it is reset for the tests that run after this
    // one.
    SetPixelsPerInchForTesting(0);
}

} // namespace
