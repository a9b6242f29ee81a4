// The command tree and the common commands of IEEE 488.2, on the instrument's model values.
#include "scpi/ScpiSession.h"

#include "common/Rounding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#ifndef ZENTAVO_VERSION
// Turns a parsed SCPI line into reads, writes and actions on the instrument. Execute parses the
// line and run hands its units one by one to unit, which sends star commands to common and matches
// other headers against the static tree from Commands. A matched handler gets a TContext and
// returns 0 or an error code; codes go to AddError, which feeds the queue and the event register,
// and answers gather in fAnswer. *OPC? and *WAI can suspend run halfway through a line; Resume
// then goes on from fNext, so the caller polls Ready and Resume before it executes another line.
#define ZENTAVO_VERSION "0"
#endif

using namespace ScpiError;
using S = TScpiSetting;
using TParam = TScpiParam;

QByteArray ScpiIdentity() {
    return QByteArrayLiteral("Zentavo,ZentavoGen,0," ZENTAVO_VERSION);
}

namespace {

// "FREQuency": the long form, and the short form of its capitals.
struct TMnemonic {
    std::string longForm, shortForm;
    explicit TMnemonic(std::string_view text) {
        for (const char c : text) {
            longForm += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // Only the unbroken run of capitals at the start goes into the short form: the size
            // test fails once a small letter has been skipped. "FREQuency" gives FREQ and
            // FREQUENCY; "TIME" gives the same text for both.
            if (c >= 'a' && c <= 'z') continue;
            if (shortForm.size() == longForm.size() - 1) shortForm += c;
        }
    }
    // Compares exactly, so the typed mnemonic must already be in capitals, and in-between
    // spellings such as FREQU do not match.
    bool matches(const std::string& upper) const { return upper == shortForm || upper == longForm; }
};

struct TPatternNode {
    TMnemonic name;
    bool optional = false;
    bool suffix = false;
};

// "[SOURce#]:FREQuency:[FIXed]": nodes in brackets may be left out, '#' takes the channel.
std::vector<TPatternNode> parsePattern(QByteArrayView pattern) {
    // "[SOURce#]" loses its brackets first and its '#' second, which leaves "SOURce" with both
    // flags set. The '#' has to stand inside the brackets for this order to work.
    std::vector<TPatternNode> nodes;
    for (QByteArrayView token : QByteArray(pattern.toByteArray()).split(':')) {
        bool optional = token.startsWith('[');
        if (optional) token = token.sliced(1, token.size() - 2);
        const bool suffix = token.endsWith('#');
        if (suffix) token.chop(1);
        nodes.push_back(
            {TMnemonic(std::string_view(token.data(), size_t(token.size()))), optional, suffix});
    }
    return nodes;
}

// Whether `typed` spells the pattern from `p` on; `suffix` receives the channel node's number.
bool matchNodes(const std::vector<TPatternNode>& pattern, size_t p,
                const std::vector<TScpiNode>& typed, size_t t, int& suffix) {
    // The pattern is used up: it is a match only if no typed node is left over. That is why
    // "VOLT:MODE" cannot fall into the pattern for plain "VOLT".
    if (p == pattern.size()) return t == typed.size();
    const TPatternNode& node = pattern[p];
    // A number on a node without '#' is no match, so the header ends up as undefined rather than
    // as a wrong channel.
    if (t < typed.size() && node.name.matches(typed[t].mnemonic) &&
        (typed[t].suffix < 0 || node.suffix)) {
        // The number is put back when the rest of the pattern does not fit, so a failed attempt
        // leaves no channel behind.
        const int before = suffix;
        if (node.suffix) suffix = typed[t].suffix;
        if (matchNodes(pattern, p + 1, typed, t + 1, suffix)) return true;
        suffix = before;
    }
    // Skips an optional node without using up typed text. "FREQ" against
    // "[SOURce#]:FREQuency:[FIXed]" skips SOURce, matches FREQuency, then skips FIXed, and the
    // suffix stays -1.
    return node.optional && matchNodes(pattern, p + 1, typed, t, suffix);
}

bool isWord(const TParam& p, const char* shortForm, const char* longForm) {
    return p.kind == TParam::Kind::Word && (p.word == shortForm || p.word == longForm);
}

enum class TUnits { None, Hz, Deg, Pct, Db, Sec };

// The factor that turns a value written with `unit` into the base unit; 0 for a unit that does
// not fit.
double unitFactor(TUnits units, const std::string& unit) {
    // A bare number is already in the base unit, even for a setting that has no units.
    if (unit.empty()) return 1;
    switch (units) {
    case TUnits::Hz:
        return unit == "HZ" ? 1 : unit == "KHZ" ? 1e3 : unit == "MHZ" ? 1e6 : 0;
    case TUnits::Deg:
        return unit == "DEG" ? 1 : 0;
    case TUnits::Pct:
        return unit == "PCT" ? 1 : 0;
    case TUnits::Db:
        return unit == "DB" ? 1 : 0;
    case TUnits::Sec:
        return unit == "S" ? 1 : unit == "MS" ? 1e-3 : 0;
    case TUnits::None:
        break;
    }
    return 0;
}

// A numeric setting: range and default in SCPI's base units, and the factor to the model's
// integer. A value between two steps takes the nearest.
struct TNumber {
    // In SCPI units, before scaling: a percentage runs from 0 to 100 here although the model holds
    // 0 to 65535.
    double min, max, def;
    // The model value is the SCPI value times this, rounded. With 655.35, 25 % is 16383.75 and
    // becomes 16384.
    double scale = 1;
    TUnits units = TUnits::None;
    // Steps that are not evenly spaced (the attenuator): the nearest one is taken.
    std::vector<int32_t> steps = {};
};

// The inverse of toModel's scaling, with ten significant digits. It shows the value that is held,
// not the one typed: 25 % stored as 16384 reads back as 25.00038148.
QByteArray formatNumber(int32_t model, double scale) {
    if (scale == 1) return QByteArray::number(model);
    return QByteArray::number(model / scale, 'g', 10);
}

// SCPI strings double a quote inside the text, so a"b is sent as "a""b".
QByteArray quoted(const QString& text) {
    QByteArray bytes = text.toUtf8();
    bytes.replace('"', "\"\"");
    return '"' + bytes + '"';
}

QByteArray quotedList(const QStringList& names) {
    QByteArrayList parts;
    for (const QString& n : names)
        parts << quoted(n);
    // With no names the result is empty text, which addAnswer still counts as an answer.
    return parts.join(',');
}

// Frequency step widths by unit: fixed Hz, %, per mil, then the musical intervals.
struct TStepRange {
    int min, max, def;
};
// The unit is the position in the name list of SWEep:FREQuency:UNIT, 1 for PCT and 3 to 7 for
// SEMitone to OCTave. Reordering that list means changing these cases too; an unknown unit gets
// the Hz range.
TStepRange frequencyStepRange(int unit) {
    switch (unit) {
    case 1:
        return {1, 100, 10};
    case 2:
        return {1, 1000, 100};
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
        return {1, 12, 1};
    default:
        return {1, 20000, 100};
    }
}
// Unit 2 is PMILle in the list of SWEep:VOLTage:UNIT; FIXed and PCT share the range 1 to 100.
TStepRange levelStepRange(int unit) {
    return unit == 2 ? TStepRange{1, 1000, 100} : TStepRange{1, 100, 10};
}

} // namespace

