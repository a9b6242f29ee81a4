// The manual: which form and file a help request chooses, and the real compiled manuals of the
// build opened in the real help window at every topic.
#include "common/ProgramFolder.h"
#include "common/Report.h"
#include "i18n/HelpWindow.h"
#include "i18n/HtmlHelp.h"
#include "i18n/Sprachen.h"
#include "testing/TestSupport.h"
#include "widgets/Notice.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexWidget>
#include <QHelpSearchEngine>
#include <QHelpSearchQueryWidget>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

namespace {
const std::vector<int> AllTopics = {1300, 1500, 1510, 1520, 1600, 2700, 2900};

// The build's output folder, where the manuals are built.
QString outputFolder() {
    const QString fromEnvironment = qEnvironmentVariable("ZENTAVO_OUT");
    return (fromEnvironment.isEmpty() ? QStringLiteral(ZENTAVO_OUT_DEFAULT) : fromEnvironment) +
           "/";
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The heading of a page, as the reader sees it.
QString headingOf(const QByteArray& page) {
    const QRegularExpression h1("<h1[^>]*>(.*?)</h1>",
                                QRegularExpression::DotMatchesEverythingOption);
    QTextDocument text;
    text.setHtml(h1.match(QString::fromUtf8(page)).captured(1));
    return text.toPlainText().trimmed();
}

// The navigation bar at the top of a page for the browser, one line.
const QRegularExpression NavigationBar("<p class=\"nav\">[^\n]*</p>\n");

QByteArray withoutNavigation(const QByteArray& page) {
    return QString::fromUtf8(page).remove(NavigationBar).toUtf8();
}

QString plainText(const QByteArray& html) {
    QTextDocument text;
    text.setHtml(QString::fromUtf8(html));
    return text.toPlainText();
}

// Qt Help's search engine over one compiled manual, in a collection of its own, once the whole
// manual is indexed.
struct TManualSearch {
    explicit TManualSearch(const QString& manual) {
        if (!folder.isValid()) return;
        engine = std::make_unique<QHelpEngine>(folder.filePath("search.qhc"));
        engine->setReadOnly(false);
        engine->setUsesFilterEngine(true);
        if (!engine->setupData() || !engine->registerDocumentation(manual)) return;
        QHelpSearchEngine* search = engine->searchEngine();
        QSignalSpy finished(search, &QHelpSearchEngine::indexingFinished);
        search->scheduleIndexDocumentation();
        if (finished.wait(30000)) ready = true;
    }
    // The pages found for a text.
    QList<QHelpSearchResult> find(const QString& text) {
        QHelpSearchEngine* search = engine->searchEngine();
        QSignalSpy found(search, &QHelpSearchEngine::searchingFinished);
        search->search(text);
        if (!found.wait(30000)) return {};
        return search->searchResults(0, search->searchResultCount());
    }
    QTemporaryDir folder;
    std::unique_ptr<QHelpEngine> engine;
    bool ready = false;
};

// Catches what would go to the web browser.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    TUrlCatcher() { QDesktopServices::setUrlHandler("file", this, "open"); }
    ~TUrlCatcher() override { QDesktopServices::unsetUrlHandler("file"); }
    std::vector<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.push_back(url); }
};

// Follows what the window system tells a window about modal dialogs blocking it.
class TBlockWatch : public QObject {
public:
    bool blocked = false;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::WindowBlocked) blocked = true;
        if (event->type() == QEvent::WindowUnblocked) blocked = false;
        return false;
    }
};

class Help : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(cache.isValid());
        // The help collection goes to a cache of the test's own.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    }
    void TearDown() override {
        SetHelpHandler(nullptr);
        SetProgramFolder(QString());
        LanguageIndex = 0;
        qunsetenv("XDG_CACHE_HOME");
    }
    QTemporaryDir cache;
};
} // namespace

