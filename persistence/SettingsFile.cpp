/*
 * Reads and writes the program's settings as INI text and converts decimal numbers to and from it.
 * One key list, forEachSettingsKey, drives both directions: TSettingsReader fills fields that
 * already hold defaults, and TSettingsWriter gathers lines that are saved in one piece.
 * Calibration factors pass through ParseDecimal and FormatDecimal with the caller's decimal
 * separator. SystemNumberFormat derives separators from the system's locale.
 */
#include "persistence/SettingsFile.h"

#include "common/IniValues.h"
#include "persistence/IniFile.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <string>

namespace {

constexpr const char* kCalibrationKeys[] = {"3DB", "6DB", "10DB", "20DB", "30DB"};
// Names and steps are paired by index, so adding to one list alone must stop the build.
static_assert(std::size(kCalibrationKeys) == kCalibrationSteps.size());

// Every section and key of the settings file, in file order; the defaults come from
// DefaultSettings. `key` is called as key(section, name, field).
template <class Settings, class Visit> void forEachSettingsKey(Settings& s, Visit&& key) {
    key("Zentavo20", "CurrentPresetFile", s.CurrentPresetFile);
    key("Zentavo20", "PresetChanged", s.PresetChanged);
    key("Zentavo20", "Fontcolor", s.Fontcolor);
    key("Zentavo20", "Bitmapfile", s.Bitmapfile);
    key("Zentavo20", "AudioDriver", s.AudioDriver);
    key("Zentavo20", "AudioDriverName", s.AudioDriverName);
    key("Zentavo20", "AutoOn", s.AutoOn);
    key("Zentavo20", "AutoOff", s.AutoOff);
    key("Zentavo20", "ShowTitle", s.ShowTitle);
    key("Zentavo20", "SoftChange", s.SoftChange);
    key("Zentavo20", "HighResolution", s.HighResolution);
    key("Zentavo20", "LeftPos", s.LeftPos);
    key("Zentavo20", "TopPos", s.TopPos);
    key("Zentavo20", "ForumAddress", s.ForumAddress);
    key("Zentavo20", "WebAddressGerman", s.WebAddressGerman);
    key("Zentavo20", "WebAddress", s.WebAddress);
    key("Zentavo20", "ScpiPort", s.Scpi.Port);
    key("Zentavo20", "ScpiAddress", s.Scpi.Address);
    key("Zentavo20", "ScpiAllow", s.Scpi.Allow);
    for (size_t i = 0; i < s.DBFaktor.size(); ++i)
        key("Calibration", kCalibrationKeys[i], s.DBFaktor[i]);
}

// The tone generator takes factors from 0.0001 to 1; beyond that its tables would clip.
bool isValidFactor(double f) {
    // A NaN fails both comparisons and is refused as well.
    return f >= 0.0001 && f <= 1.0;
}

// Control characters cannot be kept in a one-line value: a line break would start a new key.
bool fitsOnOneLine(const QString& text) {
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
    return true;
}

// One overload per field type. Each field arrives holding its default and is changed only by a
// usable value, so the defaults must be set before the keys are visited.
struct TSettingsReader {
    const CSimpleIniA& ini;
    QChar decimalSeparator;
    const char* text(const char* section, const char* name) const {
        return ini.GetValue(section, name, nullptr);
    }
    void operator()(const char* section, const char* name, QString& field) const {
        if (const char* t = text(section, name)) {
            const QString value = QString::fromUtf8(t).trimmed();
            // An empty or blank value counts as missing and leaves the default.
            if (!value.isEmpty()) field = value;
        }
    }
    void operator()(const char* section, const char* name, int32_t& field) const {
        field = IniIntegerOr(text(section, name), field);
    }
    void operator()(const char* section, const char* name, bool& field) const {
        // Any integer other than 0 means true, so a stored 2 reads like 1.
        field = IniIntegerOr(text(section, name), field ? 1 : 0) != 0;
    }
    void operator()(const char* section, const char* name, double& field) const {
        if (const char* t = text(section, name)) {
            const auto value = ParseDecimal(QString::fromUtf8(t), decimalSeparator);
            // A factor out of range is dropped, not clamped: "1.5" leaves the default, while "0,5"
            // is taken.
            if (value && isValidFactor(*value)) field = *value;
        }
    }
};

struct TSettingsWriter {
    TIniText& ini;
    QChar decimalSeparator;
    void line(const char* s, const char* n, const QByteArray& v) { ini.Add(s, n, v); }
    void operator()(const char* s, const char* n, const QString& v) {
        // A text that does not fit is left out together with its key, so the next reading gives
        // the default for it.
        if (fitsOnOneLine(v)) line(s, n, v.toUtf8());
    }
    void operator()(const char* s, const char* n, int32_t v) { line(s, n, QByteArray::number(v)); }
    void operator()(const char* s, const char* n, bool v) { line(s, n, v ? "1" : "0"); }
    void operator()(const char* s, const char* n, double v) {
        // A factor that is not finite is formatted as an empty text, which ParseDecimal refuses,
        // so the default returns on the next reading.
        line(s, n, FormatDecimal(v, decimalSeparator).toUtf8());
    }
};

} // namespace

std::array<double, 5> DefaultDBFaktoren() {
    std::array<double, 5> factors{};
    for (size_t i = 0; i < factors.size(); ++i)
        factors[i] = std::pow(10.0, -kCalibrationSteps[i] / 20.0);
    return factors;
}