// Lives for one handler call. The parameters and the error queue are references into the session,
// so a handler that pops an error changes the session's own queue.
struct TScpiSession::TContext {
    TScpiInstrument& in;
    int channel; // 0 left, 1 right
    const std::vector<TParam>& params;
    std::deque<int>& errors;
    // Taken over only from a query that returns 0; what a failing handler wrote here is dropped.
    QByteArray answer;
};

// One entry of the tree. An empty handler makes unit report the Command error for that form
// instead of an undefined header.
struct TScpiSession::TCommand {
    std::vector<TPatternNode> nodes;
    std::function<int(TContext&)> set;   // empty: no command form
    std::function<int(TContext&)> query; // empty: no query form
    bool rightOnly = false;              // the phase: channel 2, or no suffix
};

namespace {
using TCommand = TScpiSession::TCommand;
} // namespace

// ---- Builders of the tree's entries ---------------------------------------------------------

namespace {

// Returns 0 for exactly one parameter, so callers may use params[0] straight afterwards.
template <class Context> int oneParam(const Context& c) {
    if (c.params.empty()) return MissingParameter;
    if (c.params.size() > 1) return ParameterNotAllowed;
    return 0;
}

// MIN, MAX or DEF, if the parameter is one of them.
std::optional<double> special(const TParam& p, double min, double max, double def) {
    if (isWord(p, "MIN", "MINIMUM")) return min;
    if (isWord(p, "MAX", "MAXIMUM")) return max;
    if (isWord(p, "DEF", "DEFAULT")) return def;
    return std::nullopt;
}

// The model's integer for a parameter, or the error.
int toModel(const TParam& p, const TNumber& n, int32_t& model) {
    // Steps run in a fixed order: kind, unit, scaling, range, then snapping to a step. `model` is
    // written only once the value has passed the range check.
    double value = 0;
    if (p.kind == TParam::Kind::Text) return DataType;
    if (p.kind == TParam::Kind::Word) {
        const auto s = special(p, n.min, n.max, n.def);
        if (!s) return IllegalValue;
        value = *s;
    } else {
        // A setting without units reports a different error than one that has units but not this
        // one: "VOLT:WORD 5 HZ" gives SuffixNotAllowed, "FREQ 5 DB" gives InvalidSuffix.
        if (n.units == TUnits::None && !p.unit.empty()) return SuffixNotAllowed;
        const double factor = unitFactor(n.units, p.unit);
        if (factor == 0) return InvalidSuffix;
        value = p.number * factor;
    }
    const double scaled = value * n.scale;
    // NaN has to be caught here: both comparisons below are false for it, and it would reach the
    // integer cast, which is undefined for such a value.
    if (!std::isfinite(scaled)) return OutOfRange;
    const double lo = RoundHalfEven(n.min * n.scale), hi = RoundHalfEven(n.max * n.scale);
    const double rounded = RoundHalfEven(scaled);
    // The range is checked after rounding and before the cast. For a frequency up to 20000,
    // 20000.4 rounds to 20000 and is accepted, while 20000.6 becomes 20001 and is refused.
    if (rounded < lo || rounded > hi) return OutOfRange;
    model = static_cast<int32_t>(rounded);
    // Distances use the unrounded value. -4.5 dB is equally near -3 and -6 and takes -6; rounded
    // to -4 first it would have taken -3. A value outside the range was refused above and is not
    // pulled to the last step.
    if (!n.steps.empty()) {
        // Equally near two steps: the stronger attenuation, the quieter of the two.
        int32_t best = n.steps.front();
        for (const int32_t step : n.steps)
            if (std::abs(scaled - step) < std::abs(scaled - best) ||
                (std::abs(scaled - step) == std::abs(scaled - best) && step < best))
                best = step;
        model = best;
    }
    return 0;
}

// A query with no parameter, or MIN / MAX / DEF.
int numberQuery(TScpiSession::TContext& c, const TNumber& n, int32_t current) {
    if (c.params.size() > 1) return ParameterNotAllowed;
    if (c.params.size() == 1) {
        int32_t model = 0;
        // The zeros do not matter, this only asks whether the word is one of the three. A plain
        // number in a query is refused here, since toModel would accept it.
        if (!special(c.params[0], 0, 0, 0)) return ParameterNotAllowed;
        // The limit goes through the same conversion as a set, so the answer is the value that
        // setting MIN, MAX or DEF would store.
        if (const int e = toModel(c.params[0], n, model)) return e;
        c.answer = formatNumber(model, n.scale);
        return 0;
    }
    c.answer = formatNumber(current, n.scale);
    return 0;
}

// Set and query share one TNumber, so both forms use the same range and scale. The handlers hold
// copies, because they stay in the static tree after this call has ended.
TCommand number(const char* pattern, S setting, TNumber n) {
    return {parsePattern(pattern),
            [setting, n](TScpiSession::TContext& c) {
                if (const int e = oneParam(c)) return e;
                int32_t model = 0;
                if (const int e = toModel(c.params[0], n, model)) return e;
                // Set's return value is passed on as the result of the command, so 0 has to mean
                // success.
                return c.in.Set(setting, c.channel, model);
            },
            [setting, n](TScpiSession::TContext& c) {
                return numberQuery(c, n, c.in.Get(setting, c.channel));
            }};
}

int noParams(const TScpiSession::TContext& c) {
    return c.params.empty() ? 0 : ParameterNotAllowed;
}

// The ordinal of a word among `names`, or the error.
int enumValue(const TParam& p, const std::vector<TMnemonic>& names, int32_t& value) {
    if (p.kind != TParam::Kind::Word) return DataType;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].matches(p.word)) {
            // The position in the list is the model value, so the order of the names in the tree
            // must follow the numbering of the model.
            value = static_cast<int32_t>(i);
            return 0;
        }
    return IllegalValue;
}

