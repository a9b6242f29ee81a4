/*
 * Drives the real window and client functions over real local sockets, with a server thread, a
 * bare listening socket or nothing at the other end. The fixture puts the program folder and the
 * runtime folder in temporary folders, so the language file and the socket belong to the test
 * alone, and it records notices instead of showing them. A test sets language and density first,
 * then calls open(), because the window reads both while it is built.
 */
#include "common/ProgramFolder.h"
#include "common/Report.h"
#include "i18n/HtmlHelp.h"
#include "i18n/Sprachen.h"
#include "remote/RemoteServer.h"
#include "remote_tool/RemoteClient.h"
#include "remote_tool/TForm1.h"
#include "testing/Accelerators.h"
#include "testing/RemoteServerThread.h"
#include "testing/RemoteTestClient.h"
#include "testing/TestSupport.h"
#include "widgets/Scaling.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// One command as the server received it; the defaulted comparison lets whole lists be checked in
// order.
struct Command {
    uint32_t wParam;
    int32_t lParam;
    bool operator==(const Command&) const = default;
};

// The generator's socket on its own thread, since the tool's sends block the test's thread.
class ServerThread : public TRemoteServerThread {
public:
    ServerThread()
        : TRemoteServerThread([this](uint32_t w, int32_t l) {
              {
                  // The lock covers only the recording. It is released before the sleep below, so
                  // Received() can be called while the server is busy.
                  std::lock_guard lock(mutex);
                  received.push_back({w, l});
              }
              // Code 34 stands for a start that computes a long modulator file.
              if (w == 34 && busyMs > 0) {
                  // Raised after the command has been recorded, so a test that sees busy knows
                  // that code 34 is already in the list.
                  busy = true;
                  std::this_thread::sleep_for(std::chrono::milliseconds(busyMs));
                  busy = false;
              }
              return 0;
          }) {}
    // The callback uses the mutex and the list of this class, which are destroyed before the base
    // destructor runs. The thread therefore has to stop here, while they still exist.
    ~ServerThread() override { Stop(); }
    // Returns a copy made under the lock, so the caller can compare it while the server goes on
    // adding.
    std::vector<Command> Received() {
        std::lock_guard lock(mutex);
        return received;
    }

    // Set by the test and read in the server's callback, hence atomic. At 0, code 34 is handled
    // without delay like the others.
    std::atomic<int> busyMs{0};
    std::atomic<bool> busy{false};

private:
    std::mutex mutex;
    std::vector<Command> received;
};

struct Warning {
    QString caption, text;
};

class RemoteToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(runtime.isValid());
        SetProgramFolder(home.path());
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        // ZentavoSocketPath asks Qt for the folder at each call, so client and test both end up in
        // the temporary one from here on.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        // Equal to the design density, so geometry can be compared with the unscaled layout
        // numbers.
        SetPixelsPerInchForTesting(110);
    }
    void TearDown() override {
        // The window goes first, while the folders and the density it was built with are still in
        // force.
        form.reset();
        SetPixelsPerInchForTesting(0);
        SetProgramFolder({});
        // FormCreate writes this shared value; resetting it keeps one test's language out of the
        // next.
        LanguageIndex = 0;
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
    }
    // Takes effect only for windows built afterwards, so call it before open().
    void language(int index) {
        WriteTextFile(home.filePath("SPRACHE.INI"),
                      "[Sprache]\nSprache=" + QByteArray::number(index) + "\n");
    }
    // Showing the window runs FormShow before this returns, so labels, selection and width are
    // final. A second call destroys the earlier window, and references to it must not be used any
    // more.
    TForm1& open() {
        form = std::make_unique<TForm1>();
        form->show();
        return *form;
    }
    static QString findText(int32_t handle) {
        return QStringLiteral("FindWindow(´TZentavo´,nil)=%1").arg(handle);
    }

    QTemporaryDir home, runtime;
    QByteArray savedRuntime;
    std::vector<Warning> warnings;
    // Declared after the list it fills, so it is gone before the list is destroyed. Every notice
    // the tool raises is also checked to be one that waits for an answer.
    const TReportInstall report{[this](const TNotice& n) {
        warnings.push_back({n.title, n.text});
        EXPECT_EQ(n.wait, TNotice::TWait::Answer);
    }};
    std::unique_ptr<TForm1> form;
    // The handle expected from the server thread, which runs in this same process.
    const int32_t pid = static_cast<int32_t>(::getpid());
};

