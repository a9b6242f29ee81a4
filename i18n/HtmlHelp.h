#pragma once

#include <QString>
#include <functional>
#include <memory>

// The manual lies beside the program in two forms: compiled (ANLEITUNG.qch, MANUAL.qch), shown
// in the program's own help window, and classic (the same pages as plain HTML in the folders
// ANLEITUNG/ and MANUAL/), shown in the user's web browser.
enum class THelpForm { Compiled, Classic };

// Where a help request goes.
struct THelpTarget {
    int Topic = 0;
    THelpForm Form = THelpForm::Classic;
    // Compiled: the .qch file. Classic: the page's file.
    QString File;
    // The topic's page inside the manual.
    QString Page;
};

// The manual's page for a topic; the first page for a topic the manual does not know.
QString HelpPage(int topic);

// The choice of ShowHelp and ShowClassicHelp, from the language and the files present.
THelpTarget ChooseHelp(int topic);
THelpTarget ChooseClassicHelp(int topic);

// Open the manual at a topic; they never report an error to the caller. The classic form goes
// to the web browser; where none starts, to the help window, or without one to a message that
// names the page's file.
void ShowHelp(int topic);
void ShowClassicHelp(int topic);

// Tests see where a request goes instead of a window or a browser; nullptr restores opening.
void SetHelpHandler(std::function<void(const THelpTarget&)> handler);

class THelpWindow;

// Owns the one help window of the run. Each program entry keeps one for as long as its
// application object lives; without it the compiled manual cannot be shown.
class THelpSession {
public:
    THelpSession();
    ~THelpSession();
    THelpSession(const THelpSession&) = delete;
    THelpSession& operator=(const THelpSession&) = delete;

    // The window for a compiled manual, made on the first request; a request for another file
    // replaces it.
    THelpWindow& Window(const QString& manualFile);
    // nullptr until that first request.
    THelpWindow* ExistingWindow() const { return fWindow.get(); }
    static THelpSession* Current();

private:
    std::unique_ptr<THelpWindow> fWindow;
    THelpSession* fPrevious = nullptr;
};
