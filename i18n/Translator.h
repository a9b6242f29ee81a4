#pragma once

#include <QString>
#include <vector>

struct TTranslation {
    QString DEString;
    QString UKString;
    QString FRString;
    int32_t ID = 0;
};

// Built once at start-up, read-only afterwards.
extern std::vector<TTranslation> TranslationTable;

void BuildTranslationTable();

// The German text in the current language, or "??? <text>" + ">" when no row matches or the
// language has no column.
QString Translate(const QString& german);

// A text that a platform part gives in English (a sound output's message), in German for
// language index 0; unchanged for every other index and for a text the table does not carry.
QString TranslateFromEnglish(const QString& english);

// The toolkit's own texts (file, colour and message dialogs, the help search) in German for
// language index 0, in English for every other index. Called once the index is read.
void ApplyToolkitLanguage();
