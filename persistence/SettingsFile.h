#pragma once

#include <QChar>
#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <optional>

// The SCPI listener: its port (0: off), the address it listens on and, for an address other
// than loopback, the peers it lets in.
struct TScpiSettings {
    int32_t Port = 5025;
    QString Address = QStringLiteral("127.0.0.1");
    QString Allow;
    bool operator==(const TScpiSettings&) const = default;
};

// The program settings "Zentavo.ini": section "Zentavo20" and the five attenuator factors of
// section "Calibration".
struct TZentavoSettings {
    QString CurrentPresetFile;
    bool PresetChanged = true;
    int32_t Fontcolor = 0; // red in the lowest byte, then green, then blue
    QString Bitmapfile;
    int32_t AudioDriver = 0; // entry of the device list; 0 is no output
    QString AudioDriverName; // the full name of that entry, to find the device again
    bool AutoOn = false;
    bool AutoOff = false;
    bool ShowTitle = true;
    bool SoftChange = true;
    bool HighResolution = false; // the tone generator's tables and output in 32-bit float
    int32_t LeftPos = 0;
    int32_t TopPos = 0;
    // Web pages of the menu's forum entry and the about box (German, every other language);
    // empty: none is offered.
    QString ForumAddress;
    QString WebAddressGerman;
    QString WebAddress;
    // "3DB", "6DB", "10DB", "20DB", "30DB": the amplitude factors of the -3 ... -30 dB steps.
    std::array<double, 5> DBFaktor{};
    TScpiSettings Scpi;
    bool operator==(const TZentavoSettings&) const = default;
};

// The attenuator steps the factors belong to, in the order of TZentavoSettings::DBFaktor.
inline constexpr std::array<int, 5> kCalibrationSteps{3, 6, 10, 20, 30};

// 10^(-dB/20) for each step.
std::array<double, 5> DefaultDBFaktoren();

// The values of a missing file. The preset path depends on the language: "1kHz Sinus L=R.pst"
// for German, "1kHz Sine L=R.pst" for every other language (no French preset ships).
// `programFolder` ends in "/".
TZentavoSettings DefaultSettings(uint8_t languageIndex, const QString& programFolder);

// Reads the settings. A missing file, section or key, an empty text or a value that cannot be read
// gives the default. Factors are read with either decimal mark, "." or "," (or the locale's own,
// `decimalSeparator`), so a file written under another locale keeps them; a factor that is not
// wholly a number, or outside 0.0001 ... 1, gives the default.
TZentavoSettings ReadSettings(const QString& path, uint8_t languageIndex,
                              const QString& programFolder, QChar decimalSeparator);

// Writes every key, whole or not at all; on failure the old file stays and false is returned with
// a readable reason. Factors are written with `decimalSeparator` (see FormatDecimal). A text with
// a line break cannot be kept on one line and is left out, so it reads back as its default.
bool WriteSettings(const QString& path, const TZentavoSettings& settings, QChar decimalSeparator,
                   QString* error = nullptr);

// Decimal numbers: an optional sign, digits with at most one decimal mark ("." or "," or
// `decimalSeparator`), an optional exponent; nothing else (no grouping, no spaces inside).
std::optional<double> ParseDecimal(QStringView text, QChar decimalSeparator);
// At most 15 significant digits, never an exponent, no trailing zeros: 0.0001 is "0.0001".
QString FormatDecimal(double value, QChar decimalSeparator);

// The number format fixed at start-up. A locale whose thousands separator equals its decimal
// separator gets U+2019 as thousands separator when the decimal separator is ".", else ".".
QChar ThousandsSeparatorFor(QChar decimal, QChar thousands);
struct TNumberFormat {
    QChar Decimal;
    QChar Thousands;
};
TNumberFormat SystemNumberFormat(); // from the user's locale
