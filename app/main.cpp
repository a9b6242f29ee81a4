// ZentavoGen: the program entry.
#include "panel/Main.h"
#include "dialogs/DLG_Setup.h"
#include "dialogs/Dlg_Calib.h"
#include "i18n/HtmlHelp.h"
#include "i18n/Sprachen.h"
#include "i18n/Translator.h"
#include "modulator/DLG_Modulator.h"
#include "remote/RemoteServer.h"
#include "scpi/ScpiPanel.h"
#include "widgets/Notice.h"
#include "widgets/Scaling.h"

#include <QApplication>
#include <QLocale>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int signalPipe[2] = {-1, -1};

// Only async-signal-safe work here: the window thread does the rest.
void onTerminate(int) {
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &byte, 1);
}
} // namespace

int main(int argc, char** argv) {
    DesignPixelsPerInch = 110;
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    // The number format read now stays for the whole run (the settings file's factors are read
    // and written with it).
    QLocale::setDefault(QLocale::system());
    // Not the display name: that would be appended to every window title.
    QApplication::setApplicationName("Zentavo 2.0");

    // Only one generator plays: a second start shows the first and ends, touching no file.
    if (TRemoteServer::ShowRunning()) {
        std::fprintf(stderr, "ZentavoGen: %s\n",
                     TZentavo::AlreadyRunningText(ReadLanguage()).toLocal8Bit().constData());
        return 0;
    }

    THelpSession help;
    TZentavo panel;
    // Listens once the panel has started, with the settings it read.
    TScpiPanel scpi(panel);
    // Every report of the run, in the program's language; gone before the panel is.
    const TReportInstall report([&panel](TNotice notice) {
        if (notice.english) notice.text = TranslateFromEnglish(notice.text);
        ShowNotice(notice, &panel);
    });
    TModulatorForm modulator;
    panel.ModulatorForm = &modulator;
    // Both live for the whole run and open centred on the front panel.
    TSetup_Dlg setup(&panel);
    panel.Setup_Dlg = &setup;
    TCalib_Dlg calibration(&panel);
    panel.Calib_Dlg = &calibration;
    modulator.OnBringFrontPanel = [&panel] {
        panel.raise();
        panel.activateWindow();
    };
    QObject::connect(&panel, &TZentavo::Closed, &app, &QCoreApplication::quit);

    // SIGTERM, SIGINT and SIGHUP (the terminal closed) run the close step, which keeps the state.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        struct sigaction action {};
        action.sa_handler = onTerminate;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGHUP, &action, nullptr);
    }
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &panel, [&panel] {
        char byte;
        [[maybe_unused]] const auto n = ::read(signalPipe[0], &byte, 1);
        panel.CloseOnSignal();
    });

    panel.show();
    return app.exec();
}
