#include "i18n/HelpWindow.h"

#include "i18n/Sprachen.h"
#include "widgets/Scaling.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QHelpSearchEngine>
#include <QHelpSearchQueryWidget>
#include <QHelpSearchResultWidget>
#include <QLineEdit>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <utility>

namespace {
// The manual's pages sit in this virtual folder of the compiled file.
constexpr const char* VirtualFolder = "doc";

// Reads the manual's pages and pictures out of the compiled file.
class THelpBrowser : public QTextBrowser {
public:
    THelpBrowser(QHelpEngine* engine, QWidget* parent) : QTextBrowser(parent), fEngine(engine) {}

    QVariant loadResource(int type, const QUrl& name) override {
        if (fEngine && name.scheme() == "qthelp") return fEngine->fileData(name);
        return QTextBrowser::loadResource(type, name);
    }

private:
    QHelpEngine* fEngine;
};

// One collection per program and manual file, so two programs or two installations running at
// once never change each other's register or search index.
QStringList collectionCandidates(const QString& manualFile) {
    const QString owner =
        QCoreApplication::applicationFilePath() + '\n' + QFileInfo(manualFile).absoluteFilePath();
    const QByteArray key = QCryptographicHash::hash(owner.toUtf8(), QCryptographicHash::Sha1);
    const QString name = "help-" + QString::fromLatin1(key.toHex().left(16)) + ".qhc";
    QStringList folders;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty()) folders << cache + "/zentavo";
    folders << QDir::tempPath() + "/zentavo-" + QString::fromLocal8Bit(qgetenv("USER"));
    QStringList candidates;
    for (const QString& folder : folders)
        candidates << folder + "/" + name;
    return candidates;
}

bool german() {
    return LanguageIndex == 0;
}
} // namespace

THelpWindow::THelpWindow(const QString& manualFile)
    : QWidget(nullptr, Qt::Window), fManualFile(manualFile) {
    setObjectName("HelpWindow");
    setWindowTitle(german() ? "Zentavo 2.0 - Anleitung" : "Zentavo 2.0 - Manual");
    // Help is asked for from modal dialogs, which block every other window of the program. A
    // modal window shown after them is not blocked; with no parent it blocks nothing itself.
    setWindowModality(Qt::WindowModal);
    resize(980, 680);
    if (!setUpEngine()) fNamespace.clear();
    buildWindow();
}

THelpWindow::~THelpWindow() = default;

bool THelpWindow::setUpEngine() {
    if (!QFileInfo(fManualFile).isFile()) return false;
    const QString manualNamespace = QHelpEngineCore::namespaceName(fManualFile);
    if (manualNamespace.isEmpty()) return false;
    const QString manual = QFileInfo(fManualFile).absoluteFilePath();
    for (const QString& collection : collectionCandidates(fManualFile)) {
        if (!QDir().mkpath(QFileInfo(collection).path())) continue;
        auto* engine = new QHelpEngine(collection, this);
        // Read-only engines never create their collection.
        engine->setReadOnly(false);
        engine->setUsesFilterEngine(true);
        if (engine->setupData()) {
            if (engine->documentationFileName(manualNamespace) != manual) {
                engine->unregisterDocumentation(manualNamespace);
                engine->registerDocumentation(manual);
            }
            if (engine->documentationFileName(manualNamespace) == manual) {
                fEngine = engine;
                fNamespace = manualNamespace;
                return true;
            }
        }
        delete engine;
    }
    return false;
}

