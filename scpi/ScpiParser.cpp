/*
 * Turns one line of SCPI text into message units and gives the text for an error number. Parse
 * walks the bytes with one shared index i and hands each unit to unit_, which calls param_ for
 * every parameter and through it string_ or number_. Each of them expects i on its first character
 * and, on success, leaves it behind what it took. They return 0 or a ScpiError number; the first
 * error ends the parse, and units completed before it stay in the result.
 */
#include "scpi/ScpiParser.h"

#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// Plain ASCII ranges keep the result independent of the locale, and negative char values are
// simply not letters.
bool isAlpha(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isSpace(char c) {
    return c == ' ' || c == '\t';
}
// Outside strings only printable ASCII and tabs belong in a message.
bool isInvalid(char c) {
    // As unsigned, bytes from 0x80 up compare as large numbers even where char is signed.
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t') || u >= 0x7F;
}

// Holds a view and not a copy, so the bytes must outlive the parser. The index is never reset: one
// object parses one line.
class TLineParser {
public:
    explicit TLineParser(QByteArrayView line) : s(line) {}

    TScpiLine Parse() {
        TScpiLine out;
        // Strings are decoded as UTF-8; a broken sequence anywhere spoils the line.
        if (std::any_of(s.begin(), s.end(), [](char c) { return c & 0x80; })) {
            // Checked before any unit is parsed, so a line with broken UTF-8 yields no units at
            // all. Stateless makes a sequence cut off at the end an error instead of keeping it
            // for further input.
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            // The decoding takes place as the result is converted to a QString, so this otherwise
            // unused variable is what gives hasError something to report.
            [[maybe_unused]] const QString decoded = utf8(s);
            if (utf8.hasError()) {
                out.error = ScpiError::InvalidCharacter;
                return out;
            }
        }
        while (true) {
            skipSpace();
            if (at_end()) break;
            // Doubled and trailing semicolons are no error: "*RST;;*IDN?" gives two units.
            if (peek() == ';') { // an empty unit
                ++i;
                continue;
            }
            TScpiUnit unit;
            // The failed unit is dropped but earlier ones remain: "*IDN?;FREQ ,1" returns the unit
            // *IDN? together with the error -102.
            if (const int e = unit_(unit)) {
                out.error = e;
                break;
            }
            out.units.push_back(std::move(unit));
            // On success unit_ stops either at the end or on a semicolon, so one step is enough.
            if (!at_end()) ++i; // the ';'
        }
        return out;
    }

private:
    bool at_end() const { return i >= s.size(); }
    char peek() const { return s[i]; }
    void skipSpace() {
        while (!at_end() && isSpace(peek()))
            ++i;
    }
    // The error for an unexpected character at i.
    int unexpected() const {
        // Reads the current character, so callers must have ruled out the end of the line. A '#'
        // gives -102, a control character -101.
        return isInvalid(peek()) ? ScpiError::InvalidCharacter : ScpiError::Syntax;
    }
    bool endOfUnit() const { return at_end() || peek() == ';'; }
    // The characters from i on that `belongs` takes, in capitals.
    template <class F> std::string upper(F belongs) {
        const qsizetype from = i;
        while (!at_end() && belongs(peek()))
            ++i;
        std::string text(s.data() + from, static_cast<size_t>(i - from));
        for (char& c : text)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return text;
    }

    // Reads the header, an optional '?' and, after a blank, parameters separated by commas. On
    // success i is at the end of the line or on the ';'.
    int unit_(TScpiUnit& u) {
        if (peek() == '*') {
            ++i;
            u.common = true;
            const std::string name = '*' + upper(isAlpha);
            // The name includes the star, so a length of 1 means that no letter followed it.
            if (name.size() == 1) return at_end() ? ScpiError::Syntax : unexpected();
            u.nodes.push_back({name, -1});
        } else {
            if (peek() == ':') {
                u.absolute = true;
                ++i;
            }
            while (true) {
                TScpiNode node;
                // Also catches a lone ':' and a header that ends in one, such as "FREQ:".
                if (at_end() || !isAlpha(peek()))
                    return at_end() ? ScpiError::Syntax : unexpected();
                node.mnemonic = upper([](char c) { return isAlpha(c) || c == '_'; });
                if (!at_end() && isDigit(peek())) {
                    qint64 suffix = 0;
                    while (!at_end() && isDigit(peek())) {
                        // The cap keeps any number of digits from overflowing: "99999999" ends as
                        // 1000000, which the caller sees as a very large suffix and not as a
                        // wrapped one.
                        suffix = std::min<qint64>(suffix * 10 + (s[i++] - '0'), 1'000'000);
                    }
                    node.suffix = static_cast<int>(suffix);
                    // A letter after the digits is no mnemonic of this instrument.
                    if (!at_end() && (isAlpha(peek()) || peek() == '_'))
                        return ScpiError::UndefinedHeader;
                }
                u.nodes.push_back(std::move(node));
                if (!at_end() && peek() == ':') {
                    ++i;
                    continue;
                }
                break;
            }
        }
        if (!at_end() && peek() == '?') {
            u.query = true;
            ++i;
        }
        // The header must be followed by a blank, a ';' or the end, so "FREQ?1" is a syntax error.
        if (!endOfUnit() && !isSpace(peek())) return unexpected();
        skipSpace();
        if (endOfUnit()) return 0;
        while (true) {
            skipSpace();
            TScpiParam param;
            // An empty parameter is refused wherever it stands: "1,,2" and "1," both end here.
            if (at_end() || peek() == ',' || peek() == ';') return ScpiError::Syntax;
            if (const int e = param_(param)) return e;
            u.params.push_back(std::move(param));
            skipSpace();
            if (endOfUnit()) return 0;
            // Blanks alone do not separate parameters; "1 2" fails at the 2.
            if (peek() != ',') return unexpected();
            ++i;
        }
    }

    // The first character alone decides the kind, so a word may contain digits but not begin with
    // one.
    int param_(TScpiParam& p) {
        const char c = peek();
        if (c == '"' || c == '\'') return string_(p, c);
        if (isDigit(c) || c == '+' || c == '-' || c == '.') return number_(p);
        if (isAlpha(c)) {
            p.kind = TScpiParam::Kind::Word;
            p.word = upper([](char x) { return isAlpha(x) || isDigit(x) || x == '_'; });
            return 0;
        }
        return unexpected();
    }

    // Inside the quotes ';' and ',' are ordinary text, and so is the other kind of quote. 'a''b'
    // gives a'b, and a string without its closing quote is a syntax error.
    int string_(TScpiParam& p, char quote) {
        p.kind = TScpiParam::Kind::Text;
        QByteArray bytes;
        ++i;
        while (true) {
            if (at_end()) return ScpiError::Syntax;
            const char c = s[i++];
            if (c == quote) {
                // A doubled quote stands for itself.
                if (!at_end() && peek() == quote) {
                    bytes += quote;
                    ++i;
                    continue;
                }
                break;
            }
            bytes += c;
        }
        // Parse has already checked the line's UTF-8, and cutting at a quote cannot split a
        // character, since multi-byte sequences contain no ASCII bytes.
        p.text = QString::fromUtf8(bytes);
        return 0;
    }

    int number_(TScpiParam& p) {
        p.kind = TScpiParam::Kind::Number;
        std::string text;
        if (peek() == '+' || peek() == '-') text += s[i++];
        bool digits = false;
        while (!at_end() && isDigit(peek())) {
            text += s[i++];
            digits = true;
        }
        if (!at_end() && peek() == '.') {
            text += s[i++];
            while (!at_end() && isDigit(peek())) {
                text += s[i++];
                digits = true;
            }
        }
        // One digit on either side of the point is enough: ".5" and "5." pass, "." and "+" do not.
        if (!digits) return ScpiError::Syntax;
        // An exponent: E, optional blanks, a sign and digits.
        if (!at_end() && (peek() == 'E' || peek() == 'e')) {
            // Looks ahead with j and leaves i alone, because the E may begin a unit instead. "2.5E
            // 3" is read as 2.5e3, while in "3EX" no digit follows and EX becomes the unit.
            qsizetype j = i + 1;
            while (j < s.size() && isSpace(s[j]))
                ++j;
            if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
            if (j < s.size() && isDigit(s[j])) {
                text += 'e';
                i = i + 1;
                skipSpace();
                // No end check is needed here: the look-ahead has already found a digit further
                // on.
                if (peek() == '+' || peek() == '-') text += s[i++];
                while (!at_end() && isDigit(peek()))
                    text += s[i++];
            }
        }
        // A value too large for a double, such as 1e999, becomes infinity and is not reported as
        // an error here.
        p.number = std::strtod(text.c_str(), nullptr);
        skipSpace();
        // "1kHz" and "1 kHz" both give KHZ, and no letters leave the unit empty. Capitals remove
        // the difference between mHz and MHz.
        p.unit = upper([](char c) { return isAlpha(c) || c == '/'; });
        return 0;
    }

    QByteArrayView s;
    qsizetype i = 0;
};

} // namespace

