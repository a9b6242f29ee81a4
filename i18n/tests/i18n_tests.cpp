/*
 * Checks how the language number is read from SPRACHE.INI and how texts are then looked up for
 * that number. The file tests point the program folder at a temporary one and call ReadLanguage;
 * the lookup tests build the real table and set LanguageIndex directly. Both fixtures change
 * global state and put it back in TearDown, so the tests do not depend on their order.
 */
#include "common/ProgramFolder.h"
#include "i18n/Sprachen.h"
#include "i18n/Translator.h"
#include "testing/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder starts empty, so SPRACHE.INI is missing until a test calls write.
class LanguageFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        SetProgramFolder(dir.path());
    }
    void TearDown() override { SetProgramFolder({}); }
    void write(const QByteArray& text) { WriteTextFile(dir.filePath("SPRACHE.INI"), text); }
    QTemporaryDir dir;
};

TEST_F(LanguageFile, MissingFileGivesGerman) {
    EXPECT_EQ(ReadLanguage(), 0);
}

TEST_F(LanguageFile, ReadsLowEightBitsOfTheKey) {
    // Only the low byte counts: 257 is 0x101 and gives 1, -1 gives 255. Text that is not a whole
    // number gives 0, as does a missing key or section, and the case of the names does not matter.
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"[Sprache]\nSprache=1\n", 1},    {"[Sprache]\nSprache=2\n", 2},
        {"[Sprache]\nSprache=257\n", 1},  {"[sprache]\nSPRACHE=0x101\n", 1},
        {"[Sprache]\nSprache=3\n", 3},    {"[Sprache]\nSprache=-1\n", 255},
        {"[Sprache]\nSprache=eins\n", 0}, {"[Sprache]\nSprache=1.5\n", 0},
        {"[Sprache]\nAnders=1\n", 0},     {"[Language]\nSprache=1\n", 0},
    };
    for (const auto& c : cases) {
        write(c.text);
        EXPECT_EQ(ReadLanguage(), c.expected) << c.text;
    }
}

// A pipe of that name (or a folder) must not hold the start: it counts as no file.
TEST_F(LanguageFile, APipeOfThatNameGivesGermanAtOnce) {
    const QByteArray path = QFile::encodeName(dir.filePath("SPRACHE.INI"));
    ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
    // Reads on a second thread, so that a blocked read shows up as a timeout here and does not
    // stop the whole test run.
    auto reading = std::async(std::launch::async, [] { return ReadLanguage(); });
    const bool returned = reading.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // Both get() and the destructor of a future from std::async wait for the thread, so a blocked
    // reader must be let go before the checks.
    if (!returned) {
        // Lets a blocked reader go: a writer that opens and closes gives it the end of the file.
        const int fd = ::open(path.constData(), O_WRONLY);
        if (fd >= 0) ::close(fd);
    }
    EXPECT_TRUE(returned) << "ReadLanguage waited for the pipe";
    EXPECT_EQ(reading.get(), 0);
}

// Building the table anew for each test also drops a row that another test has added.
class Translation : public ::testing::Test {
protected:
    void SetUp() override { BuildTranslationTable(); }
    void TearDown() override { LanguageIndex = 0; }
};

TEST_F(Translation, KeinInEveryLanguage) {
    const char* expected[] = {"Kein", "None", "Aucun", "??? <Kein>"};
    for (int index = 0; index < 4; ++index) {
        LanguageIndex = static_cast<uint8_t>(index);
        EXPECT_EQ(Translate("Kein"), expected[index]);
    }
    LanguageIndex = 1;
    EXPECT_EQ(Translate("Frequenz"), "Frequency");
    LanguageIndex = 2;
    EXPECT_EQ(Translate("Fehler"), "Erreur");
}

// The sound output words its messages in English; the user reads them in the program's language.
TEST_F(Translation, MessagesOfTheSoundOutputInTheProgramsLanguage) {
    const struct {
        const char* english;
        const char* german;
    } cases[] = {
        {"The sound server does not answer.", "Der Soundserver antwortet nicht."},
        {"The sound output has stopped.", "Die Tonausgabe ist stehen geblieben."},
        {"The output device cannot be opened.", "Das Ausgabegerät lässt sich nicht öffnen."},
        {"Test device error 4", "Test device error 4"}, // a text of its own stays as it is
    };
    // Index 2 expects English as well: the reverse lookup translates for index 0 only.
    for (const auto& c : cases)
        for (int language : {0, 1, 2}) {
            LanguageIndex = static_cast<uint8_t>(language);
            EXPECT_EQ(TranslateFromEnglish(c.english),
                      QString::fromUtf8(language == 0 ? c.german : c.english))
                << language;
        }
}

TEST_F(Translation, UnknownOrLowerCaseGivesMarker) {
    LanguageIndex = 1;
    EXPECT_EQ(Translate("kein"), "??? <kein>");
    EXPECT_EQ(Translate("Gibt es nicht"), "??? <Gibt es nicht>");
}

TEST_F(Translation, CarriageReturnMatchesSpaceAndStaysInMarker) {
    // The added row has a plain space in its key, so "Zwei\rWorte" finds it, while a line feed is
    // not replaced and finds nothing.
    TranslationTable.push_back({"Zwei Worte", "Two words", "Deux mots", 0});
    LanguageIndex = 1;
    EXPECT_EQ(Translate("Zwei\rWorte"), "Two words");
    EXPECT_EQ(Translate("Drei\rWorte"), "??? <Drei\rWorte>");
    EXPECT_EQ(Translate("Zwei\nWorte"), "??? <Zwei\nWorte>");
}

} // namespace