void THelpWindow::buildWindow() {
    fBrowser = new THelpBrowser(fEngine, this);
    fBrowser->setObjectName("HelpPage");
    fBrowser->setOpenLinks(false);
    connect(fBrowser, &QTextBrowser::anchorClicked, this, &THelpWindow::openLink);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* splitter = new QSplitter(this);
    layout->addWidget(splitter);
    fNavigation = new QTabWidget(splitter);
    splitter->addWidget(fNavigation);
    splitter->addWidget(fBrowser);
    splitter->setStretchFactor(1, 3);

    if (!fEngine) {
        fNavigation->hide();
        fBrowser->setPlainText(QString(german() ? "Die Anleitung %1 fehlt oder ist nicht lesbar."
                                                : "The manual %1 is missing or cannot be read.")
                                   .arg(QDir::toNativeSeparators(fManualFile)));
        return;
    }

    QHelpContentWidget* contents = fEngine->contentWidget();
    contents->setObjectName("HelpContents");
    fNavigation->addTab(contents, german() ? "Inhalt" : "Contents");
    connect(contents, &QHelpContentWidget::linkActivated, this, &THelpWindow::openLink);
    // The manual is short: every page shows at once.
    connect(fEngine->contentModel(), &QHelpContentModel::contentsCreated, contents,
            &QTreeView::expandAll);

    auto* indexPage = new QWidget(fNavigation);
    auto* indexLayout = new QVBoxLayout(indexPage);
    auto* filter = new QLineEdit(indexPage);
    filter->setObjectName("HelpIndexFilter");
    filter->setPlaceholderText(german() ? "Stichwort" : "Keyword");
    QHelpIndexWidget* index = fEngine->indexWidget();
    index->setObjectName("HelpIndex");
    indexLayout->addWidget(filter);
    indexLayout->addWidget(index);
    indexPage->setFocusProxy(filter);
    fNavigation->addTab(indexPage, "Index");
    connect(filter, &QLineEdit::textChanged, index,
            [index](const QString& text) { index->filterIndices(text); });
    connect(filter, &QLineEdit::returnPressed, index, &QHelpIndexWidget::activateCurrentItem);
    connect(index, &QHelpIndexWidget::documentActivated, this,
            [this](const QHelpLink& link, const QString&) { openLink(link.url); });
    connect(index, &QHelpIndexWidget::documentsActivated, this,
            [this](const QList<QHelpLink>& links, const QString&) {
                if (!links.isEmpty()) openLink(links.first().url);
            });

    QHelpSearchEngine* search = fEngine->searchEngine();
    auto* searchPage = new QWidget(fNavigation);
    auto* searchLayout = new QVBoxLayout(searchPage);
    searchLayout->addWidget(search->queryWidget());
    searchLayout->addWidget(search->resultWidget(), 1);
    searchPage->setFocusProxy(search->queryWidget());
    fNavigation->addTab(searchPage, german() ? "Suche" : "Search");
    // A chosen tab takes the keys at once: its keyword or search field.
    connect(fNavigation, &QTabWidget::currentChanged, this,
            [this](int tab) { fNavigation->widget(tab)->setFocus(); });
    // A search asked for while the index is being built would see only part of it: it waits.
    connect(search->queryWidget(), &QHelpSearchQueryWidget::search, this, [this, search] {
        if (fIndexed)
            search->search(search->queryWidget()->searchInput());
        else
            fSearchWaiting = true;
    });
    connect(search, &QHelpSearchEngine::indexingFinished, this, [this, search] {
        fIndexed = true;
        if (std::exchange(fSearchWaiting, false))
            search->search(search->queryWidget()->searchInput());
    });
    connect(search->resultWidget(), &QHelpSearchResultWidget::requestShowLink, this,
            &THelpWindow::openLink);
    // Indexed once, here: the engine would start again on its own from a timer, and that
    // start cancels the first run halfway.
    disconnect(fEngine, &QHelpEngineCore::setupFinished, search,
               &QHelpSearchEngine::scheduleIndexDocumentation);
    search->reindexDocumentation();
}

void THelpWindow::ShowPage(const QString& page) {
    if (fEngine) openLink(QUrl("qthelp://" + fNamespace + "/" + VirtualFolder + "/" + page));
    // Shown again, it comes after a modal dialog opened since, and that dialog no longer blocks it.
    if (isVisible() && QApplication::activeModalWidget() &&
        QApplication::activeModalWidget() != this)
        hide();
    if (!isVisible()) KeepOnScreen(this);
    show();
    raise();
    activateWindow();
}

void THelpWindow::openLink(const QUrl& url) {
    if (url.scheme() == "qthelp") {
        fBrowser->setSource(url);
        return;
    }
    // Addresses outside the manual belong in the web browser.
    if (url.isValid()) QDesktopServices::openUrl(url);
}

QUrl THelpWindow::CurrentPage() const {
    return fBrowser->source();
}

QString THelpWindow::CurrentText() const {
    return fBrowser->toPlainText();
}
