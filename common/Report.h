#pragma once

#include <QString>
#include <functional>

class QObject;

// Something the program tells the user, with the box it is shown in.
struct TNotice {
    enum class TIcon { Information, Warning, Critical };
    // None: shown, nobody waits. Window: its window waits, the thread goes on. Answer: the
    // caller waits for the user's answer.
    enum class TWait { None, Window, Answer };

    QString title{};
    QString text{};
    TIcon icon = TIcon::Warning;
    TWait wait = TWait::None;
    // The window the box belongs to. None: a box that waits for a window takes the program's
    // main window, any other stands alone.
    QObject* owner = nullptr;
    // Who the line on stderr names; set, that line is written beside the box too. Unset, stderr
    // gets the title, and only when no box is shown.
    QString source{};
    bool later = false;      // shown once the event loop runs again: told while its window opens
    bool selectable = false; // its text can be marked and copied: a path to open by hand
    bool english = false; // the sound output's own words, for the program to word in its language
};

// How the program tells the user: one seam for every layer, called on the window thread. The
// program installs one that shows boxes; with none installed (a test, a code path without a
// window), and once the program ends on a signal, a notice goes to stderr only.
using TReport = std::function<void(const TNotice&)>;
void Report(const TNotice& notice);
void ReportOnStderr(const TNotice& notice);
// The program ends on a signal: nobody is there to answer a box.
void ReportOnStderrOnly();

// Installs a report for its lifetime (the program's run, a test), then puts back the former one.
class TReportInstall {
public:
    explicit TReportInstall(TReport report);
    ~TReportInstall();
    TReportInstall(const TReportInstall&) = delete;
    TReportInstall& operator=(const TReportInstall&) = delete;

private:
    TReport former;
    bool formerStderrOnly;
};
