#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

class QHelpEngine;
class QTabWidget;
class QTextBrowser;

// The in-program help window over one compiled manual: contents, index and search beside the
// page. Its help collection (the engine's register of manuals) lives in the user's cache folder,
// as the program folder need not be writable.
class THelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit THelpWindow(const QString& manualFile);
    ~THelpWindow() override;

    QString ManualFile() const { return fManualFile; }
    // False when the manual cannot be read; the window then says so in place of the page.
    bool Usable() const { return fNamespace.size() > 0; }
    // Shows, raises and opens the page ("frequency.html").
    void ShowPage(const QString& page);

    QUrl CurrentPage() const;
    QString CurrentText() const;
    QHelpEngine* Engine() const { return fEngine; }
    // The search index is whole; a search asked for before waits for it.
    bool Indexed() const { return fIndexed; }
    QTabWidget* Navigation() const { return fNavigation; }

private:
    bool setUpEngine();
    void buildWindow();
    void openLink(const QUrl& url);

    QString fManualFile;
    QString fNamespace;
    QHelpEngine* fEngine = nullptr;
    QTabWidget* fNavigation = nullptr;
    QTextBrowser* fBrowser = nullptr;
    bool fIndexed = false;
    bool fSearchWaiting = false;
};
