#ifdef ZENTAVO_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// On a real-audio test that failed, the cycles the sound server's graph missed meanwhile: a hole
// they made is the server's, not the program's. PipeWire logs them; PulseAudio's null sink
// catches up instead of missing one.
class TServerMisses : public ::testing::EmptyTestEventListener {
public:
    explicit TServerMisses(const QString& file) : log(file) {}

private:
    void OnTestStart(const ::testing::TestInfo&) override { start = size(); }
    void OnTestEnd(const ::testing::TestInfo& test) override {
        if (!test.result()->Failed()) return;
        QFile f(log);
        if (!f.open(QIODevice::ReadOnly) || !f.seek(start)) return;
        while (!f.atEnd()) {
            const QByteArray line = f.readLine();
            if (line.contains("too slow") || line.contains("missed"))
                fprintf(stderr, "sound server: %s", line.constData());
        }
    }
    qint64 size() const { return QFile(log).size(); }

    QString log;
    qint64 start = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A program folder that takes no file sends the programs' files to the user's folder: in a
    // test that is one of its own, never the real one.
    const QTemporaryDir config;
    if (!config.isValid()) return 2;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (qgetenv("ZENTAVO_AUDIO_TEST") == "1" && qgetenv("ZENTAVO_SOUND_SERVER") == "pipewire") {
        // GoogleTest owns its listeners.
        ::testing::UnitTest::GetInstance()->listeners().Append(
            new TServerMisses(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/pipewire.log"));
    }
    return RUN_ALL_TESTS();
}