std::vector<TMnemonic> mnemonics(std::initializer_list<const char*> names) {
    std::vector<TMnemonic> list;
    for (const char* n : names)
        list.emplace_back(n);
    return list;
}

// `after` runs once the value is set (the step unit keeps its width within the new range).
TCommand choice(const char* pattern, S setting, std::initializer_list<const char*> names,
                std::function<void(TScpiSession::TContext&)> after = {}) {
    // Built once with the tree and copied into both handlers. The mnemonics own their text, so
    // nothing refers to the initializer list once this call returns.
    const std::vector<TMnemonic> list = mnemonics(names);
    return {parsePattern(pattern),
            [setting, list, after](TScpiSession::TContext& c) {
                if (const int e = oneParam(c)) return e;
                int32_t value = 0;
                if (const int e = enumValue(c.params[0], list, value)) return e;
                // A refused value returns here, so `after` does not run for a unit that was not
                // taken.
                if (const int e = c.in.Set(setting, c.channel, value)) return e;
                if (after) after(c);
                return 0;
            },
            [setting, list](TScpiSession::TContext& c) {
                if (const int e = noParams(c)) return e;
                const int32_t value = c.in.Get(setting, c.channel);
                // Answers with the short form, SIN for SINusoid. A model value outside the list is
                // answered as its number instead of indexing past the end.
                c.answer =
                    value >= 0 && value < static_cast<int32_t>(list.size())
                        ? QByteArray::fromStdString(list[static_cast<size_t>(value)].shortForm)
                        : QByteArray::number(value);
                return 0;
            }};
}

int boolValue(const TParam& p, int32_t& value) {
    if (p.kind == TParam::Kind::Text) return DataType;
    if (p.kind == TParam::Kind::Number) {
        if (!p.unit.empty()) return SuffixNotAllowed;
        if (!std::isfinite(p.number)) return OutOfRange;
        // Rounds before the test, so 0.4 is off, while 2 and -1 are on.
        value = RoundHalfEven(p.number) != 0;
        return 0;
    }
    if (p.word == "ON")
        value = 1;
    else if (p.word == "OFF")
        value = 0;
    else
        return IllegalValue;
    return 0;
}

