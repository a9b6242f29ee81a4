#include "i18n/HtmlHelp.h"

#include "common/ProgramFolder.h"
#include "common/Report.h"
#include "i18n/HelpWindow.h"
#include "i18n/Sprachen.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {
// Each help topic has a page of its own, with the same file name in both languages.
struct TTopicPage {
    int Topic;
    const char* Page;
};
constexpr TTopicPage TopicPages[] = {
    {1300, "frontpanel.html"},  {1500, "frequency.html"}, {1510, "level.html"},
    {1520, "calibration.html"}, {1600, "modulator.html"}, {2700, "options.html"},
    {2900, "remote.html"},
};
constexpr const char* FirstPage = "index.html";

// German has its own manual; English and every other language get the English one.
QString manualName() {
    return LanguageIndex == 0 ? QStringLiteral("ANLEITUNG") : QStringLiteral("MANUAL");
}

std::function<void(const THelpTarget&)>& helpHandler() {
    static std::function<void(const THelpTarget&)> handler;
    return handler;
}

THelpSession*& currentSession() {
    static THelpSession* session = nullptr;
    return session;
}

void tellWhereThePageIs(const QString& file) {
    const bool german = LanguageIndex == 0;
    // A modal dialog asks for help; the box belongs to it, so that dialog does not block it.
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner) owner = QApplication::activeWindow();
    Report({.title = german ? "Zentavo 2.0 - Anleitung" : "Zentavo 2.0 - Manual",
            .text = QString(german ? "Der Webbrowser lässt sich nicht starten. Die Seite der "
                                     "Anleitung ist:\n%1"
                                   : "The web browser cannot be started. The manual's page "
                                     "is:\n%1")
                        .arg(QDir::toNativeSeparators(file)),
            .icon = TNotice::TIcon::Information,
            .wait = owner ? TNotice::TWait::Window : TNotice::TWait::None,
            .owner = owner,
            .selectable = true});
}

void open(const THelpTarget& target) {
    if (helpHandler()) {
        helpHandler()(target);
        return;
    }
    if (target.Form == THelpForm::Compiled) {
        if (THelpSession* session = THelpSession::Current())
            session->Window(target.File).ShowPage(target.Page);
        return;
    }
    // A missing page would only make the browser complain.
    const bool present = QFileInfo(target.File).isFile();
    if (present && QDesktopServices::openUrl(QUrl::fromLocalFile(target.File))) return;
    // No browser: the help window shows the same page, and without one the user learns where
    // the page is.
    const THelpTarget compiled = ChooseHelp(target.Topic);
    if (compiled.Form == THelpForm::Compiled)
        THelpSession::Current()->Window(compiled.File).ShowPage(compiled.Page);
    else if (present)
        tellWhereThePageIs(target.File);
}
} // namespace

QString HelpPage(int topic) {
    for (const TTopicPage& entry : TopicPages)
        if (entry.Topic == topic) return QString::fromLatin1(entry.Page);
    return QString::fromLatin1(FirstPage);
}

THelpTarget ChooseHelp(int topic) {
    const QString folder = ProgramFolder();
    // Without a session there is no help window to show the compiled manual in.
    const bool compiled =
        THelpSession::Current() != nullptr &&
        (QFileInfo::exists(folder + "ANLEITUNG.qch") || QFileInfo::exists(folder + "MANUAL.qch"));
    if (!compiled) return ChooseClassicHelp(topic);
    // The current language's file, even when only the other one is there.
    return {topic, THelpForm::Compiled, folder + manualName() + ".qch", HelpPage(topic)};
}

THelpTarget ChooseClassicHelp(int topic) {
    const QString page = HelpPage(topic);
    return {topic, THelpForm::Classic, ProgramFolder() + manualName() + "/" + page, page};
}

void ShowHelp(int topic) {
    open(ChooseHelp(topic));
}

void ShowClassicHelp(int topic) {
    open(ChooseClassicHelp(topic));
}

void SetHelpHandler(std::function<void(const THelpTarget&)> handler) {
    helpHandler() = std::move(handler);
}

THelpSession::THelpSession() : fPrevious(currentSession()) {
    currentSession() = this;
}

THelpSession::~THelpSession() {
    fWindow.reset();
    currentSession() = fPrevious;
}

THelpSession* THelpSession::Current() {
    return currentSession();
}

THelpWindow& THelpSession::Window(const QString& manualFile) {
    if (!fWindow || fWindow->ManualFile() != manualFile)
        fWindow = std::make_unique<THelpWindow>(manualFile);
    return *fWindow;
}