TEST_F(RemoteToolTest, WindowHasItsControlsAtTheirPlaces) {
    TForm1& f = open();
    EXPECT_EQ(f.windowTitle(), "Zentavo - Remote Control");
    // Only the height is compared here; the width is recomputed on show and has its own test.
    EXPECT_EQ(f.height(), 300);
    const struct {
        const char* name;
        QRect rect;
    } placed[] = {
        {"Label5", {10, 16, 356, 24}},       {"GroupBox1", {10, 51, 356, 139}},
        {"ControlCombo", {16, 43, 316, 27}}, {"ParamSpin", {16, 95, 123, 28}},
        {"HelpBtn", {9, 256, 92, 35}},       {"SpeedButton1", {224, 252, 142, 35}},
    };
    // Each rectangle is relative to the widget's parent, so those of ControlCombo and ParamSpin
    // count from the frame.
    for (const auto& p : placed) {
        auto* w = f.findChild<QWidget*>(p.name);
        ASSERT_NE(w, nullptr) << p.name;
        EXPECT_EQ(w->geometry(), p.rect) << p.name;
    }
    // These four take their size from their text and font, so only their existence and position
    // are checked.
    for (const char* name : {"Label3", "Label4", "Label2", "Label1"})
        EXPECT_NE(f.findChild<QLabel*>(name), nullptr) << name;
    EXPECT_EQ(f.Label3->pos(), QPoint(16, 23));
    EXPECT_EQ(f.Label4->pos(), QPoint(16, 75));
    EXPECT_EQ(f.Label2->pos(), QPoint(9, 212));
    EXPECT_EQ(f.Label1->pos(), QPoint(9, 232));
    EXPECT_EQ(f.Label3->parentWidget(), f.GroupBox1);
    EXPECT_TRUE(f.Label2->font().bold());
    EXPECT_TRUE(f.Label1->font().bold());
    EXPECT_EQ(f.Label5->alignment(), Qt::AlignCenter);
    EXPECT_EQ(f.Label5->palette().color(QPalette::WindowText), QColor(128, 0, 0));
    EXPECT_FALSE(f.ControlCombo->isEditable());
    EXPECT_EQ(f.ControlCombo->maxVisibleItems(), 60);
    EXPECT_EQ(f.ParamSpin->minimum(), 0);
    EXPECT_EQ(f.ParamSpin->maximum(), 100000);
    EXPECT_EQ(f.ParamSpin->value(), 0);
    // The constructor leaves index 0; 33 shows that FormShow has run.
    EXPECT_EQ(f.ControlCombo->currentIndex(), 33);
    EXPECT_EQ(f.HomePath, ProgramFolder());
}

TEST_F(RemoteToolTest, LanguagesGiveTextsAndCommandList) {
    const struct {
        int index;
        const char *heading, *send, *help, *first, *power, *last;
    } cases[] = {
        {0, "Testprogramm für Zentavo-Programmierschnittstelle", "&Senden", "&Hilfe",
         "   0: Frequenz Links Aufwärts", "   33: Power Ein/Aus",
         "   53: Frequenz Signalform Rechts"},
        {1, "Test program for Zentavo programming interface", "&Send", "&Help",
         "0: frequency left up", "33: power on/off", "53: frequency signal shape right"},
        {2, "Testprogramm für Zentavo-Programmierschnittstelle", "&Senden", "&Hilfe",
         "   0: Frequenz Links Aufwärts", "   33: Power Ein/Aus",
         "   53: Frequenz Signalform Rechts"},
    };
    // Language 2 has no texts of its own in the tool: heading, buttons and list fall back to
    // German, while the toolkit's texts are expected in English.
    for (const auto& c : cases) {
        language(c.index);
        TForm1& f = open();
        EXPECT_EQ(f.Language, c.index);
        EXPECT_EQ(f.Label5->text(), QString::fromUtf8(c.heading));
        EXPECT_EQ(f.SpeedButton1->text(), c.send);
        EXPECT_EQ(f.HelpBtn->text(), c.help);
        ASSERT_EQ(f.ControlCombo->count(), 54) << c.index;
        EXPECT_EQ(f.ControlCombo->itemText(0), QString::fromUtf8(c.first));
        EXPECT_EQ(f.ControlCombo->currentText(), QString::fromUtf8(c.power));
        EXPECT_EQ(f.ControlCombo->itemText(53), QString::fromUtf8(c.last));
        EXPECT_EQ(AcceleratorClashes(&f).join("; ").toStdString(), "") << c.index;
        // The toolkit's texts, the help window's search among them, follow the language.
        EXPECT_EQ(QCoreApplication::translate("QHelpSearchQueryWidget", "Search"),
                  c.index == 0 ? "Suche" : "Search");
    }
    // Every entry is its code, a colon and a name.
    const QStringList german = CommandList(0), english = CommandList(1);
    for (int code = 0; code < 54; ++code) {
        EXPECT_TRUE(german[code].startsWith(QStringLiteral("   %1: ").arg(code))) << code;
        EXPECT_TRUE(english[code].startsWith(QStringLiteral("%1: ").arg(code))) << code;
        // Longer than the bare prefix means that the code has a name, which catches an English
        // table that is too short.
        EXPECT_GT(english[code].size(), QStringLiteral("%1: ").arg(code).size());
    }
    EXPECT_EQ(german[44], "   44: Phase Links-Rechts");
    EXPECT_EQ(english[44], "44: Phase left-right");
    EXPECT_EQ(german[18], QString::fromUtf8("   18: Abschwächer Links 0db"));
    EXPECT_EQ(english[49], "49: modulator - AM percentage");
}

