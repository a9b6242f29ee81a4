#pragma once

#include <QString>

// The folder of the running program, ending in "/"; every file of the system is named relative
// to it. Tests point it at a temporary folder.
QString ProgramFolder();
void SetProgramFolder(const QString& folder);
