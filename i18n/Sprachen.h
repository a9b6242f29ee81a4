#pragma once

#include "common/ProgramFolder.h"

#include <cstdint>

// 0 German, 1 English, 2 French; read once at start-up, never changed afterwards.
extern uint8_t LanguageIndex;

// Reads section "Sprache", key "Sprache" of "SPRACHE.INI"; low 8 bits. The user's own file in
// DataFolder() comes first, then the program folder's.
uint8_t ReadLanguage();