TCommand onOff(const char* pattern, S setting) {
    return {parsePattern(pattern),
            [setting](TScpiSession::TContext& c) {
                if (const int e = oneParam(c)) return e;
                int32_t value = 0;
                if (const int e = boolValue(c.params[0], value)) return e;
                return c.in.Set(setting, c.channel, value);
            },
            [setting](TScpiSession::TContext& c) {
                if (const int e = noParams(c)) return e;
                c.answer = c.in.Get(setting, c.channel) ? "1" : "0";
                return 0;
            }};
}

// A step width: its range depends on the controller's unit.
TCommand stepWidth(const char* pattern, S setting, S unitSetting, TStepRange (*range)(int unit)) {
    // The range is looked up on each use and not when the tree is built, because the unit can
    // change between commands. With PCT selected, "STEP DEF" gives 10 and "STEP? MAX" answers 100.
    const auto widths = [=](const TScpiSession::TContext& c) {
        const TStepRange r = range(c.in.Get(unitSetting, c.channel));
        return TNumber{double(r.min), double(r.max), double(r.def)};
    };
    return {parsePattern(pattern),
            [=](TScpiSession::TContext& c) {
                if (const int e = oneParam(c)) return e;
                int32_t model = 0;
                if (const int e = toModel(c.params[0], widths(c), model)) return e;
                return c.in.Set(setting, c.channel, model);
            },
            [=](TScpiSession::TContext& c) {
                return numberQuery(c, widths(c), c.in.Get(setting, c.channel));
            }};
}

// After a unit change the width stays within the unit's range.
std::function<void(TScpiSession::TContext&)> keepWidth(S width, S unit, TStepRange (*range)(int)) {
    // Runs after the new unit is stored, so the range read here is already the new one. A width of
    // 5000 Hz becomes 100 after a change to PCT; a width of 50 is left as it is.
    return [=](TScpiSession::TContext& c) {
        const TStepRange r = range(c.in.Get(unit, c.channel));
        const int32_t w = c.in.Get(width, c.channel);
        if (w < r.min || w > r.max) c.in.Set(width, c.channel, std::clamp(w, r.min, r.max));
    };
}

// Has no query form: asking for it with '?' gives the Command error.
TCommand action(const char* pattern, TScpiAction a) {
    return {parsePattern(pattern),
            [a](TScpiSession::TContext& c) {
                if (const int e = noParams(c)) return e;
                return c.in.Act(a);
            },
            {}};
}

// Has no command form. The answer function gets the instrument but not the channel, so a setting
// that it reads needs a channel of its own choosing.
TCommand queryOnly(const char* pattern, std::function<QByteArray(TScpiInstrument&)> answer) {
    return {parsePattern(pattern), {}, [answer](TScpiSession::TContext& c) {
                if (const int e = noParams(c)) return e;
                c.answer = answer(c.in);
                return 0;
            }};
}

// A preset name stays inside the presets folder: no separator, no "..", nothing unprintable.
int presetName(const TScpiSession::TContext& c, QString& name) {
    if (const int e = oneParam(c)) return e;
    if (c.params[0].kind != TParam::Kind::Text) return DataType;
    name = c.params[0].text;
    // ".." is refused anywhere in the name, so "a..b" is an illegal value too, and so is an empty
    // name.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') ||
        name.contains(QStringLiteral("..")))
        return IllegalValue;
    for (const QChar ch : name)
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7F) return IllegalValue;
    return 0;
}

// A string setting; a preset name must also stay inside the presets folder.
TCommand text(const char* pattern, std::function<int(TScpiInstrument&, const QString&)> set,
              std::function<QString(TScpiInstrument&)> get, bool preset = true) {
    TCommand command{parsePattern(pattern),
                     [set, preset](TScpiSession::TContext& c) {
                         if (const int e = oneParam(c)) return e;
                         if (c.params[0].kind != TParam::Kind::Text) return DataType;
                         QString name;
                         // Presets go through presetName, which makes the same parameter checks
                         // again and adds the rules for the name. Other texts reach `set` as
                         // typed, even when empty.
                         if (preset) {
                             if (const int e = presetName(c, name)) return e;
                         } else {
                             name = c.params[0].text;
                         }
                         return set(c.in, name);
                     },
                     {}};
    // Without a getter the query stays empty and the entry can only be written, as with
    // MMEMory:STORe:STATe.
    if (get)
        command.query = [get](TScpiSession::TContext& c) {
            if (const int e = noParams(c)) return e;
            c.answer = quoted(get(c.in));
            return 0;
        };
    return command;
}

// The order is minimum, maximum, default, scale, unit; DEF therefore means 1000 Hz.
const TNumber Hertz{1, 20000, 1000, 1, TUnits::Hz};
const TNumber Seconds{0.001, 1000, 0.01, 1000, TUnits::Sec}; // model: ms

} // namespace

