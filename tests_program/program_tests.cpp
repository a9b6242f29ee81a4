// The built ZentavoGen as a user runs it: started in a copy of its output folder, driven through
// its remote-control socket, ended by a signal; what it leaves in its files is checked.
#include "tests_program/ProgramUnderTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// Every key of a preset file, in the order the sections appear.
const std::vector<std::pair<const char*, std::vector<const char*>>> presetKeys = {
    {"GeneratorL",
     {"ChainLR", "Mode", "Signal", "LowestFrequency", "HighestFrequency", "StepWidth", "StepUnit",
      "StepInterval", "EndMode", "UpDown", "CurrentFrequency"}},
    {"PhaseLR", {"Phase"}},
    {"GeneratorR",
     {"Mode", "Signal", "LowestFrequency", "HighestFrequency", "StepWidth", "StepUnit",
      "StepInterval", "EndMode", "UpDown", "CurrentFrequency"}},
    {"Attenuator", {"dBl", "ChainLR", "dBr"}},
    {"LevelL",
     {"ChainLR", "LowestLevel", "HighestLevel", "StepWidth", "StepUnit", "StepInterval", "Mode",
      "EndMode", "UpDown", "CurrentLevel", "Mute"}},
    {"LevelR",
     {"LowestLevel", "HighestLevel", "StepWidth", "StepUnit", "StepInterval", "Mode", "EndMode",
      "UpDown", "CurrentLevel", "Mute"}},
    {"Modulator",
     {"LFOMode", "Duration", "HighestFrequency", "LowestFrequency", "AMPercent", "FM", "AM",
      "Noise", "Visible"}},
};

const std::vector<std::pair<const char*, std::vector<const char*>>> settingsKeys = {
    {"Zentavo20",
     {"CurrentPresetFile", "PresetChanged", "Fontcolor", "Bitmapfile", "AudioDriver", "AutoOn",
      "AutoOff", "ShowTitle", "SoftChange", "HighResolution", "LeftPos", "TopPos"}},
    {"Calibration", {"3DB", "6DB", "10DB", "20DB", "30DB"}},
};

void expectAllKeys(const TIniFile& ini,
                   const std::vector<std::pair<const char*, std::vector<const char*>>>& keys) {
    ASSERT_TRUE(ini.loaded());
    for (const auto& [section, names] : keys)
        for (const char* key : names)
            EXPECT_TRUE(ini.has(section, key)) << section << "/" << key;
}

struct TExpected {
    const char* section;
    const char* key;
    long value;
};

void expectValues(const TIniFile& ini, std::initializer_list<TExpected> values) {
    for (const TExpected& v : values)
        EXPECT_EQ(ini.number(v.section, v.key), v.value) << v.section << "/" << v.key;
}

// Starts the program without the title picture and with no output device.
void startQuiet(TProgramUnderTest& program) {
    ASSERT_EQ(program.setupError(), "");
    ASSERT_TRUE(program.writeSettings({{"ShowTitle", "0"}, {"AudioDriver", "0"}}));
    const QString failure = program.start();
    ASSERT_EQ(failure, "") << qPrintable(program.output());
}

void stopCleanly(TProgramUnderTest& program, int signal = SIGTERM) {
    ASSERT_TRUE(program.stop(signal)) << "still running after the signal";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << qPrintable(program.output());
    EXPECT_EQ(program.exitCode(), 0) << qPrintable(program.output());
}

class ProgramEnds : public ::testing::TestWithParam<int> {};

