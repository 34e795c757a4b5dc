/*
 * Drives a program over HTTP on the loopback address, starting one curl process per request. Run,
 * SeekTo, SetVolume and Open only build a request target for Get, which times the whole curl run.
 * StatusField and StatusText pick single values out of a status body.
 */
#include "Remote.h"

#include "support/Process.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

/// Longer than the longest wait of the program's own bridge to its window, so that a slow answer still arrives.
constexpr int kCurlSeconds = 30;

} // namespace

WebRemote::Answer WebRemote::Get(const QString& target) const
{
    const auto started = std::chrono::steady_clock::now();
    // The target is filled in last, so its percent escapes are not taken for placeholders.
    const ProcessResult result =
        RunProcess({"curl", "--silent", "--show-error", "--location", "--max-time", QString::number(kCurlSeconds),
                    QString("http://127.0.0.1:%1%2").arg(m_port).arg(target)});
    // Without curl's --fail, an HTTP error page still counts as answered.
    return {
        .body = result.output,
        .answered = result.exitCode == 0,
        .took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started),
    };
}

WebRemote::Answer WebRemote::Run(Command command) const
{
    return Get(QString("/command.html?wm_command=%1").arg(int(command)));
}

WebRemote::Answer WebRemote::SeekTo(std::chrono::milliseconds position) const
{
    const int64_t all = position.count();
    // 3'723'045 ms becomes "1:02:03.045"; the hours are neither padded nor wrapped.
    const QString text = QString("%1:%2:%3.%4")
                             .arg(all / 3'600'000)
                             .arg(all / 60'000 % 60, 2, 10, QChar('0'))
                             .arg(all / 1000 % 60, 2, 10, QChar('0'))
                             .arg(all % 1000, 3, 10, QChar('0'));
    return Get("/command.html?wm_command=-1&position=" + text);
}

WebRemote::Answer WebRemote::SetVolume(int level) const
{
    return Get(QString("/command.html?wm_command=-2&volume=%1").arg(level));
}

WebRemote::Answer WebRemote::Open(const QString& path) const
{
    // Encoding keeps a '&' or '#' in the path from ending the parameter.
    return Get("/browser.html?path=" + QString::fromLatin1(QUrl::toPercentEncoding(path)));
}

int64_t StatusField(const QByteArray& status, int index)
{
    // A missing or non-numeric field gives 0.
    return status.split(',').value(index).trimmed().toLongLong();
}

QString StatusText(const QByteArray& status, int index)
{
    // A backslashed quote does not end a text, and the capture keeps its backslash.
    static const QRegularExpression kQuoted(R"('((?:[^'\\]|\\.)*)')");
    QRegularExpressionMatchIterator texts = kQuoted.globalMatch(QString::fromUtf8(status));
    for (int at = 0; texts.hasNext(); ++at) {
        const QRegularExpressionMatch text = texts.next();
        if (at == index)
            return text.captured(1);
    }
    return {};
}
