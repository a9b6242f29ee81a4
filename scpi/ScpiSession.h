#pragma once

#include "scpi/ScpiInstrument.h"
#include "scpi/ScpiParser.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <deque>
#include <functional>
#include <vector>

// One client's SCPI state: its error queue, the status registers and the line being run. Lines
// run one at a time; a line that waits for the sound (*OPC?, *WAI) is taken up again with
// Resume() once Ready() says so, so the caller never blocks.
class TScpiSession {
public:
    static constexpr size_t ErrorQueueSize = 20;
    // The longest *OPC? waits for the sound before it answers anyway.
    static constexpr int WaitLimitMs = 3000;
    // A line stops once its answer is this long: more than a client is allowed to leave unread.
    static constexpr qsizetype MaxAnswer = 256 * 1024;

    explicit TScpiSession(TScpiInstrument& instrument);

    // Runs one line (without its terminator). False while it waits for the sound.
    bool Execute(QByteArrayView line);
    bool Waiting() const { return fWaiting; }
    bool Ready();
    // Carries on with the waiting line; false while it still waits.
    bool Resume();
    // The finished line's answer, "a;b\n", or empty when it asked nothing.
    QByteArray TakeAnswer();

    void AddError(int code);
    size_t ErrorCount() const { return fErrors.size(); }

    // The tree's entries and what a handler sees; defined in the source file.
    struct TCommand;
    struct TContext;

private:
    static const std::vector<TCommand>& Commands();

    bool run();
    // Runs one unit; -1xx errors end the line.
    int unit(const TScpiUnit& u);
    int common(const TScpiUnit& u);
    void startWait();
    void addAnswer(const QByteArray& answer);
    uint8_t statusByte();

    TScpiInstrument& fInstrument;
    std::deque<int> fErrors;
    uint8_t fEse = 0, fSre = 0, fEsr = 0;
    std::function<bool()> fOpcPending; // *OPC: the mark whose sound sets the bit

    // The line being run.
    TScpiLine fLine;
    size_t fNext = 0;
    std::vector<TScpiNode> fPath;
    QByteArray fAnswer;
    bool fAnswered = false;
    bool fWaiting = false;
    bool fAnswerWhenReady = false;
    std::function<bool()> fReady;
    QDeadlineTimer fDeadline;
};

// "Zentavo,ZentavoGen,0,<version>".
QByteArray ScpiIdentity();
