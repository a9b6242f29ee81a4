#pragma once

// Makes DataFolder() ready at the start, creating only what is not there yet:
// - when it is not the program folder: the folder itself, and a copy of the program folder's
//   "Zentavo.ini" and "SPRACHE.INI" where the user has none;
// - "Presets/" with the shipped presets of the language in use (ShippedPresetsFolder).
// An existing "Presets/" is never touched, so no preset a user has is renamed, replaced or
// deleted; a new one appears whole or not at all.
void SeedDataFolder(int languageIndex);
