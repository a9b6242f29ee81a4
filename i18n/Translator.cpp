/*
 * Looks up German texts in one global table and returns the column that LanguageIndex selects; the
 * same table read the other way turns English messages into German. BuildTranslationTable must run
 * before either lookup, since an empty table yields only the marker or the unchanged English. Both
 * lookups read LanguageIndex at the call, while the toolkit's own texts follow it only when
 * ApplyToolkitLanguage runs again.
 */
#include "i18n/Translator.h"

#include "i18n/Sprachen.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

std::vector<TTranslation> TranslationTable;

void BuildTranslationTable() {
    // Only the rows this system looks up or documents are carried; "Kein" is the one looked up.
    TranslationTable = {
        {"Abfolgen", "Sequences", QStringLiteral("Séquences"), 0},
        {"Frequenz", "Frequency", QStringLiteral("Fréquence"), 0},
        {"Fehler", "Error", "Erreur", 0},
        {"Kein", "None", "Aucun", 0},
        // The sound output's messages, which it gives in English.
        {"Der Soundserver antwortet nicht.", "The sound server does not answer.", "", 0},
        {QStringLiteral("Die Tonausgabe ist stehen geblieben."), "The sound output has stopped.",
         "", 0},
        {QStringLiteral("Das Ausgabegerät lässt sich nicht öffnen."),
         "The output device cannot be opened.", "", 0},
    };
}

QString Translate(const QString& german) {
    QString result = "??? <" + german + ">";
    QString key = german;
    // Only the search key changes: "a\rb" is looked up as "a b", but the marker keeps the caller's
    // text.
    key.replace(QChar(13), QChar(' '));
    for (const TTranslation& row : TranslationTable) {
        if (row.DEString != key) continue;
        switch (LanguageIndex) {
        case 0:
            return row.DEString;
        case 1:
            return row.UKString;
        case 2:
            return row.FRString;
        default:
            return result;
        }
    }
    return result;
}

QString TranslateFromEnglish(const QString& english) {
    if (LanguageIndex != 0) return english;
    for (const TTranslation& row : TranslationTable)
        if (row.UKString == english && !row.DEString.isEmpty()) return row.DEString;
    return english;
}

void ApplyToolkitLanguage() {
    static std::vector<std::unique_ptr<QTranslator>> installed;
    // Translators from an earlier call come off first, so German does not stay active after a
    // change of language.
    for (const auto& t : installed)
        QCoreApplication::removeTranslator(t.get());
    installed.clear();
    if (LanguageIndex != 0) return;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* name : {"qtbase_de", "qt_help_de"}) {
        // installTranslator takes no ownership; the static list keeps each installed translator
        // alive.
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(name, folder) && QCoreApplication::installTranslator(translator.get()))
            installed.push_back(std::move(translator));
    }
}