TEST_F(Help, ChoosesTheFileByLanguageAndFallsBackInOrder) {
    struct Case {
        uint8_t language;
        bool german, english, session;
        THelpForm form;
        const char* file;
    };
    const Case cases[] = {
        {0, true, true, true, THelpForm::Compiled, "ANLEITUNG.qch"},
        {1, true, true, true, THelpForm::Compiled, "MANUAL.qch"},
        {0, true, false, true, THelpForm::Compiled, "ANLEITUNG.qch"},
        // The current language's file even when only the other one is there.
        {1, true, false, true, THelpForm::Compiled, "MANUAL.qch"},
        {0, false, true, true, THelpForm::Compiled, "ANLEITUNG.qch"},
        {2, true, true, true, THelpForm::Compiled, "MANUAL.qch"},
        {3, true, false, true, THelpForm::Compiled, "MANUAL.qch"},
        {0, false, false, true, THelpForm::Classic, "ANLEITUNG/frequency.html"},
        {1, false, false, true, THelpForm::Classic, "MANUAL/frequency.html"},
        {2, false, false, true, THelpForm::Classic, "MANUAL/frequency.html"},
        // No help window to show a compiled manual in.
        {0, true, true, false, THelpForm::Classic, "ANLEITUNG/frequency.html"},
        {1, true, true, false, THelpForm::Classic, "MANUAL/frequency.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "language " << int(c.language) << " german " << c.german
                                        << " english " << c.english << " session " << c.session);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        SetProgramFolder(folder.path());
        if (c.german) WriteTextFile(folder.filePath("ANLEITUNG.qch"), "x");
        if (c.english) WriteTextFile(folder.filePath("MANUAL.qch"), "x");
        LanguageIndex = c.language;
        std::optional<THelpSession> session;
        if (c.session) session.emplace();

        std::vector<THelpTarget> seen;
        SetHelpHandler([&](const THelpTarget& t) { seen.push_back(t); });
        ShowHelp(1500);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].Topic, 1500);
        EXPECT_EQ(seen[0].Form, c.form);
        EXPECT_EQ(seen[0].File, folder.filePath(c.file));
        EXPECT_EQ(seen[0].Page, "frequency.html");

        // The calibration's help goes straight to the classic form.
        ShowClassicHelp(1520);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[1].Form, THelpForm::Classic);
        EXPECT_EQ(seen[1].File, folder.filePath(c.language == 0 ? "ANLEITUNG/calibration.html"
                                                                : "MANUAL/calibration.html"));
    }
}

TEST_F(Help, EveryTopicHasAPageOfItsOwnAndOthersTheFirstPage) {
    std::vector<QString> pages;
    for (int topic : AllTopics) {
        const QString page = HelpPage(topic);
        EXPECT_NE(page, "index.html") << topic;
        EXPECT_EQ(std::count(pages.begin(), pages.end(), page), 0) << topic;
        pages.push_back(page);
    }
    EXPECT_EQ(HelpPage(0), "index.html");
    EXPECT_EQ(HelpPage(1234), "index.html");
}

TEST_F(Help, EveryTopicOpensItsPageInTheHelpWindow) {
    SetProgramFolder(outputFolder());
    for (uint8_t language : {0, 1}) {
        LanguageIndex = language;
        const QString manual = language == 0 ? "ANLEITUNG" : "MANUAL";
        THelpSession session;
        THelpWindow* first = nullptr;
        for (int topic : AllTopics) {
            SCOPED_TRACE(testing::Message() << manual.toStdString() << " topic " << topic);
            ShowHelp(topic);
            THelpWindow* window = session.ExistingWindow();
            ASSERT_NE(window, nullptr);
            if (!first) first = window;
            EXPECT_EQ(window, first) << "one window for the whole run";
            EXPECT_TRUE(window->isVisible());
            ASSERT_TRUE(window->Usable());
            EXPECT_EQ(window->ManualFile(), outputFolder() + manual + ".qch");

            const QString page = HelpPage(topic);
            EXPECT_EQ(window->CurrentPage().fileName(), page);
            // The classic folder holds the same page as the compiled manual, with the
            // navigation bar that only the browser needs.
            const QByteArray classic = readFile(outputFolder() + manual + "/" + page);
            ASSERT_FALSE(classic.isEmpty());
            EXPECT_EQ(window->Engine()->fileData(window->CurrentPage()),
                      withoutNavigation(classic));
            // A real page: its heading is shown, and more than a heading.
            const QString heading = headingOf(classic);
            ASSERT_FALSE(heading.isEmpty());
            EXPECT_TRUE(window->CurrentText().contains(heading));
            EXPECT_GT(window->CurrentText().size(), heading.size() + 400);
        }
    }
}

