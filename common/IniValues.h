#pragma once

#include <QString>
#include <SimpleIni.h>
#include <cstdint>
#include <optional>
#include <string_view>

// Value rules shared by every INI file of the system: decimal integers, or hexadecimal with a
// "0x" prefix, optionally signed, within 32 bits. Anything else is "not an integer".
std::optional<int32_t> ParseIniInteger(std::string_view text);

// Reads an integer value, giving `fallback` for a missing or unreadable value.
inline int32_t IniIntegerOr(const char* text, int32_t fallback) {
    if (!text) return fallback;
    return ParseIniInteger(text).value_or(fallback);
}

// Loads an INI file for reading. A missing, unreadable or oversized file, or anything that is not
// a regular file (a folder, a pipe that would block), leaves `ini` empty: every key then takes its
// default.
void LoadIniFile(const QString& path, CSimpleIniA& ini);