// Built on the first call and kept for the life of the program, shared by the sessions. The
// handlers hold no session state; what they need comes in the TContext.
const std::vector<TScpiSession::TCommand>& TScpiSession::Commands() {
    static const std::vector<TCommand> tree = [] {
        std::vector<TCommand> t;
        t.push_back(onOff("OUTPut:POWer:[STATe]", S::Power));
        // Does not clash with OUTPut:POWer or OUTPut:DEVice, since the one node after OUTPut can
        // only be STATe.
        t.push_back(onOff("OUTPut#:[STATe]", S::Output));
        t.push_back(queryOnly("OUTPut:DEVice:CATalog",
                              [](TScpiInstrument& in) { return quotedList(in.Devices()); }));
        // The final false leaves out the preset name rules, so a device name may contain a slash.
        t.push_back(text(
            "OUTPut:DEVice", [](TScpiInstrument& in, const QString& n) { return in.SetDevice(n); },
            [](TScpiInstrument& in) { return in.Device(); }, false));

        t.push_back(number("[SOURce#]:FREQuency:[FIXed]", S::Frequency, Hertz));
        t.push_back(choice("[SOURce#]:FREQuency:MODE", S::FrequencyMode, {"FIXed", "SWEep"}));
        t.push_back(onOff("[SOURce#]:FREQuency:COUPle:[STATe]", S::FrequencyCouple));
        t.push_back(choice("[SOURce#]:FUNCtion:[SHAPe]", S::Function,
                           {"SINusoid", "TRIangle", "SQUare", "RAMP", "NRAMp", "NOISe"}));
        TCommand phase =
            number("[SOURce#]:PHASe:[ADJust]", S::Phase, {-180, 180, 0, 1, TUnits::Deg});
        // Lets unit send a plain "PHAS" to the right channel and refuse "SOUR1:PHAS".
        phase.rightOnly = true;
        t.push_back(std::move(phase));
        t.push_back(number("[SOURce#]:VOLTage:ATTenuation", S::Attenuation,
                           {-30, 0, 0, 1, TUnits::Db, {0, -3, -6, -10, -20, -30}}));
        t.push_back(onOff("[SOURce#]:VOLTage:ATTenuation:COUPle:[STATe]", S::AttenuationCouple));
        // The same setting as the percentage below, as the raw 16-bit value. After "VOLT:WORD
        // 32768", "VOLT?" answers 50.00076295.
        t.push_back(number("[SOURce#]:VOLTage:WORD", S::Level, {0, 65535, 65535}));
        t.push_back(choice("[SOURce#]:VOLTage:MODE", S::LevelMode, {"FIXed", "SWEep"}));
        t.push_back(onOff("[SOURce#]:VOLTage:COUPle:[STATe]", S::LevelCouple));
        // The three trailing nodes can be left out independently, so VOLT, VOLT:LEV and VOLT:AMPL
        // all reach this entry.
        t.push_back(number("[SOURce#]:VOLTage:[LEVel]:[IMMediate]:[AMPLitude]", S::Level,
                           {0, 100, 100, 655.35, TUnits::Pct}));

        t.push_back(stepWidth("[SOURce#]:SWEep:FREQuency:STEP", S::FrequencyStep,
                              S::FrequencyStepUnit, frequencyStepRange));
        t.push_back(
            choice("[SOURce#]:SWEep:FREQuency:UNIT", S::FrequencyStepUnit,
                   {"FIXed", "PCT", "PMILle", "SEMitone", "WHOLetone", "THIRd", "FIFTh", "OCTave"},
                   keepWidth(S::FrequencyStep, S::FrequencyStepUnit, frequencyStepRange)));
        t.push_back(number("[SOURce#]:SWEep:FREQuency:TIME", S::FrequencyStepTime, Seconds));
        t.push_back(number("[SOURce#]:SWEep:FREQuency:LOWer", S::FrequencyLower,
                           {1, 20000, 1, 1, TUnits::Hz}));
        t.push_back(number("[SOURce#]:SWEep:FREQuency:UPPer", S::FrequencyUpper,
                           {1, 20000, 20000, 1, TUnits::Hz}));
        t.push_back(choice("[SOURce#]:SWEep:FREQuency:END", S::FrequencyEnd,
                           {"REPeat", "HOLD", "REVerse", "MUTE"}));
        t.push_back(
            choice("[SOURce#]:SWEep:FREQuency:DIRection", S::FrequencyDirection, {"UP", "DOWN"}));
        t.push_back(stepWidth("[SOURce#]:SWEep:VOLTage:STEP", S::LevelStep, S::LevelStepUnit,
                              levelStepRange));
        t.push_back(choice("[SOURce#]:SWEep:VOLTage:UNIT", S::LevelStepUnit,
                           {"FIXed", "PCT", "PMILle"},
                           keepWidth(S::LevelStep, S::LevelStepUnit, levelStepRange)));
        t.push_back(number("[SOURce#]:SWEep:VOLTage:TIME", S::LevelStepTime, Seconds));
        t.push_back(number("[SOURce#]:SWEep:VOLTage:LOWer", S::LevelLower,
                           {0, 100, 0, 655.35, TUnits::Pct}));
        t.push_back(number("[SOURce#]:SWEep:VOLTage:UPPer", S::LevelUpper,
                           {0, 100, 100, 655.35, TUnits::Pct}));
        t.push_back(choice("[SOURce#]:SWEep:VOLTage:END", S::LevelEnd,
                           {"REPeat", "HOLD", "REVerse", "MUTE"}));
        t.push_back(choice("[SOURce#]:SWEep:VOLTage:DIRection", S::LevelDirection, {"UP", "DOWN"}));

        // The MODulator patterns have no '#', so a typed channel number makes the header undefined
        // and the handlers see channel 0.
        t.push_back(onOff("MODulator:DISPlay:[STATe]", S::ModulatorDisplay));
        t.push_back(action("MODulator:STARt", TScpiAction::ModulatorStart));
        t.push_back(action("MODulator:STOP", TScpiAction::ModulatorStop));
        t.push_back(action("MODulator:LOOP", TScpiAction::ModulatorLoop));
        t.push_back(queryOnly("MODulator:STATe", [](TScpiInstrument& in) {
            const int32_t s = in.Get(S::ModulatorState, 0);
            // A state other than 1 or 2 is answered as STOP.
            return QByteArray(s == 1 ? "ONCE" : s == 2 ? "LOOP" : "STOP");
        }));
        t.push_back(onOff("MODulator:FM:[STATe]", S::ModulatorFM));
        t.push_back(onOff("MODulator:AM:[STATe]", S::ModulatorAM));
        t.push_back(number("MODulator:AM:DEPTh", S::ModulatorDepth, {1, 100, 100, 1, TUnits::Pct}));
        t.push_back(onOff("MODulator:NOISe:[STATe]", S::ModulatorNoise));
        t.push_back(choice("MODulator:LFO:[SHAPe]", S::ModulatorLfo,
                           {"UP", "DOWN", "TRIangle", "SQUare", "SINusoid"}));
        // The model counts tenths of a second: 5 s is stored as 50, and 0.37 s becomes 4 and reads
        // back as 0.4.
        t.push_back(
            number("MODulator:LFO:PERiod", S::ModulatorPeriod, {0.1, 600, 5, 10, TUnits::Sec}));
        t.push_back(number("MODulator:FREQuency:UPPer", S::ModulatorUpper,
                           {1, 20000, 2000, 1, TUnits::Hz}));
        t.push_back(number("MODulator:FREQuency:LOWer", S::ModulatorLower,
                           {1, 20000, 1000, 1, TUnits::Hz}));

        t.push_back(queryOnly("MMEMory:CATalog:[STATe]",
                              [](TScpiInstrument& in) { return quotedList(in.Presets()); }));
        t.push_back(text(
            "MMEMory:LOAD:STATe",
            [](TScpiInstrument& in, const QString& n) { return in.LoadPreset(n); },
            [](TScpiInstrument& in) { return in.CurrentPreset(); }));
        t.push_back(text("MMEMory:STORe:STATe",
                         [](TScpiInstrument& in, const QString& n) { return in.StorePreset(n); },
                         {}));

        t.push_back(onOff("SYSTem:SOFTchange:[STATe]", S::SoftChange));
        t.push_back(onOff("SYSTem:HRESolution:[STATe]", S::HighResolution));
        t.push_back(queryOnly("SYSTem:VERSion", [](TScpiInstrument&) { return "1999.0"; }));
        // Answers the oldest error and removes it, so a client reads until it gets code 0, which
        // stands for an empty queue.
        t.push_back({parsePattern("SYSTem:ERRor:[NEXT]"), {}, [](TScpiSession::TContext& c) {
                         if (const int e = noParams(c)) return e;
                         const int code = c.errors.empty() ? 0 : c.errors.front();
                         if (!c.errors.empty()) c.errors.pop_front();
                         c.answer = QByteArray::number(code) + ",\"" + ScpiErrorText(code) + '"';
                         return 0;
                     }});
        t.push_back({parsePattern("SYSTem:ERRor:COUNt"), {}, [](TScpiSession::TContext& c) {
                         if (const int e = noParams(c)) return e;
                         c.answer = QByteArray::number(c.errors.size());
                         return 0;
                     }});
        return t;
    }();
    return tree;
}

