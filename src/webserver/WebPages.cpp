/*
 * Answers the built-in pages and commands of the web remote, one Serve method for each. A method
 * reads the request's variables, asks the player through the server's bridge, which runs the call
 * on the UI thread, and fills in a WebReply. Pages are a loaded resource plus a table of
 * placeholder values; the status, picture and attachment replies are built directly. Returning
 * true means that the reply is ready, false that the method has nothing to give. Requests that act
 * on the player are first checked with FromForeignPage.
 */
#include "webserver/WebServer.h"

#include "platform/ui/UiString.h"
#include "util/images/JpegEncoder.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>

#include <cstdio>
#include <thread>

QByteArray BuiltInResource(const QString& name);

namespace {

inline constexpr UiString kStoppedText{"Stopped", "已停止", "已停止"};
inline constexpr UiString kPausedText{"Paused", "已暂停", "已暫停"};
inline constexpr UiString kPlayingText{"Playing", "正在播放", "正在播放"};
inline constexpr UiString kDirectoryText{"Directory", "文件夹", "資料夾"};
inline constexpr UiString kRootText{"Root", "根", "根"};

constexpr int kExitCommand = 816;
constexpr int kSeekTries = 20;
// A seek need not land exactly on the requested time, so ServeCommand takes a position within 100
// ms of it as arrived.
constexpr REFERENCE_TIME kSeekTolerance = 100 * kUnitsPerMillisecond;
constexpr auto kSeekPollPeriod = std::chrono::milliseconds(50);

QByteArray StateText(int state)
{
    switch (state) {
    case 0:
        return Tr(kStoppedText).toUtf8();
    case 1:
        return Tr(kPausedText).toUtf8();
    case 2:
        return Tr(kPlayingText).toUtf8();
    default:
        return "n/a";
    }
}

std::optional<QByteArray> Variable(const TextMap& vars, const char* name)
{
    // An absent variable gives an empty optional, while one sent without a value gives an empty
    // text, so callers can tell the two apart.
    const auto found = vars.find(name);
    return found == vars.end() ? std::nullopt : std::optional(found->second);
}

/// Leading digits, after an optional sign; 0 without any.
int64_t LeadingInteger(const QByteArray& text)
{
    long long value = 0;
    // Text after the digits is ignored, so "816abc" reads as 816 and "abc" as 0.
    return std::sscanf(text.constData(), "%lld", &value) == 1 ? value : 0;
}

QString ParentFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.absolutePath();
}

/// A link back to the browser page: the placeholders are filled in one pass, so the rows carry the page's own path.
QByteArray BrowserLink(const QString& target)
{
    // The path is escaped because it may hold characters such as '&' or '#' that would otherwise
    // end the value early.
    return "/browser.html?path=" + EscapeLinkValue(target.toUtf8());
}

QByteArray FolderRow(const QByteArray& link, const QByteArray& label, const QByteArray& date)
{
    // The label and date go in as they are, so callers must pass text that is already escaped for
    // HTML.
    return "<tr class=\"dir\">\r\n<td class=\"dirname\"><a href=\"" + link + "\">" + label +
           "</a></td><td class=\"dirtype\">" + Tr(kDirectoryText).toUtf8() +
           "</td><td class=\"dirsize\">&nbsp</td>\r\n<td class=\"dirdate\">" + date + "</td></tr>\r\n";
}

QByteArray DateText(const QFileInfo& info)
{
    return "<nobr>" + info.lastModified().toString("yyyy.MM.dd HH:mm").toUtf8() + "</nobr>";
}

/// Letters, digits, '-' and '_' of an extension, for a class name.
QByteArray ClassName(const QString& suffix)
{
    QByteArray name;
    for (const QChar c : suffix)
        if (c.isLetterOrNumber() && c.unicode() < 128)
            name += char(c.unicode());
    return name.isEmpty() ? QByteArray("noext") : name.toLower();
}

