// The SCPI session on a model that only keeps values: syntax, the tree, units, MIN/MAX/DEF, the
// common commands and each error number.
#include "scpi/ScpiSession.h"
#include "scpi/tests/FakeInstrument.h"

#include <gtest/gtest.h>
#include <tuple>

namespace {

using S = TScpiSetting;

// Channels count from 0 here and from 1 on the wire, so SOUR2 in a line is checked as channel 1.
struct TSet {
    S setting;
    int channel;
    int32_t value;
};

// An expected 0 in `model` is also met by a setting nobody wrote, because the fake's Get answers 0
// for a missing entry. The SOUR2:FREQ 444 case uses that to show that channel 0 was left alone.
struct TCase {
    const char* line;
    const char* answer;      // without the newline; "" for none
    std::vector<int> errors; // in the order of the queue
    std::vector<TSet> model; // values the line leaves in the model
};

// Empties the queue through the session's own SYST:ERR? query, one code per call, until the answer
// is code 0. It consumes what it reads, so a second call on the same session starts from an empty
// queue.
std::vector<int> drainErrors(TScpiSession& session) {
    std::vector<int> codes;
    while (true) {
        EXPECT_TRUE(session.Execute("SYST:ERR?"));
        const QByteArray answer = session.TakeAnswer();
        // The number is what stands before the comma: -113 from an answer that begins "-113,".
        // Text that is no number also turns into 0 here, which is why the whole answer is compared
        // below before the loop ends.
        const int code = answer.left(answer.indexOf(',')).toInt();
        if (code == 0) {
            EXPECT_EQ(answer, "0,\"No error\"\n");
            return codes;
        }
        codes.push_back(code);
        // The queue holds 20 entries, so more than 30 codes means it is not shrinking. Without
        // this the loop would run forever instead of failing the comparison in the caller.
        if (codes.size() > 30) return codes;
    }
}

// Runs one line on a fresh session; the power is on unless the case turns it off.
void check(const TCase& c, TFakeInstrument& fake) {
    // The expectations below are shared by all the tables, so a failure needs the SCPI line beside
    // it to tell which case broke.
    SCOPED_TRACE(c.line);
    TScpiSession session(fake);
    // A fatal failure leaves this function and not the test, so the caller's loop goes on with its
    // next case.
    ASSERT_TRUE(session.Execute(c.line));
    // The answer has to be taken before drainErrors, which runs lines of its own on the same
    // session.
    const QByteArray answer = session.TakeAnswer();
    // A line that asked nothing must give an empty array, not a lone newline.
    EXPECT_EQ(answer, c.answer[0] ? QByteArray(c.answer) + '\n' : QByteArray());
    // The lists are compared whole, so a surplus error fails as well as a missing one. For most
    // cases the expected list is empty.
    EXPECT_EQ(drainErrors(session), c.errors);
    for (const TSet& s : c.model)
        EXPECT_EQ(fake.Get(s.setting, s.channel), s.value)
            << "setting " << int(s.setting) << " channel " << s.channel;
}

TEST(ScpiSyntax, LongShortCaseOptionalNodesAndSuffixes) {
    // Levels are kept as a word from 0 to 65535 for 0 to 100 percent: 50 gives 32767.5, stored as
    // 32768, and 100 gives 65535, while VOLT:WORD stores its number as it is. PHAS without a
    // suffix lands on channel 1, unlike FREQ, which falls to channel 0. UNIT OCT also lifts the
    // unset step of 0 to 1, the smallest width that case accepts.
    const TCase cases[] = {
        {"SOURce1:FREQuency:FIXed 440", "", {}, {{S::Frequency, 0, 440}}},
        {"sour1:freq 441", "", {}, {{S::Frequency, 0, 441}}},
        {"FREQ 442", "", {}, {{S::Frequency, 0, 442}}},
        {":FREQ:FIX 443", "", {}, {{S::Frequency, 0, 443}}},
        {"SOUR2:FREQ 444", "", {}, {{S::Frequency, 1, 444}, {S::Frequency, 0, 0}}},
        {"source2:frequency 445", "", {}, {{S::Frequency, 1, 445}}},
        {"SOUR:FREQ 446", "", {}, {{S::Frequency, 0, 446}}},
        {"SOUR2:FUNC SQU", "", {}, {{S::Function, 1, 2}}},
        {"FUNC:SHAP nramp", "", {}, {{S::Function, 0, 4}}},
        {"FUNCtion NOISe", "", {}, {{S::Function, 0, 5}}},
        {"FUNC TRIangle", "", {}, {{S::Function, 0, 1}}},
        {"OUTP2 OFF", "", {}, {{S::Output, 1, 0}}},
        {"OUTP:STAT ON", "", {}, {{S::Output, 0, 1}}},
        {"OUTP:POW ON", "", {}, {{S::Power, 0, 1}}},
        {"OUTPUT:POWER:STATE 1", "", {}, {{S::Power, 0, 1}}},
        {"SOUR2:PHAS -90", "", {}, {{S::Phase, 1, -90}}},
        {"PHAS 45", "", {}, {{S::Phase, 1, 45}}},
        {"SOUR2:VOLT:LEV:IMM:AMPL 50", "", {}, {{S::Level, 1, 32768}}},
        {"VOLT 100 PCT", "", {}, {{S::Level, 0, 65535}}},
        {"VOLT:WORD 66", "", {}, {{S::Level, 0, 66}}},
        {"FREQ:MODE SWE", "", {}, {{S::FrequencyMode, 0, 1}}},
        {"SOUR2:VOLT:MODE SWEEP", "", {}, {{S::LevelMode, 1, 1}}},
        {"FREQ:COUP OFF", "", {}, {{S::FrequencyCouple, 0, 0}}},
        {"VOLT:ATT:COUP:STAT ON", "", {}, {{S::AttenuationCouple, 0, 1}}},
        {"SWE:FREQ:UNIT OCT", "", {}, {{S::FrequencyStepUnit, 0, 7}, {S::FrequencyStep, 0, 1}}},
        {"SOUR2:SWE:VOLT:END REV", "", {}, {{S::LevelEnd, 1, 2}}},
        {"SWE:FREQ:DIR DOWN", "", {}, {{S::FrequencyDirection, 0, 1}}},
        {"MOD:LFO SIN", "", {}, {{S::ModulatorLfo, 0, 4}}},
        {"MOD:FM:STAT OFF", "", {}, {{S::ModulatorFM, 0, 0}}},
        {"SYST:SOFT OFF", "", {}, {{S::SoftChange, 0, 0}}},
        {"SYST:HRES ON", "", {}, {{S::HighResolution, 0, 1}}},
        {"SYSTem:VERSion?", "1999.0", {}, {}},
        {"*IDN?", "Zentavo,ZentavoGen,0,2.0", {}, {}},
        {"*idn?", "Zentavo,ZentavoGen,0,2.0", {}, {}},
        {"  *TST?  ", "0", {}, {}},
        {"", "", {}, {}},
        {";;", "", {}, {}},
    };
    for (const TCase& c : cases) {
        // A new model for each case keeps a value left by one line from satisfying the next one.
        TFakeInstrument fake;
        fake.values[{S::Power, 0}] = 1;
        check(c, fake);
    }
}

TEST(ScpiSyntax, CompoundLinesKeepThePathAndJoinTheAnswers) {
    // After SOUR2:FREQ the next unit is looked up below SOUR2, so FUNC reaches channel 1; with a
    // leading colon it starts at the root again and reaches channel 0. After SOUR2:FREQ:FIX the
    // path is one node deeper, which is why a bare MODE works there. Answers gathered before an
    // error are kept: the BOGUS? line still gives the first "0".
    const TCase cases[] = {
        {"SOUR2:FREQ 500;FUNC SQU", "", {}, {{S::Frequency, 1, 500}, {S::Function, 1, 2}}},
        {"SOUR2:FREQ 500;:FUNC SQU", "", {}, {{S::Frequency, 1, 500}, {S::Function, 0, 2}}},
        {"SOUR2:FREQ:FIX 600;MODE SWE", "", {}, {{S::FrequencyMode, 1, 1}}},
        {"MOD:FM ON;AM ON;NOIS OFF", "", {}, {{S::ModulatorAM, 0, 1}}},
        {"FREQ 440;FREQ?;:SOUR2:FREQ?", "440;0", {}, {}},
        {"*IDN?;FREQ 7;FREQ?", "Zentavo,ZentavoGen,0,2.0;7", {}, {}},
        // A common command leaves the path alone.
        {"SOUR2:FREQ 5;*CLS;FUNC RAMP", "", {}, {{S::Function, 1, 3}}},
        // Relative to SOUR2 there is no SOUR1: the rest of the line is not run.
        {"SOUR2:FREQ 5;SOUR1:FREQ 6;FREQ 7", "", {-113}, {{S::Frequency, 1, 5}}},
        // An execution error lets the line go on.
        {"FREQ 0;FREQ 8;FREQ?", "8", {-222}, {{S::Frequency, 0, 8}}},
        {"FREQ?;BOGUS?;FREQ?", "0", {-113}, {}},
    };
    for (const TCase& c : cases) {
        TFakeInstrument fake;
        fake.values[{S::Power, 0}] = 1;
        check(c, fake);
    }
}

TEST(ScpiValues, UnitsStepsAndMinMaxDef) {
    // Numbers are rounded to the model's step before the range check: 20000.4 becomes 20000 and
    // passes, and 0.6 becomes 1. Sweep times are stored in milliseconds, so 2 gives 2000. The
    // modulator period is stored in tenths of a second: 1.25 is 12.5 tenths and goes to the even
    // 12, and 500 MS is 5. Attenuation snaps to fixed steps: -1.4 is 1.4 from 0 but 1.6 from -3,
    // so it becomes 0. *SRE drops bit 64, the summary bit itself, so 255 reads back as 191.
    const TCase cases[] = {
        {"FREQ 1.5 kHz", "", {}, {{S::Frequency, 0, 1500}}},
        {"FREQ 1.5KHZ", "", {}, {{S::Frequency, 0, 1500}}},
        {"FREQ 2E3", "", {}, {{S::Frequency, 0, 2000}}},
        {"FREQ 2.5e+3 HZ", "", {}, {{S::Frequency, 0, 2500}}},
        {"FREQ .02khz", "", {}, {{S::Frequency, 0, 20}}},
        {"FREQ 440.4", "", {}, {{S::Frequency, 0, 440}}},
        {"FREQ 440.6", "", {}, {{S::Frequency, 0, 441}}},
        {"FREQ 0.6", "", {}, {{S::Frequency, 0, 1}}},
        {"FREQ 20000.4", "", {}, {{S::Frequency, 0, 20000}}},
        {"FREQ MIN", "", {}, {{S::Frequency, 0, 1}}},
        {"FREQ MAXimum", "", {}, {{S::Frequency, 0, 20000}}},
        {"FREQ DEF", "", {}, {{S::Frequency, 0, 1000}}},
        {"FREQ? MAX", "20000", {}, {}},
        {"SOUR2:PHAS? MIN", "-180", {}, {}},
        {"PHAS 10.5 DEG", "", {}, {{S::Phase, 1, 10}}}, // half to even
        {"VOLT 0.1", "", {}, {{S::Level, 0, 66}}},
        {"VOLT:ATT -3 DB", "", {}, {{S::Attenuation, 0, -3}}},
        {"VOLT:ATT -12", "", {}, {{S::Attenuation, 0, -10}}},
        {"VOLT:ATT -8", "", {}, {{S::Attenuation, 0, -10}}}, // equally near: the stronger
        {"VOLT:ATT -1.4", "", {}, {{S::Attenuation, 0, 0}}},
        {"VOLT:ATT MIN", "", {}, {{S::Attenuation, 0, -30}}},
        {"SWE:FREQ:TIME 250 MS", "", {}, {{S::FrequencyStepTime, 0, 250}}},
        {"SWE:FREQ:TIME 2", "", {}, {{S::FrequencyStepTime, 0, 2000}}},
        {"SWE:VOLT:LOW 50 PCT", "", {}, {{S::LevelLower, 0, 32768}}},
        {"MOD:LFO:PER 1.25", "", {}, {{S::ModulatorPeriod, 0, 12}}},
        {"MOD:LFO:PER 500 MS", "", {}, {{S::ModulatorPeriod, 0, 5}}},
        {"MOD:AM:DEPT 40 PCT", "", {}, {{S::ModulatorDepth, 0, 40}}},
        {"MOD:FREQ:UPP 3 KHZ", "", {}, {{S::ModulatorUpper, 0, 3000}}},
        {"OUTP 0.4", "", {}, {{S::Output, 0, 0}}},
        {"OUTP 2", "", {}, {{S::Output, 0, 1}}},
        {"*ESE 36;*ESE?", "36", {}, {}},
        {"*SRE 255;*SRE?", "191", {}, {}},
    };
    for (const TCase& c : cases) {
        TFakeInstrument fake;
        fake.values[{S::Power, 0}] = 1;
        check(c, fake);
    }
}

TEST(ScpiValues, QueriesAnswerInTheirOwnForm) {
    TFakeInstrument fake;
    // The values are in the model's own units and numbering, so the queries below have to convert
    // them back. Numbering differs per setting: a square is 2 for Function but 3 for ModulatorLfo.
    fake.values = {{{S::Frequency, 1}, 1234},
                   {{S::Function, 0}, 2},
                   {{S::Level, 0}, 32768},
                   {{S::Attenuation, 1}, -20},
                   {{S::Phase, 1}, -45},
                   {{S::Output, 1}, 1},
                   {{S::FrequencyStepTime, 0}, 10},
                   {{S::ModulatorPeriod, 0}, 50},
                   {{S::FrequencyEnd, 0}, 3},
                   {{S::ModulatorLfo, 0}, 3},
                   {{S::FrequencyStepUnit, 0}, 2},
                   {{S::ModulatorState, 0}, 2}};
    // The level 32768 is 32768 / 65535 * 100 = 50.00076295 percent, a little over the 50 a client
    // would have sent. A step time of 10 ms comes back as 0.01 seconds and a period of 50 tenths
    // as 5. STEP? MAX depends on the unit in force: with PMIL it is 1000.
    const TCase cases[] = {
        {"SOUR2:FREQ?", "1234", {}, {}},
        {"FUNC?", "SQU", {}, {}},
        {"VOLT?", "50.00076295", {}, {}},
        {"VOLT:WORD?", "32768", {}, {}},
        {"SOUR2:VOLT:ATT?", "-20", {}, {}},
        {"SOUR2:PHAS?", "-45", {}, {}},
        {"OUTP2?;OUTP1?", "1;0", {}, {}},
        {"SWE:FREQ:TIME?", "0.01", {}, {}},
        {"MOD:LFO:PER?", "5", {}, {}},
        {"SWE:FREQ:END?", "MUTE", {}, {}},
        {"MOD:LFO?", "SQU", {}, {}},
        {"SWE:FREQ:UNIT?", "PMIL", {}, {}},
        {"SWE:FREQ:STEP? MAX", "1000", {}, {}},
        {"MOD:STAT?", "LOOP", {}, {}},
        {"MMEM:CAT?", "\"1kHz Sine L=R\",\"Sweep\"", {}, {}},
        {"MMEM:LOAD:STAT?", "\"1kHz Sine L=R\"", {}, {}},
        {"OUTP:DEV?;DEV:CAT?", "\"pulse\";\"no output\",\"pulse\",\"default\"", {}, {}},
        {"SYST:ERR:COUN?", "0", {}, {}},
    };
    // One model serves the whole table because these lines are queries and leave its values as
    // they were.
    for (const TCase& c : cases)
        check(c, fake);
}

// Every error number, and that a command with an error changes nothing.
TEST(ScpiErrors, EachNumberAndNothingChanged) {
    // Near neighbours differ on purpose. A suffix out of range on a node that takes one is -114
    // (SOUR3), but a suffix on a node without any is -113 (OUTP:POW2). A wrong unit is -131, and a
    // unit where none belongs is -138. The bytes C3 28 are not valid UTF-8, since C3 needs a
    // continuation byte after it. 1e400 is too big for a double and still has to end as a range
    // error.
    const TCase cases[] = {
        {"FREQ\x01 5", "", {-101}, {}},
        {"MMEM:STOR:STAT \"\xC3\x28\"", "", {-101}, {}},
        {"FREQ 5 5", "", {-102}, {}},
        {"FREQ #H10", "", {-102}, {}},
        {"FREQ \"440", "", {-102}, {}},
        {"SOUR1::FREQ 5", "", {-102}, {}},
        {"FREQ 5,", "", {-102}, {}},
        {"*", "", {-102}, {}},
        {"FREQ \"440\"", "", {-104}, {}},
        {"FUNC 3", "", {-104}, {}},
        {"FREQ 1,2", "", {-108}, {}},
        {"*RST 1", "", {-108}, {}},
        {"FREQ? 5", "", {-108}, {}},
        {"FREQ", "", {-109}, {}},
        {"*ESE", "", {-109}, {}},
        {"FREQuenc 5", "", {-113}, {}},
        {"SOUR1:BOGUS 5", "", {-113}, {}},
        {"*XYZ", "", {-113}, {}},
        {"SOUR2X:FREQ 5", "", {-113}, {}},
        {"OUTP:POW2 ON", "", {-113}, {}},
        {"SYST:ERR", "", {-100}, {}},
        {"*RST?", "", {-100}, {}},
        {"MOD:STAR?", "", {-100}, {}},
        {"SOUR3:FREQ 5", "", {-114}, {}},
        {"SOUR0:FREQ 5", "", {-114}, {}},
        {"SOUR1:PHAS 5", "", {-114}, {}},
        {"FREQ 5 DEG", "", {-131}, {}},
        {"VOLT:WORD 5 PCT", "", {-138}, {}},
        {"FREQ 0", "", {-222}, {}},
        {"FREQ 20001", "", {-222}, {}},
        {"FREQ 1e400", "", {-222}, {}},
        {"FREQ -5", "", {-222}, {}},
        {"SOUR2:PHAS 181", "", {-222}, {}},
        {"VOLT 100.1", "", {-222}, {}},
        {"VOLT:ATT 3", "", {-222}, {}},
        {"*ESE 256", "", {-222}, {}},
        {"SWE:FREQ:STEP 20001", "", {-222}, {}},
        {"FUNC SAW", "", {-224}, {}},
        {"FREQ HIGH", "", {-224}, {}},
        {"OUTP MAYBE", "", {-224}, {}},
        {"MMEM:STOR:STAT \"../evil\"", "", {-224}, {}},
        {"MMEM:STOR:STAT \"sub/name\"", "", {-224}, {}},
        {"MMEM:STOR:STAT \"a\\\\b\"", "", {-224}, {}},
        {"MMEM:STOR:STAT \"..\"", "", {-224}, {}},
        {"MMEM:STOR:STAT \"\"", "", {-224}, {}},
        {"MMEM:LOAD:STAT \"Nowhere\"", "", {-256}, {}},
        {"OUTP:DEV \"no such device\"", "", {-224}, {}},
    };
    for (const TCase& c : cases) {
        TFakeInstrument fake;
        check(c, fake);
        // `sets` counts Set and Act calls, while StorePreset keeps its own list, so both are
        // needed to show that a refused line changed nothing.
        EXPECT_EQ(fake.sets, 0) << c.line;
        EXPECT_TRUE(fake.stored.isEmpty()) << c.line;
    }
    {
        // A NUL inside the line.
        TFakeInstrument fake;
        TScpiSession session(fake);
        // The length is passed by hand because a plain C string would end at the NUL. A single
        // -101 also shows that the unit behind the NUL was not run, as it would have added an
        // error or a value.
        EXPECT_TRUE(session.Execute(QByteArrayView("FREQ 5\0;FREQ 6", 13)));
        EXPECT_EQ(drainErrors(session), std::vector<int>{-101});
        EXPECT_EQ(fake.sets, 0);
    }
    // What the instrument refuses (a push area with the power off) is reported and not kept.
    TFakeInstrument fake;
    // With `refuse` set, the fake's Set returns this number before it stores anything. The value
    // -10 is a valid attenuation, so the -221 can come only from the model and not from the
    // session's own range check.
    fake.refuse = ScpiError::SettingsConflict;
    check({"VOLT:ATT -10", "", {-221}, {{S::Attenuation, 0, 0}}}, fake);
}

TEST(ScpiErrors, QueueOverflowKeepsTheFirstAndMarksTheLast) {
    TFakeInstrument fake;
    TScpiSession session(fake);
    // 25 errors go into a queue of 20. The first 19 stay as they were, the last place turns into
    // -350, and the other errors are dropped.
    for (int i = 0; i < 25; ++i)
        session.Execute("BOGUS");
    // Asking for the count removes nothing, so the full queue is still there for drainErrors.
    EXPECT_TRUE(session.Execute("SYST:ERR:COUN?"));
    EXPECT_EQ(session.TakeAnswer(), "20\n");
    // Parentheses matter: this is 19 copies of -113, whereas braces would make a list of two
    // numbers.
    std::vector<int> expected(19, -113);
    expected.push_back(-350);
    EXPECT_EQ(drainErrors(session), expected);
}

TEST(ScpiStatus, EventRegistersAndStatusByte) {
    TFakeInstrument fake;
    TScpiSession session(fake);
    // All steps share one session and its registers, so their order matters: what one step sets or
    // clears is what the next one reads.
    const auto ask = [&](const char* line) {
        EXPECT_TRUE(session.Execute(line));
        return session.TakeAnswer();
    };
    EXPECT_EQ(ask("*ESR?"), "0\n");
    ask("BOGUS;*ESE 48"); // a command error: the rest of the line is not run
    EXPECT_EQ(ask("*ESE?"), "0\n");
    // 48 enables the command error bit (32) and the execution error bit (16). BOGUS left 32 in the
    // event register, which 48 lets through as bit 32 of the status byte; *SRE 32 in turn lets
    // that raise the summary bit, so 4 + 32 + 64 = 100.
    ask("*ESE 48;*SRE 32");
    EXPECT_EQ(ask("*STB?"), "100\n"); // error queue 4, ESB 32, summary 64
    EXPECT_EQ(ask("*ESR?"), "32\n");
    // Reading the event register clears it, so the same question now gives 0.
    EXPECT_EQ(ask("*ESR?"), "0\n");
    ask("FREQ 0");
    EXPECT_EQ(ask("*ESR?"), "16\n"); // execution error
    ask("*CLS");
    EXPECT_EQ(ask("*STB?;SYST:ERR:COUN?"), "0;0\n");
    // *OPC sets bit 0 once the sound is there.
    bool audible = false;
    // The lambda refers to the local flag, so a mark the session took earlier sees later changes
    // to it.
    fake.mark = [&] { return audible; };
    ask("*OPC");
    EXPECT_EQ(ask("*ESR?"), "0\n");
    audible = true;
    // Nothing runs between the flag change and this query, so the pending *OPC has to be looked at
    // when the register is read.
    EXPECT_EQ(ask("*ESR?"), "1\n");
    // An empty mark means there is no sound to wait for, so *OPC sets its bit straight away.
    fake.mark = nullptr;
    ask("*OPC");
    EXPECT_EQ(ask("*ESR?"), "1\n");
    ask("*RST");
    EXPECT_EQ(fake.resets, 1);
}

// *OPC? and *WAI hold the rest of their line until the sound is there; nothing else waits.
TEST(ScpiStatus, OpcQueryWaitsForTheSound) {
    TFakeInstrument fake;
    TScpiSession session(fake);
    bool audible = false;
    fake.mark = [&] { return audible; };
    // FREQ 440 has already run when the line stops at *OPC?; the FREQ? behind it is held back.
    EXPECT_FALSE(session.Execute("FREQ 440;*OPC?;FREQ?"));
    EXPECT_TRUE(session.Waiting());
    EXPECT_FALSE(session.Ready());
    // Resuming too early must leave the line waiting and unharmed. These checks have to come
    // within WaitLimitMs (3000 ms), after which *OPC? answers without the sound.
    EXPECT_FALSE(session.Resume());
    audible = true;
    EXPECT_TRUE(session.Resume());
    EXPECT_EQ(session.TakeAnswer(), "1;440\n");

    audible = false;
    EXPECT_FALSE(session.Execute("*WAI;FREQ 441"));
    // Still the value from the first line, which shows that the unit after *WAI has not run yet.
    EXPECT_EQ(fake.Get(S::Frequency, 0), 440);
    audible = true;
    EXPECT_TRUE(session.Resume());
    EXPECT_EQ(fake.Get(S::Frequency, 0), 441);
    // *WAI holds the line like *OPC? but adds no answer of its own.
    EXPECT_EQ(session.TakeAnswer(), "");

    fake.mark = nullptr; // power off: at once
    EXPECT_TRUE(session.Execute("*OPC?"));
    EXPECT_EQ(session.TakeAnswer(), "1\n");
}

TEST(ScpiValues, StepUnitKeepsTheWidthInItsRange) {
    TFakeInstrument fake;
    TScpiSession session(fake);
    // 500 is allowed in the starting unit, and changing to PCT then cuts the stored width to 100.
    EXPECT_TRUE(session.Execute("SWE:FREQ:STEP 500;UNIT PCT;STEP?"));
    EXPECT_EQ(session.TakeAnswer(), "100\n");
    // A width sent directly is refused when out of range, not cut as it is on a change of unit.
    EXPECT_TRUE(session.Execute("SWE:FREQ:STEP 101"));
    EXPECT_EQ(drainErrors(session), std::vector<int>{-222});
    // The level's FIX range ends at 100, so 1000 per mil is cut to 100 on the way back, although
    // the frequency sweep took 500 in its starting unit.
    EXPECT_TRUE(session.Execute("SWE:VOLT:UNIT PMIL;STEP 1000;UNIT FIX;STEP?"));
    EXPECT_EQ(session.TakeAnswer(), "100\n");
}

// One line of long answers stops before its answer outgrows what a client may leave unread.
TEST(ScpiValues, ALineOfLongAnswersStaysBounded) {
    TFakeInstrument fake;
    // Each name takes 42 bytes with its quotes, so one answer is 200 * 42 + 199 commas = 8599
    // bytes.
    fake.presets = QStringList(200, QString(40, u'p'));
    TScpiSession session(fake);
    // The leading colon brings each query back to the root. Run in full, the line would answer
    // with about 50 MB.
    const QByteArray line = QByteArray(":MMEM:CAT?;").repeated(5900);
    EXPECT_TRUE(session.Execute(line));
    const QByteArray answer = session.TakeAnswer();
    EXPECT_GT(answer.size(), TScpiSession::MaxAnswer);
    // The limit is 262144 bytes. 30 answers with their semicolons make 257999 and 31 make 266599,
    // so stopping after the answer that crosses it stays well inside this margin.
    EXPECT_LT(answer.size(), TScpiSession::MaxAnswer + 20'000);
    EXPECT_TRUE(answer.endsWith('\n'));
}

TEST(ScpiPresets, NamesReachTheModelUnchanged) {
    TFakeInstrument fake;
    TScpiSession session(fake);
    // A doubled quote inside a quoted string stands for one quote, and single quotes work as well.
    // The colon after the semicolon is needed because the path would otherwise still be below
    // MMEM:STOR.
    EXPECT_TRUE(session.Execute("MMEM:STOR:STAT \"Übung \"\"1\"\"\";:MMEM:LOAD:STAT 'Sweep'"));
    EXPECT_EQ(fake.stored, QStringList{QStringLiteral("Übung \"1\"")});
    EXPECT_EQ(fake.current, "Sweep");
    EXPECT_EQ(drainErrors(session), std::vector<int>{});
}

} // namespace
