// The windows on a real X server under a window manager, which frames them with a title bar:
// where they appear, where the close stores them, and that they stay on the screen.
#include "PanelFixture.h"
#include "i18n/HelpWindow.h"
#include "persistence/SettingsFile.h"
#include "widgets/Scaling.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QStandardPaths>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// A private X server (Xvfb) with openbox on it, for the whole run.
class TXDesktop {
public:
    ~TXDesktop() {
        for (pid_t pid : {wm, server})
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                ::waitpid(pid, nullptr, 0);
            }
    }
    // Empty on success, else why not.
    std::string Start(const QTemporaryDir& dir) {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        const QString openbox = QStandardPaths::findExecutable("openbox");
        if (xvfb.isEmpty() || openbox.isEmpty()) return "Xvfb or openbox is not installed";
        int out[2];
        if (::pipe(out) != 0) return "no pipe";
        // Xvfb picks a free display and writes its number to the pipe.
        server = spawn({xvfb, "-displayfd", QString::number(out[1]), "-screen", "0", "1600x1000x24",
                        "-nolisten", "tcp"},
                       {}, out[1]);
        ::close(out[1]);
        std::string number;
        pollfd p{out[0], POLLIN, 0};
        char c;
        while (::poll(&p, 1, 10000) == 1 && ::read(out[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(out[0]);
        if (number.empty()) return "Xvfb gave no display";
        Display = ":" + QString::fromStdString(number);
        // openbox runs its start-up command once it manages the screen.
        const QString ready = dir.filePath("wm-ready");
        wm = spawn({openbox, "--startup", "touch " + ready}, Display, -1);
        for (int i = 0; i < 1000 && !QFileInfo::exists(ready); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return QFileInfo::exists(ready) ? "" : "openbox did not start";
    }
    QString Display;

private:
    static pid_t spawn(const QStringList& args, const QString& display, int keepFd) {
        std::vector<QByteArray> bytes;
        for (const QString& a : args)
            bytes.push_back(a.toLocal8Bit());
        const pid_t pid = ::fork();
        if (pid != 0) return pid;
        if (!display.isEmpty()) ::setenv("DISPLAY", display.toLocal8Bit().constData(), 1);
        for (int fd = 3; fd < 256; ++fd)
            if (fd != keepFd) ::close(fd);
        std::vector<char*> argv;
        for (QByteArray& b : bytes)
            argv.push_back(b.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    pid_t server = -1, wm = -1;
};

std::string desktopError;

bool WaitFramed(QWidget* w) {
    return PumpUntil([w] { return w->isVisible() && w->frameGeometry() != w->geometry(); }, 5000);
}

class WindowManager : public PanelTest {
protected:
    void SetUp() override {
        if (!desktopError.empty()) GTEST_SKIP() << desktopError;
        PanelTest::SetUp();
        WaitFramed(panel.get());
    }
    void TearDown() override {
        PanelTest::TearDown();
        SetPixelsPerInchForTesting(0);
    }
    QRect area() const { return panel->screen()->availableGeometry(); }
};

class StoredPosition : public WindowManager {
protected:
    void prepare() override {
        WriteTextFile(dir.filePath("Zentavo.ini"), "[Zentavo20]\nLeftPos=461\nTopPos=352\n");
    }
};

// The place read at start and the place the close stores are both the frame's, so the panel
// does not creep by its title bar's height at each start.
TEST_F(StoredPosition, ThePanelKeepsItsPlaceAcrossStarts) {
    EXPECT_EQ(panel->frameGeometry().topLeft(), QPoint(461, 352));
    EXPECT_GT(panel->geometry().top(), 352) << "the title bar lies above the client area";
    TPanelUnderTest* current = panel.get();
    std::unique_ptr<TPanelWithDialogs> next;
    for (int start = 1; start <= 3; ++start) {
        current->SaveState();
        const TZentavoSettings s =
            ReadSettings(dir.filePath("Zentavo.ini"), 0, ProgramFolder(), panel->DecimalSeparator);
        EXPECT_EQ(QPoint(s.LeftPos, s.TopPos), QPoint(461, 352)) << "after start " << start;
        // Each start listens on a socket of its own: the one before is still open here.
        TZentavo::Seams.RemoteName = dir.filePath(QString("TZentavo%1").arg(start));
        next = std::make_unique<TPanelWithDialogs>();
        next->panel.show();
        ASSERT_TRUE(WaitFramed(&next->panel));
        EXPECT_EQ(next->panel.frameGeometry().topLeft(), QPoint(461, 352)) << start;
        current = &next->panel;
    }
}

// A place stored on another screen, or at another pixel density, that leaves the panel partly
// off this screen.
class OffTheScreen : public WindowManager {
protected:
    void prepare() override {
        SetPixelsPerInchForTesting(144);
        WriteTextFile(dir.filePath("Zentavo.ini"), "[Zentavo20]\nLeftPos=1400\nTopPos=-6\n");
    }
};

TEST_F(OffTheScreen, EveryWindowLiesWhollyOnTheScreen) {
    EXPECT_TRUE(area().contains(panel->frameGeometry())) << panel->frameGeometry().x();
    EXPECT_EQ(panel->frameGeometry().right(), area().right());
    EXPECT_EQ(panel->frameGeometry().top(), area().top());

    // The modulator panel goes below the front panel, as far as the screen allows.
    panel->move(panel->x(), area().bottom() - panel->frameGeometry().height() - 10);
    ASSERT_TRUE(
        PumpUntil([&] { return panel->frameGeometry().bottom() > area().bottom() - 20; }, 5000));
    panel->ModulatorBtnClick();
    ASSERT_TRUE(WaitFramed(modulator.get()));
    PumpUntil([&] { return area().contains(modulator->frameGeometry()); }, 2000);
    EXPECT_TRUE(area().contains(modulator->frameGeometry()))
        << modulator->frameGeometry().bottom() << " > " << area().bottom();

    // The help window, larger than the screen, is made to fit it.
    THelpWindow help(dir.filePath("missing.qch"));
    help.resize(1470, 1020);
    help.ShowPage("index.html");
    ASSERT_TRUE(WaitFramed(&help));
    PumpUntil([&] { return area().contains(help.frameGeometry()); }, 2000);
    EXPECT_TRUE(area().contains(help.frameGeometry()))
        << help.frameGeometry().width() << " x " << help.frameGeometry().height();
}

// A notice of the start (here: a state file that cannot be read) comes up over the panel, not
// under it: the window manager stacks the window it is given last on top.
class NoticeAtTheStart : public WindowManager {
protected:
    void prepare() override {
        showBoxes();
        WriteTextFile(dir.filePath("CurrentSettings.ini"), QByteArray((1 << 20) + 1, '\n'));
    }
};

TEST_F(NoticeAtTheStart, IsShownOverThePanel) {
    QMessageBox* box = nullptr;
    ASSERT_TRUE(PumpUntil(
        [&] {
            box = panel->findChild<QMessageBox*>();
            return box && box->isVisible();
        },
        5000));
    EXPECT_TRUE(box->text().contains("CurrentSettings.ini.unreadable"));
    EXPECT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == box; }, 5000))
        << "active: " << (QApplication::activeWindow() ? "the panel or another" : "none");
    box->close();
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir dir;
    TXDesktop desktop;
    desktopError = desktop.Start(dir);
    if (desktopError.empty()) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("DISPLAY", desktop.Display.toLocal8Bit());
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
