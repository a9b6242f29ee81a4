#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <string>
#include <vector>

// One parameter as written: a number with its unit suffix, a character-data word or a string.
struct TScpiParam {
    enum class Kind { Number, Word, Text };
    Kind kind = Kind::Number;
    double number = 0;
    std::string unit; // upper case, empty when none
    std::string word; // upper case
    QString text;
};

struct TScpiNode {
    std::string mnemonic; // upper case, without its numeric suffix
    int suffix = -1;      // -1: none written
};

// One program message unit: a common command (*IDN?) or a header of nodes, and its parameters.
struct TScpiUnit {
    bool common = false;
    bool absolute = false; // began with ':'
    bool query = false;
    std::vector<TScpiNode> nodes; // a common command has one, "*IDN" for instance
    std::vector<TScpiParam> params;
};

// The units of one line, up to the first that does not parse; `error` is that one's error
// number, 0 when the whole line parsed.
struct TScpiLine {
    std::vector<TScpiUnit> units;
    int error = 0;
};

// Splits one line (without its terminator) into units. Bytes outside strings must be printable
// ASCII; strings may hold any UTF-8.
TScpiLine ParseScpiLine(QByteArrayView line);

// The standard text of an error number ("Undefined header" for -113).
QByteArray ScpiErrorText(int code);

namespace ScpiError {
constexpr int None = 0;
constexpr int Command = -100;
constexpr int InvalidCharacter = -101;
constexpr int Syntax = -102;
constexpr int DataType = -104;
constexpr int ParameterNotAllowed = -108;
constexpr int MissingParameter = -109;
constexpr int UndefinedHeader = -113;
constexpr int HeaderSuffix = -114;
constexpr int InvalidSuffix = -131;
constexpr int SuffixNotAllowed = -138;
constexpr int SettingsConflict = -221;
constexpr int OutOfRange = -222;
constexpr int TooMuchData = -223;
constexpr int IllegalValue = -224;
constexpr int MassStorage = -250;
constexpr int FileNotFound = -256;
constexpr int QueueOverflow = -350;
} // namespace ScpiError
