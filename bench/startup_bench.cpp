// Start-up of the built ZentavoGen with its default options: time from the process start until
// its remote socket answers (the last step of start-up), less the fixed title pause; then its
// resident memory once the power is switched on through the socket and the tone plays. Prints the
// median of a few runs. Usage: startup_bench <output folder>
#include "engine/AudioDriver.h"
#include "engine/RealWaveOut.h"
#include "i18n/Translator.h"
#include "testing/audio/TestDevice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
constexpr int TitlePauseMs = 2000;

bool copyFolder(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QFileInfo& e : QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QString target = to + "/" + e.fileName();
        if (e.isDir() ? !copyFolder(e.filePath(), target) : !QFile::copy(e.filePath(), target))
            return false;
    }
    return true;
}

// Sends one request and returns the reply, 0 when nobody answers ("find" is message 0).
int32_t send(const QString& socketPath, uint32_t message = 0, uint32_t code = 0,
             int32_t value = 0) {
    QLocalSocket s;
    s.connectToServer(socketPath);
    if (!s.waitForConnected(50)) return 0;
    char request[12];
    std::memcpy(request, &message, 4); // little-endian machine
    std::memcpy(request + 4, &code, 4);
    std::memcpy(request + 8, &value, 4);
    s.write(request, 12);
    if (!s.waitForBytesWritten(200)) return 0;
    QByteArray reply;
    while (reply.size() < 4 && s.waitForReadyRead(500))
        reply += s.readAll();
    if (reply.size() < 4) return 0;
    int32_t v = 0;
    std::memcpy(&v, reply.constData(), 4);
    return v;
}

long statusKb(qint64 pid, const char* key) {
    QFile f(QString("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').front().toLong();
    return -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString out =
        argc > 1 ? QString(argv[1]) : QCoreApplication::applicationDirPath() + "/../out";
    // The entry of the device list that reaches the sound server (the test daemon under run-all).
    BuildTranslationTable();
    const int device = AudioTestDevice(TAudioDriver(RealWaveOut()).DeviceNames) + 1;
    std::vector<double> startMs, rssMb;
    for (int run = 0; run < 5; ++run) {
        QTemporaryDir folder, runtime;
        if (!copyFolder(out, folder.path())) return 1;
        // No title picture: only the fixed pause remains.
        QFile ini(folder.filePath("Zentavo.ini"));
        if (!ini.open(QIODevice::WriteOnly)) return 1;
        ini.write(QString("[Zentavo20]\nShowTitle=0\nAudioDriver=%1\n").arg(device).toLatin1());
        ini.close();

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        program.start(folder.filePath("ZentavoGen"));
        if (!program.waitForStarted(5000)) return 1;
        const QString socket = runtime.filePath("TZentavo");
        while (send(socket) <= 0) {
            if (clock.elapsed() > 20000) {
                std::fprintf(stderr, "ZentavoGen did not answer\n");
                return 1;
            }
            QThread::msleep(2);
        }
        startMs.push_back(static_cast<double>(clock.elapsed() - TitlePauseMs));
        send(socket, 1024, 33, 1); // power on
        QThread::msleep(500);      // playing steadily
        rssMb.push_back(statusKb(program.processId(), "VmRSS:") / 1024.0);
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        program.waitForFinished(10000);
    }
    std::printf(
        "start-up to the panel shown (title pause excluded): %.0f ms (goal < 300 ms, %.2f of it)\n",
        median(startMs), median(startMs) / 300.0);
    std::printf("resident memory with power on: %.1f MB (goal < 80 MB, %.2f of it)\n",
                median(rssMb), median(rssMb) / 80.0);
    return 0;
}