TEST_F(RemoteToolTest, LabelsWithoutAndWithAGenerator) {
    TForm1& f = open();
    // FormShow has already asked once with nobody listening, so the labels carry handle 0 and the
    // start command 33.
    EXPECT_EQ(f.Label2->text(), findText(0));
    EXPECT_EQ(f.Label1->text(), "SendMessage(0,1024,33,0)");

    // Started after the tool: the next change finds it.
    ServerThread server;
    ASSERT_TRUE(server.Start());
    // The value has to differ from the current 0, since setting the same value emits no signal and
    // the labels would stay as they are.
    f.ParamSpin->setValue(1);
    EXPECT_EQ(f.Label2->text(), findText(pid));
    EXPECT_EQ(f.Label1->text(), QStringLiteral("SendMessage(%1,1024,33,1)").arg(pid));
    f.ControlCombo->setCurrentIndex(53);
    EXPECT_EQ(f.Label1->text(), QStringLiteral("SendMessage(%1,1024,53,1)").arg(pid));
    // Finding sends no command.
    EXPECT_TRUE(server.Received().empty());
}

TEST_F(RemoteToolTest, SendReachesTheGeneratorBeforeReturning) {
    ServerThread server;
    ASSERT_TRUE(server.Start());
    TForm1& f = open();
    f.ControlCombo->setCurrentIndex(40);
    f.ParamSpin->setValue(440);
    QTest::mouseClick(f.SpeedButton1, Qt::LeftButton);
    // No waiting is needed between click and check: the send returns only after the reply, and the
    // server records a command before it replies.
    EXPECT_EQ(server.Received(), (std::vector<Command>{{40, 440}}));
    f.ControlCombo->setCurrentIndex(53);
    // The upper end of the spin box, and more than 16 bits can hold, so the parameter has to
    // travel at full width.
    f.ParamSpin->setValue(100000);
    f.SpeedButton1Click();
    EXPECT_EQ(server.Received(), (std::vector<Command>{{40, 440}, {53, 100000}}));
    EXPECT_EQ(f.Label1->text(), QStringLiteral("SendMessage(%1,1024,53,100000)").arg(pid));
    EXPECT_TRUE(warnings.empty());
}

TEST_F(RemoteToolTest, WarnsWhenNoGeneratorRuns) {
    const struct {
        int index;
        const char* text; // nullptr: no message
    } cases[] = {
        {0, "Zentavo-Fenster nicht gefunden! Starten Sie Zentavo!"},
        {1, "Zentavo not found! Start Zentavo first!"},
        {2, nullptr},
    };
    // Language 2 sends the click down the path without a message; the label must still show handle
    // 0.
    for (const auto& c : cases) {
        // The list lives as long as the fixture, so each case starts by emptying it.
        warnings.clear();
        language(c.index);
        TForm1& f = open();
        QTest::mouseClick(f.SpeedButton1, Qt::LeftButton);
        EXPECT_EQ(f.Label2->text(), findText(0));
        if (!c.text) {
            EXPECT_TRUE(warnings.empty()) << c.index;
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u) << c.index;
        EXPECT_EQ(warnings[0].caption, "FindWindow");
        EXPECT_EQ(warnings[0].text, c.text);
    }
}

