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