QByteArray FileRow(const QFileInfo& file)
{
    // Matching by extension alone means that no file is opened, which keeps the listing of a large
    // folder quick.
    static const QMimeDatabase kTypes;
    // A file of no known type has no type name; the database's own fallback would name it "unknown" in English.
    const QMimeType known = kTypes.mimeTypeForFile(file.fileName(), QMimeDatabase::MatchExtension);
    const QString type = known.isDefault() ? QString() : known.comment();
    const QByteArray name = HtmlEscape(file.fileName().toUtf8());
    // The name is tested for a dot first, since a name without one has no suffix. The size is in
    // whole KB, rounded down: 1535 bytes show as 1K and 1023 as 0K.
    return "<tr class=\"" + (file.fileName().contains('.') ? ClassName(file.suffix()) : QByteArray("noext")) +
           "\">\r\n<td class=\"filename\"><a href=\"" + BrowserLink(file.absoluteFilePath()) + "\">" + name +
           "</a></td><td class=\"filetype\"><nobr>" +
           (type.isEmpty() ? QByteArray("&nbsp") : HtmlEscape(type.toUtf8())) +
           "</nobr></td><td class=\"filesize\" align=\"right\"><nobr>" + QByteArray::number(file.size() / 1024) +
           "K</nobr></td>\r\n<td class=\"filedate\">" + DateText(file) + "</td></tr>\r\n";
}

/// The reply while the window does not answer: a remote control must not take it for a player with nothing loaded.
bool PlayerUnavailable(WebReply& reply)
{
    // The status is set here in place of the default one. Returning true tells the caller that the
    // request is answered, so nothing else is tried.
    reply.header = "HTTP/1.0 503 Service Unavailable\r\nRetry-After: 1\r\n";
    reply.contentType = "text/plain";
    reply.body = "The player does not answer.\r\n";
    reply.raw = true;
    return true;
}

} // namespace

bool CWebClientSocket::ServeIndex(WebReply& reply)
{
    QByteArray options;
    // The command table is read on the UI thread and comes back as a copy. If the player does not
    // answer, the list of options stays empty and the page is still served.
    if (const auto commands = m_server.Player().Get([this] { return m_server.PlayerObject().Commands(); }))
        for (const WebCommandEntry& command : *commands)
            options += "<option value=\"" + QByteArray::number(command.id) + "\">" + HtmlEscape(command.name.toUtf8()) +
                       "</option>\r\n";
    m_server.LoadPageResource("index.html", reply.body, request.path);
    reply.fills["[wmcoptions]"] = options;
    return true;
}