// A connection that succeeds is the generator, however long it is busy: the tool waits, as a
// synchronous send does, instead of reporting it missing.
TEST_F(RemoteToolTest, SendWaitsWhileTheGeneratorIsBusy) {
    ServerThread server;
    ASSERT_TRUE(server.Start());
    TForm1& f = open();
    // Set before the server becomes busy, because each change asks for the handle and would itself
    // have to wait.
    f.ControlCombo->setCurrentIndex(40);
    f.ParamSpin->setValue(440);

    // Far beyond the 500 ms allowed for connecting, so a client that applied that limit to the
    // reply as well would fail here.
    server.busyMs = 2500;
    QLocalSocket other; // another sender starts the long computation
    other.connectToServer(ZentavoSocketPath());
    ASSERT_TRUE(other.waitForConnected(1000));
    other.write(Frame(1024, 34, 0));
    ASSERT_TRUE(other.waitForBytesWritten(1000));
    // Without this wait the click could overtake the other sender, and the order checked below
    // would be left to chance.
    ASSERT_TRUE(PumpUntil([&] { return server.busy.load(); }, 2000));

    f.SpeedButton1Click();
    EXPECT_TRUE(warnings.empty());
    // Both commands arrive once and in order: the long one from the other sender, then the tool's.
    EXPECT_EQ(server.Received(), (std::vector<Command>{{34, 0}, {40, 440}}));
    EXPECT_EQ(f.Label2->text(), findText(pid));
}

// Something at the socket's place that hangs up without answering is not the generator.
TEST_F(RemoteToolTest, SocketThatHangsUpUnansweredCountsAsNotFound) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, QFile::encodeName(ZentavoSocketPath()).constData());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    // Listening before the thread starts lets the connections succeed even if accept has not been
    // reached yet; what fails is the wait for a reply.
    ASSERT_EQ(::listen(fd, 4), 0);
    std::thread hangUp([fd] {
        // Two rounds for the two requests below, one connection each. With fewer, the second
        // request would wait without end for a hang-up; with more, the thread would stay in accept
        // and join would never return.
        for (int i = 0; i < 2; ++i) {
            const int peer = ::accept(fd, nullptr, nullptr);
            if (peer >= 0) ::close(peer);
        }
    });
    // The same missing reply shows up as 0 from one function and as false from the other.
    EXPECT_EQ(FindZentavo(), 0);
    EXPECT_FALSE(SendZentavoCommand(33, 1));
    hangUp.join();
    ::close(fd);
}

TEST_F(RemoteToolTest, HelpOpensTopic2900) {
    std::vector<int> topics;
    SetHelpHandler([&](const THelpTarget& t) { topics.push_back(t.Topic); });
    TForm1& f = open();
    QTest::mouseClick(f.HelpBtn, Qt::LeftButton);
    // The handler refers to the local list, so it is removed before that list goes out of scope.
    SetHelpHandler(nullptr);
    EXPECT_EQ(topics, std::vector<int>{2900});
}

TEST_F(RemoteToolTest, ShowSetsTheWidthFromTheFrame) {
    // 10 x 2.8 + 356 = 384 is the unscaled frame. The next two pairs are the same frame scaled
    // from 110 to 96 and to 144 and rounded: 9 and 311, 13 and 466.
    EXPECT_EQ(FormWidth(10, 356), 384);
    EXPECT_EQ(FormWidth(9, 311), 336);  // 336.2
    EXPECT_EQ(FormWidth(13, 466), 502); // 502.4
    EXPECT_EQ(FormWidth(15, 100), 142); // 142.0
    for (int ppi : {110, 96, 144, 192}) {
        // Has to come before open(), since the constructor does the scaling.
        SetPixelsPerInchForTesting(ppi);
        TForm1& f = open();
        EXPECT_EQ(f.GroupBox1->geometry(), QRect(MulDiv(10, ppi, 110), MulDiv(51, ppi, 110),
                                                 MulDiv(356, ppi, 110), MulDiv(139, ppi, 110)))
            << ppi;
        // The width follows from the frame after scaling, not from scaling 384. At 192 the frame
        // is at 17 and 621 wide, so 47.6 + 621 = 668.6 gives 669, while 384 scaled would give 670.
        EXPECT_EQ(f.width(), FormWidth(f.GroupBox1->x(), f.GroupBox1->width())) << ppi;
        EXPECT_EQ(f.height(), MulDiv(300, ppi, 110)) << ppi;
    }
}

} // namespace
