/*
 * Defines the shared language number and a reader that returns the stored one without assigning
 * it.
 */
#include "i18n/Sprachen.h"

#include "common/DataFolder.h"
#include "common/IniValues.h"

uint8_t LanguageIndex = 0;

uint8_t ReadLanguage() {
    CSimpleIniA ini; // names without regard to case
    LoadIniFile(UserOrProgramFile("SPRACHE.INI"), ini);
    const int32_t value = IniIntegerOr(ini.GetValue("Sprache", "Sprache", nullptr), 0);
    // Wraps: 256 gives 0, -1 gives 255.
    return static_cast<uint8_t>(value & 0xFF);
}
