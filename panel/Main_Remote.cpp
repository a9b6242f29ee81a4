// Remote commands: most press a push area exactly as a click does; the value codes set the
// controllers directly.
#include "panel/Main.h"

#include "common/Report.h"
#include "i18n/Sprachen.h"
#include "modulator/DLG_Modulator.h"
#include "panel/PushAreas.h"
#include "remote/RemoteServer.h"
#include "widgets/InstrumentControls.h"
#include "widgets/PushArea.h"

#include <QDir>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>

std::optional<bool> TZentavo::switchState(const TPushAreaInfo& a) const {
    switch (a.kind) {
    case TAreaKind::Mute:
        return a.channel == TChannel::Right ? fMuteR : fMuteL;
    case TAreaKind::FrequencyChain:
        return fFLR;
    case TAreaKind::LevelChain:
        return fPLR;
    case TAreaKind::AttenuatorChain:
        return fDLR;
    case TAreaKind::Power:
        return fPowerON;
    default:
        return std::nullopt;
    }
}

int32_t TZentavo::RemoteCommand(uint32_t code, int32_t lParam) {
    if (closing || code > 53) return 0;
    const bool on = lParam > 0;

    if (const TPushAreaInfo* a = PushAreaOfRemoteCode(code)) {
        const std::optional<bool> state = switchState(*a);
        if (state && *state == on) return 0;
        TPushArea* area = Area(a->tag);
        RDownShapeMouseDown(area);
        // Only the step areas have a release; it also ends the repeat the press started.
        if (a->repeats()) RDownShapeMouseUp(area);
        if (!closing) DummyEdit->setFocus();
        return 0;
    }
    if ((code >= 34 && code <= 39) || (code >= 45 && code <= 49)) {
        if (ModulatorForm && ModulatorForm->isVisible()) ModulatorForm->OnRemote(code, lParam);
        return 0;
    }

    switch (code) {
    case 40:
        FSetupL->ChangeFrequenz(lParam);
        break;
    case 41:
        FSetupR->ChangeFrequenz(lParam);
        break;
    case 42:
        PSetupL->ChangePegel(lParam);
        break;
    case 43:
        PSetupR->ChangePegel(lParam);
        break;
    case 44:
        PhaseSpin->setValue(lParam); // the field holds -180 ... 180
        Generator->SetPhase(PhaseSpin->value());
        break;
    case 50:
    case 51: {
        // A negative parameter leaves a remainder of 0 (valid) or a negative one, which lies
        // outside the modes: such a command is ignored.
        const int32_t mode = lParam % 2;
        if (mode < 0) break;
        TFreq_Dlg* controller = code == 50 ? FSetupL : FSetupR;
        controller->Modus = static_cast<TFreq_Dlg::TFModus>(mode);
        code == 50 ? FSetupLModeChange(controller) : FSetupRModeChange(controller);
        break;
    }
    case 52:
    case 53: {
        const int32_t signal = lParam % 6;
        if (signal < 0) break;
        TFreq_Dlg* controller = code == 52 ? FSetupL : FSetupR;
        controller->Signal = static_cast<TFreq_Dlg::TfSignal>(signal);
        code == 52 ? FSetupLModeChange(controller) : FSetupRModeChange(controller);
        break;
    }
    default:
        break;
    }
    DummyEdit->setFocus();
    return 0;
}

QString TZentavo::AlreadyRunningText(uint8_t language) {
    return language == 0 ? QString("ZentavoGen läuft bereits.")
                         : QString("ZentavoGen is already running.");
}

void TZentavo::StartRemoteControl() {
    RemoteServer = new TRemoteServer(this);
    RemoteServer->SetHandler(
        [this](uint32_t code, int32_t lParam) { return RemoteCommand(code, lParam); });
    // With the power off or no device there is nothing to wait for.
    RemoteServer->SetWaitHandler([this]() -> std::function<bool()> {
        if (closing || !fPowerON || !Generator || !Generator->AudioDriver().isOpen) return {};
        return [this, mark = Generator->AudioDriver().Mark()] {
            return closing || !Generator || Generator->AudioDriver().Audible(mark);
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
        secondInstance = true;
        TRemoteServer::ShowRunning(Seams.RemoteName);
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
    const QString text =
        (german ? QString("Die Fernsteuerung ist aus. ") : QString("Remote control is off. ")) +
        (reason.contains("%1") ? reason.arg(QDir::toNativeSeparators(path)) : reason);
    tellUser(text);
}

void TZentavo::bringForward() {
    if (closing) return;
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
    // One notice however often it is started again: the box still open comes to the front.
    Report({.title = windowTitle(),
            .text = AlreadyRunningText(LanguageIndex),
            .icon = TNotice::TIcon::Information,
            .owner = this});
}