// The very first start: no settings, no last state. The program comes up with the defaults
// and leaves both files, complete, when it is told to end.
TEST_P(ProgramEnds, FirstStartAnswersAndEndsWritingBothFiles) {
    TProgramUnderTest program;
    ASSERT_EQ(program.setupError(), "");
    const QStringList before = QDir(program.file("")).entryList(QDir::Files);
    ASSERT_FALSE(before.contains("Zentavo.ini"));
    ASSERT_FALSE(before.contains("CurrentSettings.ini"));

    const QString failure = program.start();
    ASSERT_EQ(failure, "") << qPrintable(program.output());
    EXPECT_EQ(program.remote().request(TRemoteClient::FindMessage, 0, 0), program.pid());
    // A second client finds the same program.
    TRemoteClient other;
    ASSERT_TRUE(other.connect(program.socketPath()));
    EXPECT_EQ(other.request(TRemoteClient::FindMessage, 7, 7), program.pid());

    stopCleanly(program, GetParam());

    const TIniFile settings(program.file("Zentavo.ini"));
    expectAllKeys(settings, settingsKeys);
    expectValues(settings, {{"Zentavo20", "AudioDriver", 0},
                            {"Zentavo20", "ShowTitle", 1},
                            {"Zentavo20", "AutoOn", 0},
                            {"Zentavo20", "LeftPos", 0},
                            {"Zentavo20", "TopPos", 0}});

    const TIniFile state(program.file("CurrentSettings.ini"));
    expectAllKeys(state, presetKeys);
    expectValues(state, {{"GeneratorL", "ChainLR", 1},
                         {"GeneratorL", "Signal", 0},
                         {"GeneratorL", "CurrentFrequency", 1000},
                         {"GeneratorR", "Signal", 0},
                         {"GeneratorR", "CurrentFrequency", 1000},
                         {"PhaseLR", "Phase", 0},
                         {"Attenuator", "ChainLR", 1},
                         {"Attenuator", "dBl", 0},
                         {"Attenuator", "dBr", 0},
                         {"LevelL", "ChainLR", 1},
                         {"LevelL", "CurrentLevel", 65535},
                         {"LevelR", "CurrentLevel", 65535},
                         {"LevelL", "Mute", 0},
                         {"LevelR", "Mute", 0}});

    // Nothing else is left beside the program: no temporary file of the writes.
    QStringList expected = before;
    expected << "CurrentSettings.ini"
             << "Zentavo.ini";
    expected.sort();
    QStringList after = QDir(program.file("")).entryList(QDir::Files | QDir::Hidden);
    after.sort();
    EXPECT_EQ(after, expected);
}

std::string SignalName(const ::testing::TestParamInfo<int>& signal) {
    return signal.param == SIGTERM ? "SIGTERM" : signal.param == SIGINT ? "SIGINT" : "SIGHUP";
}

// SIGHUP: the terminal the program was started from was closed.
INSTANTIATE_TEST_SUITE_P(Signals, ProgramEnds, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         SignalName);

// A state file that cannot be written does not hold the end: the failure goes to stderr, no box
// waits for an answer that nobody may give.
class ProgramEndsDespiteAFailedSave : public ::testing::TestWithParam<int> {};

