#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM and SIGHUP, the ways a desktop, systemd or `kill` ends a program,
// turned into a signal of the event loop. The system's handler only writes
// the signal's number into a pipe; the event loop reads it and emits
// endRequested(), so whatever the program does about it runs between two
// commands, never in the middle of one. Only one watch may exist at a time;
// its destructor gives both signals back their default action.
class EndSignals : public QObject
{
    Q_OBJECT

public:
    explicit EndSignals(QObject *parent = nullptr);
    ~EndSignals() override;
    EndSignals(const EndSignals &) = delete;
    EndSignals &operator=(const EndSignals &) = delete;

    // False when the pipe could not be made: the signals keep their default
    // action and end the program at once.
    bool isWatching() const { return m_notifier != nullptr; }

signals:
    void endRequested(int signalNumber);

private:
    void readSignals();

    int m_pipe[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
};