// ---- The session ----------------------------------------------------------------------------

TScpiSession::TScpiSession(TScpiInstrument& instrument) : fInstrument(instrument) {}

// Returns true when the line is finished and false when it is waiting. The parsed line, the path
// and an answer not yet taken are overwritten, so call it only when no wait is open and after
// TakeAnswer.
bool TScpiSession::Execute(QByteArrayView line) {
    fLine = ParseScpiLine(line);
    fNext = 0;
    fPath.clear();
    fAnswer.clear();
    fAnswered = false;
    return run();
}

// True also when there is no wait, and once the deadline has passed, so a sound that does not
// finish cannot hold the session for good.
bool TScpiSession::Ready() {
    return !fWaiting || !fReady || fReady() || fDeadline.hasExpired();
}

// Returns what Execute would: true when the line is finished, false while it waits. A second *WAI
// later on the line can make it return false after the first wait has ended.
bool TScpiSession::Resume() {
    if (!fWaiting) return true;
    if (!Ready()) return false;
    fWaiting = false;
    fReady = nullptr;
    // The 1 for *OPC? is added before the rest of the line runs, so the answers keep the order of
    // the queries.
    if (fAnswerWhenReady) addAnswer("1");
    return run();
}

// Leaves fAnswered alone. Text taken during a wait is thus still followed by ';' before the next
// answer of the same line.
QByteArray TScpiSession::TakeAnswer() {
    return std::exchange(fAnswer, {});
}

