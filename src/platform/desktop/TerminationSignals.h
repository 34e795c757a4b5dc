#pragma once

// The requests to end that reach the program as signals: kill's SIGTERM, Ctrl+C's SIGINT and a closed terminal's
// SIGHUP.

#include <QObject>

class QSocketNotifier;

/// Catches SIGTERM, SIGINT and SIGHUP and reports each on the thread that made this object, so that the program ends
/// as it does when its window closes, rather than where the signal found it. One object a process; its end gives the
/// signals back their default handling.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    /// Whether the signals are caught; false when a second object exists or the system refused.
    bool IsActive() const { return m_notifier != nullptr; }

Q_SIGNALS:
    /// One of the signals came; `signal` is its number.
    void Received(int signal);

private:
    void Drain();

    QSocketNotifier* m_notifier = nullptr;
};
