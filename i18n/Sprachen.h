#pragma once

#include <QString>
#include <cstdint>

// The folder of the running program, ending in "/"; every file of the system is named relative
// to it. Tests point it at a temporary folder.
QString ProgramFolder();
void SetProgramFolder(const QString& folder);

// 0 German, 1 English, 2 French; read once at start-up, never changed afterwards.
extern uint8_t LanguageIndex;

// Reads section "Sprache", key "Sprache" of ProgramFolder() + "SPRACHE.INI"; low 8 bits.
uint8_t ReadLanguage();
