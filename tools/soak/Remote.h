#pragma once

// The program's web remote, as a phone's browser uses it, following its redirections. Each request is timed, so that a
// program that stops answering shows.

#include "platform/ui/Command.h"

#include <QByteArray>
#include <QString>

#include <chrono>

class WebRemote {
public:
    explicit WebRemote(int port) : m_port(port) {}

    struct Answer {
        QByteArray body;
        bool answered = false;
        std::chrono::milliseconds took{0};
        /// How long it may take, when that is not the run's bound for a command.
        std::chrono::milliseconds bound{0};
    };

    Answer Get(const QString& target) const;
    QString Url(const QString& target) const { return QString("http://127.0.0.1:%1%2").arg(m_port).arg(target); }
    /// Runs a command by its number, as the remote's buttons do.
    Answer Run(Command command) const;
    Answer SeekTo(std::chrono::milliseconds position) const;
    Answer SetVolume(int level) const;
    /// Opens a file, as a click on it in the remote's file browser does.
    Answer Open(const QString& path) const;
    /// "OnStatus(title, state text, position, position text, duration, ...)".
    Answer Status() const { return Get("/status.html"); }

private:
    int m_port;
};

/// The field of a status answer at `index`, counted from zero: 2 is the position and 4 the duration, in milliseconds.
int64_t StatusField(const QByteArray& status, int index);
/// The quoted text of a status answer at `index`, counted from zero among its texts: 0 is the title, 1 what the status
/// line says.
QString StatusText(const QByteArray& status, int index);