TZentavoSettings DefaultSettings(uint8_t languageIndex, const QString& programFolder) {
    TZentavoSettings s;
    // The folder is joined without a separator, so programFolder must end in a slash.
    s.CurrentPresetFile =
        programFolder + (languageIndex == 0 ? QStringLiteral("Presets/1kHz Sinus L=R.pst")
                                            : QStringLiteral("Presets/1kHz Sine L=R.pst"));
    s.Bitmapfile = programFolder + QStringLiteral("Backgrounds/Silver panel.jpg");
    s.DBFaktor = DefaultDBFaktoren();
    return s;
}

TZentavoSettings ReadSettings(const QString& path, uint8_t languageIndex,
                              const QString& programFolder, QChar decimalSeparator) {
    CSimpleIniA ini; // names without regard to case
    LoadIniFile(path, ini);
    // The load result is not examined: keys that were not loaded keep what is set here, so this
    // has to come before the visit.
    TZentavoSettings settings = DefaultSettings(languageIndex, programFolder);
    forEachSettingsKey(settings, TSettingsReader{ini, decimalSeparator});
    return settings;
}

bool WriteSettings(const QString& path, const TZentavoSettings& settings, QChar decimalSeparator,
                   QString* error) {
    TIniText ini;
    forEachSettingsKey(settings, TSettingsWriter{ini, decimalSeparator});
    return SaveFileAtomically(path, ini.Text(), error);
}

std::optional<double> ParseDecimal(QStringView text, QChar decimalSeparator) {
    text = text.trimmed();
    std::string ascii;
    // Either mark: a file written under another locale keeps its factors.
    for (QChar c : text) {
        // The separator is tested before the ASCII check, so one outside ASCII is accepted too.
        // Every mark becomes a point, so digit grouping is not supported: "1.234,5" turns into
        // "1.234.5" and is refused below.
        if (c == decimalSeparator || c == u'.' || c == u',')
            ascii += '.';
        else if (c.unicode() > 0x7F)
            return std::nullopt;
        else
            ascii += static_cast<char>(c.unicode());
    }
    // from_chars takes no "+" sign (and "+-1" must stay unreadable).
    if (!ascii.empty() && ascii.front() == '+') {
        ascii.erase(0, 1);
        if (!ascii.empty() && ascii.front() == '-') return std::nullopt;
    }
    double value = 0;
    const char* end = ascii.data() + ascii.size();
    const auto [stop, ec] = std::from_chars(ascii.data(), end, value);
    // The whole text must be used up, which refuses "0.5x" and an empty text. from_chars also
    // accepts "inf" and "nan", hence the test for a finite value.
    if (ec != std::errc{} || stop != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

QString FormatDecimal(double value, QChar decimalSeparator) {
    // 15 significant digits in plain notation: every such text reads back to a double that
    // formats to the same text again, so rewriting a file never changes it.
    char buffer[32];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
    if (ec != std::errc{} || !std::isfinite(value)) return {};
    const std::string_view text(buffer, static_cast<size_t>(end - buffer));
    const size_t e = text.find('e');
    const bool negative = text.front() == '-';
    std::string digits; // the 15 digits without the point
    for (char c : text.substr(0, e))
        if (c >= '0' && c <= '9') digits += c;
    int exponent = 0;
    // from_chars takes a minus but no plus, so a plus after the "e" is skipped: "e+03" gives 3 and
    // "e-01" gives -1.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), end, exponent);
    // At least one digit is kept, so that zero does not end up as an empty text.
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    // The point goes after digit number exponent + 1.
    std::string plain;
    // Three cases by where the point falls: 0.05 has digits "5" and point -1, giving "0.05"; 1500
    // has "15" and point 4, so zeros are appended; 12.5 has "125" and point 2, so the digits are
    // split.
    const int point = exponent + 1;
    if (point <= 0)
        plain = "0." + std::string(static_cast<size_t>(-point), '0') + digits;
    else if (static_cast<size_t>(point) >= digits.size())
        plain = digits + std::string(static_cast<size_t>(point) - digits.size(), '0');
    else
        plain = digits.substr(0, static_cast<size_t>(point)) + '.' +
                digits.substr(static_cast<size_t>(point));
    if (value == 0) plain = "0";
    QString result = QString::fromLatin1(plain.data(), static_cast<qsizetype>(plain.size()));
    result.replace(u'.', decimalSeparator);
    return negative ? u'-' + result : result;
}

QChar ThousandsSeparatorFor(QChar decimal, QChar thousands) {
    // The two marks must differ, or a grouped number would be ambiguous. If both are a comma,
    // grouping takes a point; if both are a point, it takes the typographic apostrophe.
    if (thousands != decimal) return thousands;
    return decimal == u'.' ? QChar(0x2019) : QChar(u'.');
}

TNumberFormat SystemNumberFormat() {
    const QLocale locale = QLocale::system();
    const QString point = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    // The locale gives strings, of which only the first character is used. Without a decimal mark
    // a point is taken; without a group mark the null character is passed on and comes back
    // unchanged.
    const QChar decimal = point.isEmpty() ? QChar(u'.') : point.front();
    const QChar thousands = group.isEmpty() ? QChar() : group.front();
    return {decimal, ThousandsSeparatorFor(decimal, thousands)};
}
