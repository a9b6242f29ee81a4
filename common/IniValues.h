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

enum class TIniFileState {
    Read,
    Missing,
    NotAFile,   // a folder, a pipe that would block, a dangling link: left alone
    Unreadable, // a regular file that cannot be opened or is far too large for one of ours
};

// Loads an INI file for reading (UTF-8, or UTF-16 with a byte-order mark). Anything but a
// readable regular file leaves `ini` empty: every key then takes its default.
TIniFileState LoadIniFile(const QString& path, CSimpleIniA& ini);