TEST_F(Help, TheHelpWindowHasContentsIndexAndSearch) {
    SetProgramFolder(outputFolder());
    LanguageIndex = 1;
    // Opened twice on the same collection: a search typed at once finds the whole manual, also
    // while the index of the new window is still being built.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        THelpSession session;
        ShowHelp(1300);
        THelpWindow* window = session.ExistingWindow();
        ASSERT_NE(window, nullptr);
        QHelpEngine* engine = window->Engine();
        ASSERT_NE(engine, nullptr);

        QHelpSearchEngine* search = engine->searchEngine();
        auto* input = search->queryWidget()->findChild<QLineEdit*>();
        ASSERT_NE(input, nullptr);
        QSignalSpy found(search, &QHelpSearchEngine::searchingFinished);
        QTest::keyClicks(input, "attenuator");
        QTest::keyClick(input, Qt::Key_Return);
        ASSERT_TRUE(found.wait(30000));
        EXPECT_TRUE(window->Indexed());
        bool calibrationFound = false;
        for (const QHelpSearchResult& r : search->searchResults(0, search->searchResultCount()))
            calibrationFound = calibrationFound || r.url().fileName() == "calibration.html";
        EXPECT_TRUE(calibrationFound) << found.first().first().toInt() << " hits";

        QAbstractItemModel* contents = engine->contentWidget()->model();
        ASSERT_TRUE(PumpUntil([&] { return contents->rowCount() > 0; }, 10000));
        EXPECT_GE(contents->rowCount(contents->index(0, 0)), 10);

        QAbstractItemModel* index = engine->indexWidget()->model();
        ASSERT_TRUE(PumpUntil([&] { return index->rowCount() > 0; }, 10000));
        bool hasSocat = false;
        for (int row = 0; row < index->rowCount(); ++row)
            hasSocat = hasSocat || index->index(row, 0).data().toString() == "socat";
        EXPECT_TRUE(hasSocat);
    }
}

// The help window has its own contents: the compiled pages carry no navigation bar, which
// would make every page match the name of any page, and the browser's pages keep it.
TEST_F(Help, TheSearchFindsOnlyPagesThatSayTheWord) {
    for (const QString manual : {"ANLEITUNG", "MANUAL"}) {
        SCOPED_TRACE(manual.toStdString());
        const QDir classic(outputFolder() + manual);
        const QStringList pages = classic.entryList({"*.html"}, QDir::Files);
        ASSERT_GE(pages.size(), 10);
        // What each page says of its own, and the names of all pages from the bar.
        std::map<QString, QString> ownText;
        QStringList labels;
        for (const QString& page : pages) {
            const QByteArray html = readFile(classic.filePath(page));
            const QRegularExpressionMatch bar = NavigationBar.match(QString::fromUtf8(html));
            ASSERT_TRUE(bar.hasMatch()) << page.toStdString() << " has no navigation bar";
            if (labels.isEmpty())
                labels = plainText(bar.captured().toUtf8()).split(u'·', Qt::SkipEmptyParts);
            ownText[page] = plainText(withoutNavigation(html)).toLower();
        }
        ASSERT_EQ(labels.size(), pages.size()) << "the bar names every page";

        TManualSearch search(outputFolder() + manual + ".qch");
        ASSERT_TRUE(search.ready);
        bool somePageLeftOut = false, somePageFound = false;
        for (const QString& label : labels) {
            SCOPED_TRACE(label.trimmed().toStdString());
            // The search finds a word's other forms too ("Preset" for "Presets"): a page says
            // a word when it holds the word's stem.
            QStringList stems;
            for (const QString& word : label.toLower().split(' ', Qt::SkipEmptyParts))
                stems << word.left(std::max<qsizetype>(4, word.size() - 4));
            const auto says = [&](const QString& page) {
                return std::all_of(stems.begin(), stems.end(), [&](const QString& stem) {
                    return ownText[page].contains(stem);
                });
            };
            const QList<QHelpSearchResult> found = search.find(label.trimmed());
            somePageLeftOut = somePageLeftOut || found.size() < pages.size();
            somePageFound = somePageFound || !found.isEmpty();
            for (const QHelpSearchResult& r : found) {
                EXPECT_TRUE(says(r.url().fileName())) << r.url().fileName().toStdString();
                EXPECT_FALSE(r.snippet().contains(u'·')) << r.snippet().toStdString();
            }
        }
        EXPECT_TRUE(somePageFound);
        EXPECT_TRUE(somePageLeftOut) << "every search finds every page";
    }
}

