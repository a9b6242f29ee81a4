#pragma once

#include "remote/RemoteServer.h"

#include <QThread>
#include <future>
#include <utility>

// The generator's socket on a thread of its own, for callers whose sends block their thread.
// The handler runs on that thread.
class TRemoteServerThread : public QThread {
public:
    explicit TRemoteServerThread(TRemoteServer::Handler h) : handler(std::move(h)) {}
    ~TRemoteServerThread() override { Stop(); }
    // Starts the thread and returns whether the server listens.
    bool Start() {
        std::future<bool> listening = ready.get_future();
        start();
        return listening.get();
    }

    // A subclass whose handler uses its own members stops in its own destructor, so that the
    // thread has ended before those members go.
    void Stop() {
        quit();
        wait();
    }

protected:
    void run() override {
        TRemoteServer server;
        server.SetHandler(handler);
        ready.set_value(server.Listen());
        exec();
    }

private:
    TRemoteServer::Handler handler;
    std::promise<bool> ready;
};