// The hundreds of the code select the event bit: -1xx sets 0x20, -2xx 0x10, -3xx 0x08 and -4xx
// 0x04. The bit is set even when the queue has no room for the code.
void TScpiSession::AddError(int code) {
    if (code <= -100 && code > -200)
        fEsr |= 0x20; // command error
    else if (code <= -200 && code > -300)
        fEsr |= 0x10; // execution error
    else if (code <= -300 && code > -400)
        fEsr |= 0x08; // device-specific error
    else if (code <= -400 && code > -500)
        fEsr |= 0x04; // query error
    // A full queue keeps its oldest entries and gives up the newest for the overflow mark. Further
    // errors overwrite that mark with itself.
    if (fErrors.size() < ErrorQueueSize)
        fErrors.push_back(code);
    else
        fErrors.back() = QueueOverflow;
}

void TScpiSession::addAnswer(const QByteArray& answer) {
    // Answers of one line are joined by ';'; an empty answer still counts.
    if (fAnswered) fAnswer += ';';
    fAnswer += answer;
    fAnswered = true;
}

bool TScpiSession::run() {
    while (fNext < fLine.units.size()) {
        // fNext moves on before the unit runs. After a wait, run therefore starts with the
        // following unit, and unit can tell from fNext whether another one comes.
        const int e = unit(fLine.units[fNext++]);
        if (e) AddError(e);
        // Leaves the line and its answers as they are, without the newline, for Resume to finish.
        if (fWaiting) return false;
        // A command error leaves the rest of the line unread, and so does an answer that would
        // only cut the client off.
        if ((e <= -100 && e > -200) || fAnswer.size() > MaxAnswer) {
            // The parser's error lies in text that is now given up, so it is not reported on top
            // of this one.
            fLine.error = 0;
            break;
        }
    }
    // An error found while parsing is reported only now, after the units parsed from the line have
    // run, so the queue keeps the order of the line.
    if (fLine.error) AddError(std::exchange(fLine.error, 0));
    fLine.units.clear();
    // One newline ends the answers of the whole line; a line without a query sends nothing.
    if (fAnswered) fAnswer += '\n';
    fAnswered = false;
    return true;
}

// fAnswerWhenReady must be set before the call, because with nothing to wait for the answer is
// added right here and run goes straight on.
void TScpiSession::startWait() {
    fReady = fInstrument.SoundMark();
    if (fReady && !fReady()) {
        fWaiting = true;
        fDeadline = QDeadlineTimer(WaitLimitMs);
    } else {
        fReady = nullptr;
        if (fAnswerWhenReady) addAnswer("1");
    }
}

int TScpiSession::unit(const TScpiUnit& u) {
    // Star commands return before fPath is touched, so "SOUR2:FREQ:FIX 440;*WAI;MODE FIX" still
    // finds MODE under SOUR2:FREQ.
    if (u.common) return common(u);
    // The header relative to the path the unit before left; only copied when there is one.
    std::vector<TScpiNode> joined;
    // In "SOUR2:FREQ:FIX 440;MODE FIX" the first unit leaves the path SOUR2:FREQ, and the second
    // is looked up as SOUR2:FREQ:MODE. A header marked absolute starts from the root again.
    if (!u.absolute && !fPath.empty()) {
        joined = fPath;
        joined.insert(joined.end(), u.nodes.begin(), u.nodes.end());
    }
    const std::vector<TScpiNode>& typed = joined.empty() ? u.nodes : joined;
    // Keeps all nodes but the last, with their channel numbers, and needs at least one node. It is
    // done before the lookup, so a unit that fails with an execution error still sets the path for
    // the next.
    if (fNext < fLine.units.size()) fPath.assign(typed.begin(), typed.end() - 1);

    bool otherForm = false;
    for (const TCommand& command : Commands()) {
        // -1 means that no channel was typed, which is different from a typed 0.
        int suffix = -1;
        if (!matchNodes(command.nodes, 0, typed, 0, suffix)) continue;
        const auto& handler = u.query ? command.query : command.set;
        if (!handler) {
            // The search goes on, since another entry could offer the wanted form; only when none
            // does is the error Command.
            otherForm = true;
            continue;
        }
        // The number is checked after the header has matched, so "SOUR3:FREQ 440" is reported as a
        // bad suffix and not as an unknown header.
        if (suffix == 0 || suffix > 2 || (command.rightOnly && suffix == 1)) return HeaderSuffix;
        const int channel = suffix == 2 || command.rightOnly ? 1 : 0;
        TContext context{fInstrument, channel, u.params, fErrors, {}};
        const int e = handler(context);
        if (u.query && e == 0) addAnswer(context.answer);
        return e;
    }
    return otherForm ? Command : UndefinedHeader;
}

