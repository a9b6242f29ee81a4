// Remote control: the commands go to the instrument or to the modulator panel; the socket's
// listener, and what a second start tells.
#include "panel/Main.h"

#include "common/Report.h"
#include "i18n/Sprachen.h"
#include "modulator/DLG_Modulator.h"
#include "remote/RemoteServer.h"
#include "widgets/InstrumentControls.h"

#include <QDir>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>

// Takes remote commands from the socket and hands each to one receiver, the modulator panel or the
// instrument. StartRemoteControl installs the command, wait and show handlers, then listens; if
// that fails, the panel either runs on without remote control or, when another instance already
// listens, closes itself. The show handler leads to bringForward. The closing flag is shared by
// these paths, so that a late request does not touch a panel being taken down. A modulator command
// is dropped while that panel is hidden, and the result is 0 in each case.
int32_t TZentavo::RemoteCommand(uint32_t code, int32_t lParam) {
    if (closing || code > 53) return 0;
    if (IsModulatorRemoteCode(code)) {
        if (ModulatorForm && ModulatorForm->isVisible()) ModulatorForm->OnRemote(code, lParam);
        return 0;
    }
    // The flag is tested again because the command itself can start the close, for example by
    // switching the power off with AutoOff set.
    if (instrument->RemoteCommand(code, lParam) && !closing) DummyEdit->setFocus();
    return 0;
}

QString TZentavo::AlreadyRunningText(uint8_t language) {
    return language == 0 ? QString("ZentavoGen läuft bereits.")
                         : QString("ZentavoGen is already running.");
}

void TZentavo::StartRemoteControl() {
    // The handlers are set before Listen, so that the first request already finds them.
    RemoteServer = new TRemoteServer(this);
    RemoteServer->SetHandler(
        [this](uint32_t code, int32_t lParam) { return RemoteCommand(code, lParam); });
    // With the power off or no device there is nothing to wait for.
    RemoteServer->SetWaitHandler([this]() -> std::function<bool()> {
        TInstrument& m = *instrument;
        // An empty function means that there is nothing to wait for.
        if (closing || !m.PowerOn() || !m.HasGenerator() || !m.Generator().AudioDriver().isOpen)
            return {};
        // The mark is taken now, and the returned test compares against it later. It also reports
        // true once the panel closes or the generator is gone, so a waiting caller is let go;
        // those checks come first because Generator() must not be used after the release.
        return [this, mark = m.Generator().AudioDriver().Mark()] {
            return closing || !instrument->HasGenerator() ||
                   instrument->Generator().AudioDriver().Audible(mark);
        };
    });
    RemoteServer->SetShowHandler([this] { bringForward(); });
    if (RemoteServer->Listen(Seams.RemoteName)) return;

    const QString path = TRemoteServer::SocketPath(Seams.RemoteName);
    const bool german = LanguageIndex == 0;
    QString reason;
    switch (RemoteServer->Problem()) {
    case TRemoteServer::TProblem::Running:
        // The other one began listening while this one started: it stays, this one goes.
        std::fprintf(stderr, "ZentavoGen: %s\n",
                     AlreadyRunningText(LanguageIndex).toLocal8Bit().constData());
        // Makes closeEvent skip the state files, so this short-lived instance does not overwrite
        // those of the running one.
        secondInstance = true;
        TRemoteServer::ShowRunning(Seams.RemoteName);
        // Closing is put off to the event loop because this runs inside FormShow, which still has
        // steps to finish.
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    case TRemoteServer::TProblem::NoRuntimeFolder:
        reason = german ? QString("Es gibt keinen Laufzeitordner (XDG_RUNTIME_DIR).")
                        : QString("There is no runtime folder (XDG_RUNTIME_DIR).");
        break;
    case TRemoteServer::TProblem::PathTooLong:
        reason = german ? QString("Der Pfad %1 ist länger als 107 Zeichen.")
                        : QString("The path %1 is longer than 107 characters.");
        break;
    case TRemoteServer::TProblem::NotASocket:
        reason = german ? QString("Unter %1 liegt schon etwas anderes als ein Socket.")
                        : QString("Something other than a socket is already at %1.");
        break;
    default:
        reason = (german ? QString("Der Socket %1 lässt sich nicht anlegen: ")
                         : QString("The socket %1 cannot be made: ")) +
                 RemoteServer->ProblemText();
        break;
    }
    // The path is filled in only where the reason has a place for it; the text about the runtime
    // folder has none.
    const QString text =
        (german ? QString("Die Fernsteuerung ist aus. ") : QString("Remote control is off. ")) +
        (reason.contains("%1") ? reason.arg(QDir::toNativeSeparators(path)) : reason);
    tellUser(text);
}

void TZentavo::bringForward() {
    if (closing) return;
    // Raising alone does not restore a minimized window, so this comes first.
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
    // One notice however often it is started again: the box still open comes to the front.
    Report({.title = windowTitle(),
            .text = AlreadyRunningText(LanguageIndex),
            .icon = TNotice::TIcon::Information,
            .owner = this});
}