// The result owns its strings, so the line's bytes are needed only during the call.
TScpiLine ParseScpiLine(QByteArrayView line) {
    return TLineParser(line).Parse();
}

QByteArray ScpiErrorText(int code) {
    switch (code) {
    case ScpiError::None:
        return "No error";
    case ScpiError::Command:
        return "Command error";
    case ScpiError::InvalidCharacter:
        return "Invalid character";
    case ScpiError::Syntax:
        return "Syntax error";
    case ScpiError::DataType:
        return "Data type error";
    case ScpiError::ParameterNotAllowed:
        return "Parameter not allowed";
    case ScpiError::MissingParameter:
        return "Missing parameter";
    case ScpiError::UndefinedHeader:
        return "Undefined header";
    case ScpiError::HeaderSuffix:
        return "Header suffix out of range";
    case ScpiError::InvalidSuffix:
        return "Invalid suffix";
    case ScpiError::SuffixNotAllowed:
        return "Suffix not allowed";
    case ScpiError::SettingsConflict:
        return "Settings conflict";
    case ScpiError::OutOfRange:
        return "Data out of range";
    case ScpiError::TooMuchData:
        return "Too much data";
    case ScpiError::IllegalValue:
        return "Illegal parameter value";
    case ScpiError::MassStorage:
        return "Mass storage error";
    case ScpiError::FileNotFound:
        return "File name not found";
    case ScpiError::QueueOverflow:
        return "Queue overflow";
    // An unknown number gets the same text as the general command error, so the result is never
    // empty.
    default:
        return "Command error";
    }
}
