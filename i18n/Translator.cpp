#include "i18n/Translator.h"

#include "i18n/Sprachen.h"

std::vector<TTranslation> TranslationTable;

void BuildTranslationTable() {
    // Only the rows this system looks up or documents are carried; "Kein" is the one looked up.
    TranslationTable = {
        {"Abfolgen", "Sequences", QStringLiteral("Séquences"), 0},
        {"Frequenz", "Frequency", QStringLiteral("Fréquence"), 0},
        {"Fehler", "Error", "Erreur", 0},
        {"Kein", "None", "Aucun", 0},
    };
}

QString Translate(const QString& german) {
    QString result = "??? <" + german + ">";
    QString key = german;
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