// More than a read: a *OPC whose sound has finished is noticed here, and its bit is set in fEsr.
// Nothing else in this code polls fOpcPending.
uint8_t TScpiSession::statusByte() {
    if (fOpcPending && fOpcPending()) {
        fEsr |= 0x01;
        fOpcPending = nullptr;
    }
    uint8_t stb = 0;
    if (!fErrors.empty()) stb |= 0x04;
    if (fEsr & fEse) stb |= 0x20;
    // Bit 0x40 sums up the enabled bits and must not count itself. After "*ESE 32" and "*SRE 32",
    // a command error gives 0x04 + 0x20 + 0x40, so *STB? answers 100.
    if (stb & fSre & ~0x40) stb |= 0x40;
    return stb;
}

int TScpiSession::common(const TScpiUnit& u) {
    const std::string& name = u.nodes.front().mnemonic;
    const auto answer = [&](const QByteArray& text) {
        if (!u.params.empty()) return ParameterNotAllowed;
        addAnswer(text);
        return 0;
    };
    // *ESE and *SRE take a register value, 0 to 255.
    const auto registerValue = [&](uint8_t& reg) {
        if (u.params.empty()) return MissingParameter;
        if (u.params.size() > 1) return ParameterNotAllowed;
        int32_t value = 0;
        // Follows the rules of numeric settings: fractions are rounded, MIN and MAX work, a unit
        // is refused. The range 0 to 255 makes the cast below exact, and on an error the register
        // keeps its value.
        if (const int e = toModel(u.params[0], TNumber{0, 255, 0}, value)) return e;
        reg = static_cast<uint8_t>(value);
        return 0;
    };
    struct TEntry {
        const char* name;
        bool query;
    };
    // Command and query are separate rows, so an unknown name can be told from a known one in the
    // wrong form: "*IDN" without '?' gives Command, not UndefinedHeader.
    static constexpr std::array<TEntry, 13> known{{{"*IDN", true},
                                                   {"*RST", false},
                                                   {"*CLS", false},
                                                   {"*ESE", false},
                                                   {"*ESE", true},
                                                   {"*ESR", true},
                                                   {"*SRE", false},
                                                   {"*SRE", true},
                                                   {"*STB", true},
                                                   {"*OPC", false},
                                                   {"*OPC", true},
                                                   {"*WAI", false},
                                                   {"*TST", true}}};
    const bool exists =
        std::any_of(known.begin(), known.end(), [&](const TEntry& e) { return name == e.name; });
    if (!exists) return UndefinedHeader;
    const bool form = std::any_of(known.begin(), known.end(), [&](const TEntry& e) {
        return name == e.name && e.query == u.query;
    });
    if (!form) return Command;

    if (name == "*IDN") return answer(ScpiIdentity());
    if (name == "*TST") return answer("0");
    if (name == "*STB") return answer(QByteArray::number(statusByte()));
    if (name == "*ESR") {
        // Called only for its side effect, so that a finished *OPC shows in the register before it
        // is read.
        statusByte();
        if (!u.params.empty()) return ParameterNotAllowed;
        // Reading clears the register. The parameter check comes first, so a refused query does
        // not lose the events.
        addAnswer(QByteArray::number(std::exchange(fEsr, 0)));
        return 0;
    }
    if (name == "*ESE") return u.query ? answer(QByteArray::number(fEse)) : registerValue(fEse);
    if (name == "*SRE") {
        if (u.query) return answer(QByteArray::number(fSre));
        const int e = registerValue(fSre);
        // "*SRE 255" is therefore stored as 191.
        fSre &= ~0x40; // the summary bit cannot be enabled
        return e;
    }
    // What is left is *RST, *CLS, *OPC and *WAI, none of which takes a parameter.
    if (!u.params.empty()) return ParameterNotAllowed;
    if (name == "*RST") {
        // Only the instrument is reset; the error queue, the status registers and a pending *OPC
        // stay.
        fInstrument.Reset();
    } else if (name == "*CLS") {
        // Clears what has been recorded, including a pending *OPC, but keeps the enable masks fEse
        // and fSre.
        fErrors.clear();
        fEsr = 0;
        fOpcPending = nullptr;
    } else if (name == "*OPC" && !u.query) {
        // Does not wait: the mark is kept, and statusByte polls it later. A second *OPC replaces
        // the mark of the first. An empty mark means nothing is outstanding, so the bit is set at
        // once.
        fOpcPending = fInstrument.SoundMark();
        if (!fOpcPending) fEsr |= 0x01;
    } else { // *OPC? and *WAI
        // Both wait in the same way, but only *OPC? answers 1 at the end.
        fAnswerWhenReady = u.query;
        startWait();
    }
    return 0;
}
