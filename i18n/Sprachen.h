#pragma once

#include "common/ProgramFolder.h"

#include <cstdint>

// 0 German, 1 English, 2 French; read once at start-up, never changed afterwards.
extern uint8_t LanguageIndex;

// Reads section "Sprache", key "Sprache" of ProgramFolder() + "SPRACHE.INI"; low 8 bits.
uint8_t ReadLanguage();
