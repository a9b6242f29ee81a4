// The built ZentavoGen as a user runs it: started in a copy of its output folder, driven through
// its remote-control socket, ended by a signal; what it leaves in its files is checked.
#include "tests_program/ProgramUnderTest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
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

// A second program in the same runtime folder says that one runs already and ends at once,
// writing nothing; the first keeps the socket. Also when the second starts while the first is
// still in its start-up pause, before it listens: then the one that takes the socket stays.
TEST(ProgramSocket, ASecondInstanceEndsAndLeavesTheFirstReachable) {
    for (const bool firstListening : {true, false}) {
        SCOPED_TRACE(firstListening ? "first one listening" : "both starting");
        TProgramUnderTest first;
        TProgramUnderTest second;
        ASSERT_EQ(first.setupError(), "");
        ASSERT_EQ(second.setupError(), "");
        second.useRuntimeFolder(first.runtimeFolder());
        for (TProgramUnderTest* p : {&first, &second})
            ASSERT_TRUE(p->writeSettings({{"ShowTitle", "0"}, {"AudioDriver", "0"}}));
        if (firstListening) {
            ASSERT_EQ(first.start(), "") << qPrintable(first.output());
        } else {
            ASSERT_EQ(first.launch(), "");
        }
        auto contents = [](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QByteArray settingsBefore = contents(second.file("Zentavo.ini"));
        ASSERT_EQ(second.launch(), "");

        // One of the two ends by itself; the one that stays answers on the socket.
        QElapsedTimer waited;
        waited.start();
        while (first.isRunning() && second.isRunning() && waited.elapsed() < 15000)
            (void)second.waitForEnd(50), (void)first.waitForEnd(0);
        TProgramUnderTest& ended = second.isRunning() ? first : second;
        TProgramUnderTest& stays = second.isRunning() ? second : first;
        ASSERT_FALSE(ended.isRunning() && stays.isRunning()) << "both still run";
        if (firstListening) {
            EXPECT_EQ(&ended, &second);
        }
        EXPECT_EQ(ended.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(ended.exitCode(), 0);
        EXPECT_TRUE(ended.output().contains("ZentavoGen is already running.") ||
                    ended.output().contains("ZentavoGen läuft bereits."))
            << qPrintable(ended.output());
        // It touched no file.
        EXPECT_EQ(contents(ended.file("Zentavo.ini")), settingsBefore);
        EXPECT_FALSE(QFileInfo::exists(ended.file("CurrentSettings.ini")));

        TRemoteClient client;
        ASSERT_TRUE(client.connect(stays.socketPath())) << "the second program took the socket";
        EXPECT_EQ(client.request(TRemoteClient::FindMessage, 0, 0, 10000), stays.pid());
        EXPECT_EQ(client.command(40, 440), 0);
        stopCleanly(stays);
        EXPECT_EQ(
            TIniFile(stays.file("CurrentSettings.ini")).number("GeneratorL", "CurrentFrequency"),
            440);
    }
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// What is in the socket's way stays, and remote control is off, said on stderr: a file, a
// folder, a path the socket address cannot hold.
TEST(ProgramSocket, SocketPathTakenOrTooLongLeavesRemoteControlOff) {
    struct Case {
        const char* what;
        bool folder;
        int runtimeLength; // 0: the temporary one
        int language;
        const char* expected;
    };
    const Case cases[] = {
        {"regular file", false, 0, 1,
         "Remote control is off. Something other than a socket is already at"},
        {"folder", true, 0, 0,
         "Die Fernsteuerung ist aus. Unter %1 liegt schon etwas anderes als ein Socket."},
        {"long runtime path", false, 100, 1, "is longer than 107 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TProgramUnderTest program;
        ASSERT_EQ(program.setupError(), "");
        QTemporaryDir longBase;
        if (c.runtimeLength) {
            QString folder = longBase.path() + "/";
            folder += QString(c.runtimeLength - folder.size(), 'r');
            ASSERT_TRUE(QDir().mkpath(folder));
            // A runtime folder is private, or Qt does not take it.
            QFile(folder).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            program.useRuntimeFolder(folder);
        }
        if (c.folder) {
            ASSERT_TRUE(QDir().mkpath(program.socketPath()));
        } else if (!c.runtimeLength) {
            writeFile(program.socketPath(), "mine");
        }
        ASSERT_TRUE(program.writeSettings({{"ShowTitle", "0"}, {"AudioDriver", "0"}}));
        writeFile(program.file("SPRACHE.INI"),
                  QByteArray("[Sprache]\nSprache=") + QByteArray::number(c.language) + "\n");
        ASSERT_EQ(program.launch(), "");
        QString expected = c.expected;
        if (expected.contains("%1")) expected = expected.arg(program.socketPath());
        QElapsedTimer waited;
        waited.start();
        while (!program.output().contains(expected) && program.isRunning() &&
               waited.elapsed() < 15000)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(program.output().contains(expected)) << qPrintable(program.output());
        EXPECT_TRUE(program.isRunning());
        const QFileInfo inTheWay(program.socketPath());
        if (c.folder) {
            EXPECT_TRUE(inTheWay.isDir());
        }
        if (!c.folder && !c.runtimeLength) {
            QFile f(program.socketPath());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the file at the socket's path went";
            EXPECT_EQ(f.readAll(), "mine");
        }
        stopCleanly(program);
    }
}

// Out of file descriptors, the program keeps its socket: the clients it cannot take wait, it
// says so on stderr, and it serves everyone once descriptors are free again.
TEST(ProgramSocket, RunningOutOfDescriptorsKeepsRemoteControl) {
    TProgramUnderTest program;
    startQuiet(program);
    const QString fdFolder = QString("/proc/%1/fd").arg(program.pid());
    const auto inUse = QDir(fdFolder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
    ASSERT_GT(inUse, 0);
    rlimit saved{};
    ASSERT_EQ(::prlimit(static_cast<pid_t>(program.pid()), RLIMIT_NOFILE, nullptr, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = static_cast<rlim_t>(inUse + 8);
    ASSERT_EQ(::prlimit(static_cast<pid_t>(program.pid()), RLIMIT_NOFILE, &low, nullptr), 0);

    std::vector<std::unique_ptr<TRemoteClient>> clients;
    for (int i = 0; i < 40; ++i) {
        clients.push_back(std::make_unique<TRemoteClient>());
        ASSERT_TRUE(clients.back()->connect(program.socketPath())) << i;
        ASSERT_TRUE(
            clients.back()->sendBytes(TRemoteClient::frame(TRemoteClient::FindMessage, 0, 0)));
    }
    QElapsedTimer waited;
    waited.start();
    while (!program.output().contains("no file descriptor left") && waited.elapsed() < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(program.output().contains("no file descriptor left"))
        << qPrintable(program.output());
    EXPECT_TRUE(QFileInfo::exists(program.socketPath()));
    // The connection of the start is served all along.
    EXPECT_EQ(program.command(40, 500), 0);

    // Once the clients are gone the waiting ones are answered in turn, and a new one too.
    int answered = 0;
    for (auto& client : clients) {
        if (client->readReply(3000) == program.pid()) ++answered;
        client.reset();
    }
    EXPECT_EQ(answered, 40);
    TRemoteClient late;
    ASSERT_TRUE(late.connect(program.socketPath())) << "the socket is gone";
    EXPECT_EQ(late.request(TRemoteClient::FindMessage, 0, 0), program.pid());
    late.close();
    ASSERT_EQ(::prlimit(static_cast<pid_t>(program.pid()), RLIMIT_NOFILE, &saved, nullptr), 0);
    stopCleanly(program);
}

// A pipe as the title picture or the background holds nothing up: the program starts with the
// title shown, ends on a signal, and keeps the background path it was given.
TEST(ProgramFiles, PipesAsPicturesDoNotHoldTheStart) {
    TProgramUnderTest program;
    ASSERT_EQ(program.setupError(), "");
    ASSERT_TRUE(QFile::remove(program.file("TITEL.BMP")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(program.file("TITEL.BMP")).constData(), 0600), 0);
    const QString background = program.file("Backgrounds/Pipe.jpg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(background).constData(), 0600), 0);
    ASSERT_TRUE(program.writeSettings(
        {{"ShowTitle", "1"}, {"AudioDriver", "0"}, {"Bitmapfile", background}}));
    ASSERT_EQ(program.start(), "") << qPrintable(program.output());
    EXPECT_EQ(program.command(40, 440), 0);
    stopCleanly(program);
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