// Help buttons sit in modal dialogs; the help window must take input while they are open,
// whether it opens then (round 0) or was open before (round 1).
TEST_F(Help, AModalDialogDoesNotBlockTheHelpWindow) {
    SetProgramFolder(outputFolder());
    THelpSession session;
    TBlockWatch watch;
    session.Window(outputFolder() + "ANLEITUNG.qch").installEventFilter(&watch);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        QDialog dialog;
        bool blockedBeforeHelp = false, blockedAfterHelp = true;
        QTimer::singleShot(0, &dialog, [&] {
            QCoreApplication::processEvents();
            blockedBeforeHelp = watch.blocked;
            ShowHelp(1500);
            QCoreApplication::processEvents();
            blockedAfterHelp = watch.blocked;
            dialog.reject();
        });
        dialog.exec();
        if (round == 1) {
            EXPECT_TRUE(blockedBeforeHelp) << "the dialog blocks it until help is asked";
        }
        EXPECT_FALSE(blockedAfterHelp);
    }
}

TEST_F(Help, AnUnreadableManualOpensAWindowThatSaysSo) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SetProgramFolder(folder.path());
    WriteTextFile(folder.filePath("ANLEITUNG.qch"), "not a help file");
    for (uint8_t language : {0, 1}) {
        LanguageIndex = language;
        THelpSession session;
        ShowHelp(1300);
        THelpWindow* window = session.ExistingWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(window->Usable());
        EXPECT_TRUE(window->isVisible());
        // German: a broken file; English: MANUAL.qch is not there at all.
        EXPECT_TRUE(window->CurrentText().contains(language == 0 ? "ANLEITUNG.qch" : "MANUAL.qch"));
    }
}

TEST_F(Help, TheClassicFormOpensThePageInTheBrowser) {
    SetProgramFolder(outputFolder());
    for (uint8_t language : {0, 1, 2}) {
        LanguageIndex = language;
        const QString manual = language == 0 ? "ANLEITUNG/" : "MANUAL/";
        THelpSession session;
        TUrlCatcher browser;
        for (int topic : AllTopics) {
            ShowClassicHelp(topic);
            ASSERT_FALSE(browser.urls.empty());
            EXPECT_EQ(browser.urls.back(),
                      QUrl::fromLocalFile(outputFolder() + manual + HelpPage(topic)));
        }
        EXPECT_EQ(session.ExistingWindow(), nullptr);
    }
}

// Without a web browser the calibration's help still shows its page: in the help window, or,
// without one, in a message that names the page's file.
TEST_F(Help, WithoutABrowserTheClassicPageStillShows) {
    // The desktop's launchers are looked up on the search path; an empty one has none.
    QTemporaryDir noPrograms;
    ASSERT_TRUE(noPrograms.isValid());
    const QByteArray path = qgetenv("PATH");
    const std::shared_ptr<void> restorePath(nullptr, [&](void*) { qputenv("PATH", path); });
    qputenv("PATH", QFile::encodeName(noPrograms.path()));
    SetProgramFolder(outputFolder());
    for (uint8_t language : {0, 1}) {
        LanguageIndex = language;
        const QString manual = language == 0 ? "ANLEITUNG" : "MANUAL";
        SCOPED_TRACE(manual.toStdString());
        {
            THelpSession session;
            ShowClassicHelp(1520);
            THelpWindow* window = session.ExistingWindow();
            ASSERT_NE(window, nullptr);
            EXPECT_TRUE(window->isVisible());
            EXPECT_EQ(window->ManualFile(), outputFolder() + manual + ".qch");
            EXPECT_EQ(window->CurrentPage().fileName(), "calibration.html");
        }
        const TReportInstall boxes([](const TNotice& n) { ShowNotice(n, nullptr); });
        ShowClassicHelp(1520);
        QMessageBox* message = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) message = box;
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->windowTitle(),
                  language == 0 ? "Zentavo 2.0 - Anleitung" : "Zentavo 2.0 - Manual");
        EXPECT_TRUE(message->text().contains(
            QDir::toNativeSeparators(outputFolder() + manual + "/calibration.html")))
            << message->text().toStdString();
        message->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(Help, WithoutAnyManualNothingOpens) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SetProgramFolder(folder.path());
    THelpSession session;
    TUrlCatcher browser;
    ShowHelp(1300);
    ShowClassicHelp(1520);
    EXPECT_TRUE(browser.urls.empty());
    EXPECT_EQ(session.ExistingWindow(), nullptr);
}

#include "help_tests.moc"
