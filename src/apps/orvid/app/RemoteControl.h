#pragma once

// Clients of the infrared remote-control daemons, which report each button event as a line over TCP.

#include "settings/CommandTable.h"

#include <QAbstractSocket>
#include <QObject>

#include <functional>

class QTcpSocket;

/// The common part of the daemon clients: the connection, and the walk from a button to a command. Lives on the UI
/// thread.
class CRemoteCtrlClient : public QObject {
    Q_OBJECT

public:
    enum class State { Disconnected = 0, Connected = 1, Connecting = 2 };
    /// Gives the command table to look buttons up in; the live settings' by default.
    using TableSource = std::function<const CommandTable&()>;
    /// Runs a command, as a key or a menu would.
    using CommandSink = std::function<void(Command)>;

    explicit CRemoteCtrlClient(QObject* parent = nullptr);
    ~CRemoteCtrlClient() override;

    void SetWnd(CommandSink sink) { m_sink = std::move(sink); }
    void SetTable(TableSource table) { m_table = std::move(table); }
    /// Connects to "host:port" in the background, unless it is connected or connecting to that address already.
    void Connect(const QString& address);
    void Disconnect();
    State GetState() const { return m_state; }

    /// Sends the command of the first record that the button names: by its display name with '_' for blanks, by its
    /// remote button name, or by its number. A held button acts at every `RemoteRepeat`th repeat. False when none acts.
    bool ExecuteCommand(const QString& button, int repeat);

    /// Takes bytes as the daemon sent them. Lines may be split across reads or share one; each whole line is handled.
    void OnReceive(const QByteArray& bytes);

Q_SIGNALS:
    void StateChanged(CRemoteCtrlClient::State state);

protected:
    /// One line, without its end.
    virtual void OnCommand(const QString& line) = 0;

private:
    void SetState(State state);

    QTcpSocket* m_socket;
    State m_state = State::Disconnected;
    QString m_address;
    QByteArray m_partialLine;
    bool m_skippingLine = false;
    CommandSink m_sink;
    TableSource m_table;
};

/// "code repeat button remote", the repeat count in hexadecimal.
class CWinLircClient : public CRemoteCtrlClient {
public:
    using CRemoteCtrlClient::CRemoteCtrlClient;

protected:
    void OnCommand(const QString& line) override;
};

/// "button|repeat", the repeat count in hexadecimal.
class CUIceClient : public CRemoteCtrlClient {
public:
    using CRemoteCtrlClient::CRemoteCtrlClient;

protected:
    void OnCommand(const QString& line) override;
};
