#pragma once

#include <QString>

// Where the programs keep the files they write (settings, the last state, the language file,
// the modulator's sound file, the presets), ending in "/". It is the program folder when a file
// can be made there (a portable copy, the build's output folder); otherwise, and always below
// /usr outside /usr/local (a program installed by the system, also when root runs it), it is the
// user's own $XDG_CONFIG_HOME/Zentavo/ (normally ~/.config/Zentavo/). What the programs only read
// (pictures, manuals) stays in the program folder either way. Decided once for each program folder.
QString DataFolder();

// Whether a file can be made in `folder` now (ending in "/").
bool TakesAFile(const QString& folder);

// The folder of the presets: the preset list's, the open and save dialogs' and the default
// preset's, ending in "/".
QString PresetsFolder();

// A preset path stored in the program folder's "Presets/" names the same file in PresetsFolder()
// when that is elsewhere; any other path is returned unchanged.
QString InPresetsFolder(const QString& path);

// The presets that ship with the programs, one read-only set per language (German for index 0,
// English for every other), ending in "/".
QString ShippedPresetsFolder(int languageIndex);

// A file the user may keep in DataFolder(): that one when it exists, else the program folder's.
QString UserOrProgramFile(const QString& name);
