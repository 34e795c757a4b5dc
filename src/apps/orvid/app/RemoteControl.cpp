/*
 * Keeps one TCP connection to a remote-control daemon and turns its lines into commands. Bytes
 * read from the socket go to OnReceive, which cuts them into lines; the subclass's OnCommand picks
 * the button and the repeat count out of a line, and ExecuteCommand finds the matching record in
 * the command table and hands its command to the sink. Until SetWnd has given a sink, buttons have
 * no effect.
 */
#include "apps/orvid/app/RemoteControl.h"

#include "settings/Settings.h"

#include <QRegularExpression>
#include <QTcpSocket>

namespace {

/// A daemon line is short; more than this without a line end is not one, and is dropped.
constexpr qsizetype kMaxLineBytes = 4096;

/// The leading decimal digits; 0 when there are none.
int LeadingNumber(const QString& text)
{
    // Stops at nine digits, so toInt cannot overflow: the largest result is 999999999. "12ab"
    // gives 12.
    qsizetype end = 0;
    while (end < text.size() && end < 9 && text[end] >= u'0' && text[end] <= u'9')
        ++end;
    return text.left(end).toInt();
}

// Text that is no hexadecimal number counts as repeat 0, a first press; "0a" gives 10.
int HexNumber(const QString& text)
{
    bool isNumber = false;
    const int number = text.toInt(&isNumber, 16);
    return isNumber ? number : 0;
}

} // namespace

CRemoteCtrlClient::CRemoteCtrlClient(QObject* parent)
    : QObject(parent),
      m_socket(new QTcpSocket(this)),
      m_table([]() -> const CommandTable& { return CurrentSettings().Commands; })
{
    connect(m_socket, &QTcpSocket::connected, this, [this] { SetState(State::Connected); });
    connect(m_socket, &QTcpSocket::disconnected, this, [this] { SetState(State::Disconnected); });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] {
        // A failed connection attempt emits no disconnected signal, so it is recorded here; while
        // still connected, that signal follows and does it.
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            SetState(State::Disconnected);
    });
    connect(m_socket, &QTcpSocket::readyRead, this, [this] { OnReceive(m_socket->readAll()); });
}

CRemoteCtrlClient::~CRemoteCtrlClient() = default;

void CRemoteCtrlClient::Connect(const QString& address)
{
    if (m_state != State::Disconnected && address == m_address)
        return;
    m_address = address;
    m_partialLine.clear();
    // Aborting comes before the Connecting state, because dropping a live connection emits
    // disconnected, which would otherwise overwrite it.
    m_socket->abort();
    SetState(State::Connecting);
    const qsizetype colon = address.indexOf(u':');
    const QString host = colon < 0 ? QString() : address.left(colon);
    const int port = colon < 0 ? 0 : LeadingNumber(address.mid(colon + 1));
    if (host.isEmpty() || port <= 0 || port > 65535) {
        SetState(State::Disconnected);
        return;
    }
    m_socket->connectToHost(host, quint16(port));
}

void CRemoteCtrlClient::Disconnect()
{
    m_socket->abort();
    m_partialLine.clear();
    m_skippingLine = false;
    SetState(State::Disconnected);
}

void CRemoteCtrlClient::SetState(State state)
{
    // Stored before the signal goes out, so a receiver that calls GetState sees the new state.
    if (std::exchange(m_state, state) != state)
        Q_EMIT StateChanged(state);
}

void CRemoteCtrlClient::OnReceive(const QByteArray& bytes)
{
    m_partialLine += bytes;
    // The rest of a line that was too long is dropped with it, up to its end.
    if (m_skippingLine) {
        const qsizetype end = m_partialLine.indexOf('\n');
        if (end < 0) {
            m_partialLine.clear();
            return;
        }
        m_partialLine.remove(0, end + 1);
        m_skippingLine = false;
    }
    qsizetype end;
    while ((end = m_partialLine.indexOf('\n')) >= 0) {
        QByteArray line = m_partialLine.left(end);
        // Removed before the line is handled, so a command that calls Disconnect, and so empties
        // the buffer, merely ends this loop.
        m_partialLine.remove(0, end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            OnCommand(QString::fromLocal8Bit(line));
    }
    if (m_partialLine.size() > kMaxLineBytes) {
        m_partialLine.clear();
        m_skippingLine = true;
    }
}

bool CRemoteCtrlClient::ExecuteCommand(const QString& button, int repeat)
{
    QString name = button.trimmed();
    if (name.isEmpty() || !m_sink)
        return false;
    name.replace(u' ', u'_');
    const int number = LeadingNumber(name) & 0xFFFF;
    for (const wmcmd& command : m_table()) {
        // With RemoteRepeat 0 a record acts at the first press alone; with 3 it acts at repeats 0,
        // 3 and 6. A record that does not act is passed over, so a later one for the same button
        // may still match.
        const bool acts = (repeat == 0 && command.RemoteRepeat == 0) ||
                          (command.RemoteRepeat > 0 && repeat % command.RemoteRepeat == 0);
        if (!acts)
            continue;
        const QString display = command.GetName().replace(u' ', u'_');
        const QString remote = QString(command.RemoteName).replace(u' ', u'_');
        if (name.compare(display, Qt::CaseInsensitive) == 0 ||
            (!remote.isEmpty() && name.compare(remote, Qt::CaseInsensitive) == 0) || number == int(command.cmd)) {
            m_sink(command.cmd);
            return true;
        }
    }
    return false;
}

void CWinLircClient::OnCommand(const QString& line)
{
    // The daemon separates its fields by blanks or tabs.
    static const QRegularExpression kSeparators(QStringLiteral("[ \t]+"));
    const QStringList fields = line.split(kSeparators, Qt::SkipEmptyParts);
    if (fields.size() >= 3)
        ExecuteCommand(fields[2], HexNumber(fields[1]));
}

void CUIceClient::OnCommand(const QString& line)
{
    const QStringList fields = line.split(u'|');
    if (fields.size() >= 2)
        ExecuteCommand(fields[0], HexNumber(fields[1]));
}