// One address serves two purposes: a path that names a file opens it in the player and then lists
// its folder, any other path is listed as a folder. Without a path, the folder of the current
// playlist or media file is shown.
bool CWebClientSocket::ServeBrowser(WebReply& reply)
{
    QString folder;
    if (const auto path = Variable(request.getVars, "path")) {
        // The page's own links are absolute; a relative name would depend on where the program was started.
        QString target = QString::fromUtf8(*path);
        if (!QDir::isAbsolutePath(target))
            target.clear();
        const QFileInfo info(target);
        if (!target.isEmpty() && info.isFile()) {
            // Only opening a file changes the player, so the check stands here and plain listing
            // does without it.
            if (FromForeignPage())
                return Forbidden(reply);
            // Focus is taken unless the request says focus=no, in any letter case.
            const bool focus = Variable(request.getVars, "focus").value_or("").toLower() != "no";
            const QString file = info.absoluteFilePath();
            m_server.Player().Call([this, file, focus] { m_server.PlayerObject().OpenFile(file, focus); });
            folder = info.absolutePath();
        } else {
            folder = target;
        }
    } else {
        // Both paths are read in one call, so they belong to the same moment of the player.
        const auto state = m_server.Player().Get([this] {
            return std::pair(m_server.PlayerObject().PlaylistFilePath(), m_server.PlayerObject().State().currentFile);
        });
        // The playlist's folder comes first, then that of the current file. A stream's address is
        // not a file on disk, so it falls through and the root list is shown.
        if (state && QFileInfo(state->first).isFile())
            folder = ParentFolder(state->first);
        else if (state && !state->second.isEmpty() && QFileInfo(state->second).isFile())
            folder = ParentFolder(state->second);
    }
    // An address with a scheme cannot be listed as a folder; clearing it leads to the root list.
    if (folder.contains("://"))
        folder.clear();
    if (!folder.isEmpty()) {
        const QFileInfo info(folder);
        // An existing folder is shown by its real path, with links and ".." resolved.
        // canonicalFilePath gives an empty text for a missing one, so that is only tidied by its
        // text.
        folder = info.isDir() ? info.canonicalFilePath() : QDir::cleanPath(folder);
        // The code below relies on the closing slash: it cuts one character off before it looks
        // for the parent.
        if (!folder.endsWith('/'))
            folder += '/';
    }

    QByteArray rows;
    QByteArray shown;
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) {
        // The top level has no folder of its own, so it offers the file system's root and the home
        // folder as starting points.
        for (const QString& root : {QString("/"), QDir::homePath() + "/"})
            rows += FolderRow(BrowserLink(root), HtmlEscape(root.toUtf8()), "&nbsp");
        shown = Tr(kRootText).toUtf8();
    } else {
        // For "/home/" the parent comes out as "/" plus "/", so "//" is turned back into "/". For
        // "/" itself the parent is empty, and the link with an empty path leads to the root list.
        const QString parent = folder == "/" ? QString() : ParentFolder(folder.chopped(1)) + "/";
        rows += FolderRow(parent == "//" ? BrowserLink("/") : BrowserLink(parent), "..", "&nbsp");
        const QDir dir(folder);
        for (const QFileInfo& sub : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            if (!sub.fileName().startsWith('.'))
                rows += FolderRow(BrowserLink(sub.absoluteFilePath() + "/"), HtmlEscape(sub.fileName().toUtf8()),
                                  DateText(sub));
        // Hidden files are listed, unlike folders whose name starts with a dot.
        for (const QFileInfo& file : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
            rows += FileRow(file);
        shown = HtmlEscape(folder.toUtf8());
    }
    m_server.LoadPageResource("browser.html", reply.body, request.path);
    reply.fills["[charset]"] = "UTF-8";
    reply.fills["[currentdir]"] = shown;
    reply.fills["[currentfiles]"] = rows;
    return true;
}

bool CWebClientSocket::ServeControls(WebReply& reply)
{
    // One snapshot supplies the whole page, so position, state and file name agree with each
    // other.
    const std::optional<WebPlayerState> answered =
        m_server.Player().Get([this] { return m_server.PlayerObject().State(); });
    if (!answered)
        return PlayerUnavailable(reply);
    const WebPlayerState& state = *answered;
    const QByteArray file = state.currentFile.toUtf8();
    // The folder stays empty for a stream, where a parent folder would make no sense.
    const QByteArray folder = state.currentFile.isEmpty() || state.currentFile.contains("://")
                                  ? QByteArray()
                                  : ParentFolder(state.currentFile).toUtf8();
    // The player counts in REFERENCE_TIME units, the page in milliseconds.
    const int64_t position = state.position / kUnitsPerMillisecond;
    const int64_t duration = state.duration / kUnitsPerMillisecond;
    m_server.LoadPageResource("controls.html", reply.body, request.path);
    // Paths are given twice, escaped once for use in a link and once for display as text. The
    // playback rate and reload time are constants here, not read from the player.
    reply.fills.insert({
        {"[charset]", "UTF-8"},
        {"[filepatharg]", EscapeLinkValue(file)},
        {"[filepath]", HtmlEscape(file)},
        {"[filedirarg]", EscapeLinkValue(folder)},
        {"[filedir]", HtmlEscape(folder)},
        {"[state]", QByteArray::number(state.mediaState)},
        {"[statestring]", HtmlEscape(StateText(state.mediaState))},
        {"[position]", QByteArray::number(position)},
        {"[positionstring]", TimeText(position)},
        {"[duration]", QByteArray::number(duration)},
        {"[durationstring]", TimeText(duration)},
        {"[volumelevel]", QByteArray::number(state.volumeLevel)},
        {"[muted]", state.muted ? "1" : "0"},
        {"[playbackrate]", "1"},
        {"[reloadtime]", "0"},
    });
    return true;
}

// Runs what wm_command asks for: a number from 1 to 65535 is a player command, "-1" seeks by
// position or percent, and "-2" sets the volume. Anything else is ignored, and the reply is the
// same as after a command that ran.
bool CWebClientSocket::ServeCommand(WebReply& reply)
{
    UiBridge& player = m_server.Player();
    IWebPlayer& object = m_server.PlayerObject();
    if (FromForeignPage())
        return Forbidden(reply);
    if (const auto command = Variable(request.requestVars, "wm_command")) {
        const int64_t id = LeadingInteger(*command);
        const auto position = Variable(request.requestVars, "position");
        const auto percent = Variable(request.requestVars, "percent");
        const auto volume = Variable(request.requestVars, "volume");
        if (id >= 1 && id <= 0xffff) {
            // Exit is posted, so that this reply still leaves.
            if (id == kExitCommand)
                player.Post([&object] { object.RunCommand(kExitCommand); });
            else
                player.Call([&object, id] { object.RunCommand(int(id)); });
        } else if (*command == "-1" && position) {
            int fields[4] = {0, 0, 0, 0};
            char separators[3];
            // "1:02:03" reads five fields and "1:02:03.500" seven. Any character serves as a
            // separator, since it is read and not checked.
            const int read = std::sscanf(position->constData(), "%d%c%d%c%d%c%d", &fields[0], &separators[0],
                                         &fields[1], &separators[1], &fields[2], &separators[2], &fields[3]);
            if (read >= 5) {
                // Hours, minutes and seconds are folded together in 64 bits: 1:02:03 is (1 * 60 +
                // 2) * 60 + 3 = 3723 seconds. The fourth field counts as milliseconds, so ".5"
                // adds 5 ms, not half a second.
                const REFERENCE_TIME target =
                    ((int64_t(fields[0]) * 60 + fields[1]) * 60 + fields[2]) * 1000 * kUnitsPerMillisecond +
                    int64_t(read >= 7 ? fields[3] : 0) * kUnitsPerMillisecond;
                player.Call([&object, target] { object.SeekTo(target); });
                // Waits until the player reports the new position, so that the page loaded next
                // can already show it. The thread that handles the request is held meanwhile, so
                // the wait is limited to 20 rounds of 50 ms, about a second.
                for (int i = 0; i < kSeekTries; ++i) {
                    const auto now = player.Get([&object] { return object.State().position; });
                    // An empty answer means that the player does not respond, and waiting longer
                    // would not help.
                    if (!now || std::abs(*now - target) <= kSeekTolerance)
                        break;
                    std::this_thread::sleep_for(kSeekPollPeriod);
                }
            }
        } else if (*command == "-1" && percent) {
            bool ok = false;
            const double share = percent->toDouble(&ok);
            if (ok && std::isfinite(share))
                player.Call([&object, share] {
                    // The duration is read inside the same call that seeks, so it is that of the
                    // media being sought. With 25 percent of a 60 second file the target is 15
                    // seconds.
                    object.SeekTo(
                        REFERENCE_TIME(double(object.State().duration) * std::clamp(share, 0.0, 100.0) / 100));
                });
        } else if (*command == "-2" && volume) {
            // SetVolume takes 1 to 100, so a volume of 0 or a text that is no number becomes 1.
            const int level = int(std::clamp<int64_t>(LeadingInteger(*volume), 1, 100));
            player.Call([&object, level] { object.SetVolume(level); });
        }
    }
    // Sends the browser back to the page that held the button. The value comes from the client and
    // goes into a header, so it has to pass IsHeaderSafe; otherwise the reply keeps its header as
    // it was.
    if (const auto referer = Variable(request.headers, "referer"); referer && IsHeaderSafe(*referer))
        reply.header = "HTTP/1.0 302 Found\r\nLocation: " + *referer + "\r\n";
    return true;
}

bool CWebClientSocket::ServeStatus(WebReply& reply)
{
    const std::optional<WebPlayerState> answered =
        m_server.Player().Get([this] { return m_server.PlayerObject().State(); });
    if (!answered)
        return PlayerUnavailable(reply);
    const WebPlayerState& state = *answered;
    const int64_t position = state.position / kUnitsPerMillisecond;
    const int64_t duration = state.duration / kUnitsPerMillisecond;
    // The body is a script call that the page evaluates. Title and status text stand inside quotes
    // and may hold quotes themselves, hence the escaping.
    reply.body = "OnStatus('" + EscapeScriptText(state.title.toUtf8()) + "', '" +
                 EscapeScriptText(state.statusText.toUtf8()) + "', " + QByteArray::number(position) + ", '" +
                 TimeText(position) + "', " + QByteArray::number(duration) + ", '" + TimeText(duration) + "', " +
                 (state.muted ? "1" : "0") + ", " + QByteArray::number(state.volumeLevel) + ")";
    return true;
}

bool CWebClientSocket::ServePlayer(WebReply& reply)
{
    m_server.LoadPageResource("player.html", reply.body, request.path);
    return true;
}

bool CWebClientSocket::ServeNotFound(WebReply& reply)
{
    m_server.LoadPageResource("404.html", reply.body, request.path);
    return true;
}

bool CWebClientSocket::ServeSnapshot(WebReply& reply)
{
    const auto image = m_server.Player().Get([this] { return m_server.PlayerObject().CurrentImage(); });
    // The outer optional is empty when the player does not answer, the inner one when there is no
    // picture.
    if (!image || !*image)
        return false;
    Bytes jpeg;
    if (!CJpegEncoderMem().Encode(**image, jpeg))
        return false;
    // Each request must fetch a new picture, so browsers and proxies are told not to keep this
    // one. These lines are added to the header, whose status line stays.
    reply.header += "Expires: Thu, 19 Nov 1981 08:52:00 GMT\r\n"
                    "Cache-Control: no-store, no-cache, must-revalidate, post-check=0, pre-check=0\r\n"
                    "Pragma: no-cache\r\n";
    reply.body = ToByteArray(jpeg);
    reply.contentType = "image/jpeg";
    return true;
}

bool CWebClientSocket::ServeConvRes(WebReply& reply)
{
    const auto text = Variable(request.getVars, "id");
    bool ok = false;
    // The number is hexadecimal, so id=1f asks for attachment 31. Zero, a missing id and text that
    // does not read are all turned down.
    const uint64_t id = text ? text->toULongLong(&ok, 16) : 0;
    if (!ok || id == 0)
        return false;
    const auto attachment = m_server.Player().Get([this, id] { return m_server.PlayerObject().Attachment(id); });
    if (!attachment || !*attachment)
        return false;
    const QByteArray type = (*attachment)->mimeType.toLatin1().trimmed().toLower();
    // The attachment comes from the media file: it never runs as one of the server's pages.
    reply.header += "Content-Security-Policy: sandbox\r\nX-Content-Type-Options: nosniff\r\n";
    // The type is text from the media file and goes into a header, so one that is not well formed
    // is replaced by the general binary type.
    reply.contentType = IsWellFormedMimeType(type) ? type : QByteArray("application/octet-stream");
    reply.body = ToByteArray((*attachment)->data);
    reply.raw = true;
    return true;
}