TEST_P(ProgramEndsDespiteAFailedSave, SaysWhyOnStderr) {
    const struct {
        const char* name;
        std::function<bool(const QString& path)> block;
    } obstacles[] = {
        {"a folder", [](const QString& path) { return QDir().mkdir(path); }},
        {"a dangling link",
         [](const QString& path) { return QFile::link(path + ".d/gone", path); }},
    };
    for (const auto& obstacle : obstacles) {
        SCOPED_TRACE(obstacle.name);
        TProgramUnderTest program;
        startQuiet(program);
        for (const char* name : {"Zentavo.ini", "CurrentSettings.ini"}) {
            QFile::remove(program.file(name));
            ASSERT_TRUE(obstacle.block(program.file(name)));
        }
        stopCleanly(program, GetParam());
        for (const char* name : {"Zentavo.ini", "CurrentSettings.ini"})
            EXPECT_TRUE(program.output().contains(QDir::toNativeSeparators(program.file(name))))
                << name << "\n"
                << qPrintable(program.output());
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramEndsDespiteAFailedSave, ::testing::Values(SIGTERM, SIGHUP),
                         SignalName);

// A close of the user's own (the power switched off with the option AutoOff) waits for the
// box that names the file that failed; a signal then still ends the program.
TEST(ProgramClose, ASignalEndsTheBoxOfAFailedSave) {
    TProgramUnderTest program;
    ASSERT_EQ(program.setupError(), "");
    ASSERT_TRUE(
        program.writeSettings({{"ShowTitle", "0"}, {"AudioDriver", "0"}, {"AutoOff", "1"}}));
    ASSERT_EQ(program.start(), "") << qPrintable(program.output());
    EXPECT_EQ(program.command(33, 1), 0); // power on
    QFile::remove(program.file("Zentavo.ini"));
    ASSERT_TRUE(QDir().mkdir(program.file("Zentavo.ini")));
    // Power off: the reply comes only when the close is over.
    ASSERT_TRUE(program.remote().sendBytes(TRemoteClient::frame(1024, 33, 0)));
    const auto told = [&] {
        return program.output().contains(QDir::toNativeSeparators(program.file("Zentavo.ini")));
    };
    for (int i = 0; i < 100 && !told(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(told()) << qPrintable(program.output());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(program.isRunning()) << "the box waits for the user";
    stopCleanly(program, SIGTERM);
    EXPECT_TRUE(QFileInfo(program.file("CurrentSettings.ini")).isFile());
}

// Factors written under a locale with a decimal comma keep their value under one with a point,
// and the program writes its own locale's mark with at most 15 digits.
TEST(ProgramSettings, FactorsOfAnotherLocaleAreKept) {
    TProgramUnderTest program;
    ASSERT_EQ(program.setupError(), "");
    program.setEnvironment("LC_ALL", "C.UTF-8");
    ASSERT_TRUE(program.writeSettings({{"ShowTitle", "0"}, {"AudioDriver", "0"}}));
    {
        QFile settings(program.file("Zentavo.ini"));
        ASSERT_TRUE(settings.open(QIODevice::Append));
        settings.write("[Calibration]\n20DB=0,5\n30DB=0,0001\n");
    }
    ASSERT_EQ(program.start(), "") << qPrintable(program.output());
    stopCleanly(program);
    QFile settings(program.file("Zentavo.ini"));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray text = settings.readAll();
    for (const char* line : {"\n20DB=0.5\n", "\n30DB=0.0001\n", "\n3DB=0.707945784384138\n"})
        EXPECT_TRUE(text.contains(line)) << line << "\n" << text.toStdString();
}

// Clients that misbehave leave the program answering, and ignored requests change nothing.
TEST(ProgramSocket, BadClientsAndUnknownCodesChangeNothing) {
    TProgramUnderTest program;
    startQuiet(program);

    // One client connects and never sends; it stays connected throughout.
    TRemoteClient silent;
    ASSERT_TRUE(silent.connect(program.socketPath()));

    // Garbage: whole frames of unknown message numbers (answered 0) and a partial frame at the
    // end, then the client goes away.
    {
        TRemoteClient garbage;
        ASSERT_TRUE(garbage.connect(program.socketPath()));
        QByteArray bytes(36, '\xff');
        bytes += TRemoteClient::frame(1025, 40, 777); // not the command message
        bytes += TRemoteClient::frame(1024 << 8, 33, 1);
        bytes += QByteArray("\xa5\x5a\x00\x04\x00", 5); // 5 bytes of a frame
        ASSERT_TRUE(garbage.sendBytes(bytes));
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(garbage.readReply(), 0) << "frame " << i;
    }
    // Another one sends commands and leaves without reading a single reply.
    {
        TRemoteClient rude;
        ASSERT_TRUE(rude.connect(program.socketPath()));
        QByteArray bytes;
        for (int i = 0; i < 200; ++i)
            bytes += TRemoteClient::frame(1024, 54 + i, 1);
        ASSERT_TRUE(rude.sendBytes(bytes));
    }
    // A client that sends half a frame and then waits a while before the rest.
    {
        TRemoteClient slow;
        ASSERT_TRUE(slow.connect(program.socketPath()));
        const QByteArray request = TRemoteClient::frame(1024, 40, 440);
        ASSERT_TRUE(slow.sendBytes(request.left(5)));
        EXPECT_EQ(slow.readReply(300), std::nullopt) << "answered a partial frame";
        ASSERT_TRUE(slow.sendBytes(request.mid(5)));
        EXPECT_EQ(slow.readReply(), 0);
    }

    // A fresh connection still works, and out-of-range codes are answered 0 and ignored.
    TRemoteClient client;
    ASSERT_TRUE(client.connect(program.socketPath()));
    EXPECT_EQ(client.request(TRemoteClient::FindMessage, 0, 0), program.pid());
    const struct {
        uint32_t message, code;
        int32_t lParam;
    } ignored[] = {
        {1024, 54, 1},         {1024, 0xFFFFFFFF, 1}, // -1 taken as unsigned
        {1024, 0x80000000, 5}, {1024, 1000, 300},
        {1000, 33, 1},         {1023, 41, 123}, // other message numbers
        {1024, 4, 0},                           // +1 Hz: ignored while power is off
        {1024, 0xFFFFFFFF, 0},
    };
    for (const auto& r : ignored)
        EXPECT_EQ(client.request(r.message, r.code, r.lParam), 0)
            << "message " << r.message << " code " << r.code;
    // Had any of them switched the power on, this step would move the frequency.
    EXPECT_EQ(client.command(4, 0), 0);
    EXPECT_EQ(client.command(44, 30), 0); // a value code, taken whatever the power state

    stopCleanly(program);
    const TIniFile state(program.file("CurrentSettings.ini"));
    expectAllKeys(state, presetKeys);
    expectValues(state, {{"GeneratorL", "CurrentFrequency", 440},
                         {"GeneratorR", "CurrentFrequency", 440},
                         {"GeneratorL", "ChainLR", 1},
                         {"PhaseLR", "Phase", 30},
                         {"Attenuator", "dBl", 0},
                         {"LevelL", "CurrentLevel", 65535},
                         {"LevelR", "Mute", 0}});
}

// A socket file left by a program that died: bound once, nobody listens.
bool makeStaleSocket(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, name.constData(), static_cast<size_t>(name.size()) + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    ::close(fd);
    return bound && QFileInfo::exists(path);
}

TEST(ProgramSocket, ReplacesAStaleSocketAndKeepsItToItsOwner) {
    TProgramUnderTest program;
    ASSERT_EQ(program.setupError(), "");
    ASSERT_TRUE(makeStaleSocket(program.socketPath()));
    startQuiet(program);

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(program.socketPath()).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & (S_IRWXG | S_IRWXO), 0u) << std::oct << info.st_mode;
    stopCleanly(program);
}

// A second program in the same runtime folder runs without remote control: the first keeps
// the socket, also after the second has ended.
TEST(ProgramSocket, ASecondInstanceLeavesTheFirstReachable) {
    TProgramUnderTest first;
    startQuiet(first);

    TProgramUnderTest second;
    ASSERT_EQ(second.setupError(), "");
    second.useRuntimeFolder(first.runtimeFolder());
    ASSERT_TRUE(second.writeSettings({{"ShowTitle", "0"}, {"AudioDriver", "0"}}));
    ASSERT_EQ(second.launch(), "");
    // Past the second one's start-up pause, when it would take the socket.
    std::this_thread::sleep_for(std::chrono::seconds(4));

    TRemoteClient client;
    ASSERT_TRUE(client.connect(first.socketPath()));
    EXPECT_EQ(client.request(TRemoteClient::FindMessage, 0, 0), first.pid());
    EXPECT_EQ(client.command(40, 440), 0);
    stopCleanly(second);

    TRemoteClient later;
    ASSERT_TRUE(later.connect(first.socketPath())) << "the second program took the socket along";
    EXPECT_EQ(later.request(TRemoteClient::FindMessage, 0, 0), first.pid());
    stopCleanly(first);
    // The command reached the first program only.
    EXPECT_EQ(TIniFile(first.file("CurrentSettings.ini")).number("GeneratorL", "CurrentFrequency"),
              440);
    EXPECT_EQ(TIniFile(second.file("CurrentSettings.ini")).number("GeneratorL", "CurrentFrequency"),
              1000);
}

// What one run leaves is where the next one starts: the unchained frequencies and the chain
// state itself, which decides where the right-channel command goes.
TEST(ProgramState, CarriesOverToTheNextStart) {
    TProgramUnderTest program;
    startQuiet(program);
    EXPECT_EQ(program.command(33, 1), 0); // the chain switch needs power
    EXPECT_EQ(program.command(8, 0), 0);
    EXPECT_EQ(program.command(40, 440), 0);
    EXPECT_EQ(program.command(52, 2), 0); // left square
    stopCleanly(program);
    {
        const TIniFile state(program.file("CurrentSettings.ini"));
        expectAllKeys(state, presetKeys);
        expectValues(state, {{"GeneratorL", "ChainLR", 0},
                             {"GeneratorL", "CurrentFrequency", 440},
                             {"GeneratorL", "Signal", 2},
                             {"GeneratorR", "CurrentFrequency", 1000},
                             {"GeneratorR", "Signal", 0}});
    }

    const QString failure = program.start();
    ASSERT_EQ(failure, "") << qPrintable(program.output());
    // With the chain off this reaches the right channel alone.
    EXPECT_EQ(program.command(41, 2000), 0);
    stopCleanly(program);
    const TIniFile state(program.file("CurrentSettings.ini"));
    expectAllKeys(state, presetKeys);
    expectValues(state, {{"GeneratorL", "ChainLR", 0},
                         {"GeneratorL", "CurrentFrequency", 440},
                         {"GeneratorL", "Signal", 2},
                         {"GeneratorR", "CurrentFrequency", 2000},
                         {"GeneratorR", "Signal", 0}});
    const TIniFile settings(program.file("Zentavo.ini"));
    expectValues(settings, {{"Zentavo20", "ShowTitle", 0}, {"Zentavo20", "AudioDriver", 0}});
}

} // namespace
