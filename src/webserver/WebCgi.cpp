#include "webserver/WebServer.h"

#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kScriptTime{30};
constexpr qsizetype kMaxScriptOutput = 64 * 1024 * 1024;

/// Takes the lines a script wrote before its body into the reply: its content type and status, and the others as
/// they are; never its length.
void MergeCgiHeader(const QByteArray& cgiHeader, WebReply& reply)
{
    QByteArray text = cgiHeader;
    text.replace("\r\n", "\n");
    QByteArray lines;
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty() || !IsHeaderSafe(line))
            continue;
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = colon < 0 ? QByteArray() : line.left(colon).trimmed().toLower();
        const QByteArray value = colon < 0 ? QByteArray() : line.mid(colon + 1).trimmed();
        if (name == "content-type") {
            reply.contentType = value;
        } else if (name == "content-length") {
        } else if (name == "status") {
            const QByteArray code = value.left(3);
            bool ok = false;
            if (code.toInt(&ok) >= 100 && ok && code.toInt() <= 599)
                reply.header = "HTTP/1.0 " + value + "\r\n";
        } else {
            lines += line + "\r\n";
        }
    }
    reply.header += lines;
}

void Fail(WebReply& reply)
{
    reply.header = "HTTP/1.0 500 Internal Server Error\r\n";
    reply.contentType = "text/plain";
    reply.body = "CGI Error";
}

/// The server's environment and the variables of the request. A client's "Proxy" header is left out, since
/// programs read HTTP_PROXY as their proxy.
std::vector<QByteArray> ScriptEnvironment(const WebRequest& request, const QString& script, const QByteArray& address)
{
    std::vector<QByteArray> environment;
    for (char** entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
    const auto add = [&](const char* name, const QByteArray& value) {
        environment.push_back(QByteArray(name) + "=" + value);
    };
    add("GATEWAY_INTERFACE", "CGI/1.1");
    add("SERVER_SOFTWARE", "Melodra/1.0");
    add("SERVER_PROTOCOL", request.version);
    add("REQUEST_METHOD", request.method);
    add("PATH_INFO", address);
    add("PATH_TRANSLATED", script.toUtf8());
    add("SCRIPT_NAME", address);
    add("QUERY_STRING", request.query);
    if (const auto type = request.headers.find("content-type"); type != request.headers.end())
        add("CONTENT_TYPE", type->second);
    if (const auto length = request.headers.find("content-length"); length != request.headers.end())
        add("CONTENT_LENGTH", length->second);
    for (const auto& [name, value] : request.headers)
        if (name != "proxy")
            environment.push_back("HTTP_" + QByteArray(name).replace('-', '_').toUpper() + "=" + value);
    if (!request.peerAddress.isEmpty()) {
        add("REMOTE_ADDR", request.peerAddress);
        add("REMOTE_HOST", request.peerAddress);
        add("REMOTE_PORT", QByteArray::number(request.peerPort));
    }
    if (!request.localAddress.isEmpty()) {
        add("SERVER_NAME", request.localAddress);
        add("SERVER_PORT", QByteArray::number(request.localPort));
    }
    return environment;
}

struct ScriptRun {
    QByteArray output;
    bool finished = false; ///< Ended by itself, within its time, and its output was all taken.
};

/// Feeds the body and takes the output at once, so that neither side waits for the other.
/// Feeding and taking end early when `stop` becomes readable.
ScriptRun Exchange(pid_t child, int input, int output, const QByteArray& body, int stop)
{
    ScriptRun run;
    qsizetype written = 0;
    if (body.isEmpty()) {
        close(input);
        input = -1;
    }
    const auto deadline = Clock::now() + kScriptTime;
    bool outputOpen = true;
    while (outputOpen) {
        pollfd watched[3] = {{output, POLLIN, 0}, {stop, POLLIN, 0}, {input, POLLOUT, 0}};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        if (poll(watched, input >= 0 ? 3 : 2, int(left)) < 0 && errno != EINTR)
            break;
        if (watched[1].revents)
            break;
        if (input >= 0 && watched[2].revents) {
            const ssize_t sent =
                write(input, body.constData() + written, size_t(std::min<qsizetype>(body.size() - written, 65536)));
            if (sent > 0)
                written += sent;
            if (sent < 0 && errno != EAGAIN && errno != EINTR)
                written = body.size();
            if (written >= body.size()) {
                close(input);
                input = -1;
            }
        }
        if (watched[0].revents) {
            char buffer[16384];
            const ssize_t got = read(output, buffer, sizeof buffer);
            if (got > 0)
                run.output.append(buffer, got);
            else if (got == 0 || (errno != EAGAIN && errno != EINTR))
                outputOpen = false;
            if (run.output.size() > kMaxScriptOutput)
                break;
        }
    }
    if (input >= 0)
        close(input);
    int status = 0;
    if (outputOpen) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return run;
    }
    // The output closed; the script may still linger, but not beyond its time.
    while (waitpid(child, &status, WNOHANG) == 0) {
        pollfd stopping = {stop, POLLIN, 0};
        if (Clock::now() >= deadline || poll(&stopping, 1, 0) > 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return run;
        }
        usleep(2000);
    }
    run.finished = true;
    return run;
}

/// Opens the pipe to the script's input and the one from its output. False, with nothing left open, when either fails.
bool OpenScriptPipes(int toScript[2], int fromScript[2])
{
    if (pipe2(toScript, O_CLOEXEC) != 0)
        return false;
    if (pipe2(fromScript, O_CLOEXEC) != 0) {
        close(toScript[0]);
        close(toScript[1]);
        return false;
    }
    return true;
}

/// Starts the interpreter on the script, in the script's folder, reading `input` and writing both its streams to
/// `output`. The child's id, or nothing when it could not start.
std::optional<pid_t> SpawnScript(const QFileInfo& program, const QFileInfo& info, const QString& script,
                                 std::vector<QByteArray> environment, int input, int output)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, 0);
    posix_spawn_file_actions_adddup2(&actions, output, 1);
    posix_spawn_file_actions_adddup2(&actions, output, 2);
    const QByteArray folder = info.absolutePath().toLocal8Bit();
    posix_spawn_file_actions_addchdir_np(&actions, folder.constData());

    const QByteArray programPath = program.absoluteFilePath().toLocal8Bit();
    const QByteArray scriptPath = script.toLocal8Bit();
    std::vector<char*> arguments = {const_cast<char*>(programPath.constData()),
                                    const_cast<char*>(scriptPath.constData()), nullptr};
    std::vector<char*> environmentPointers;
    for (QByteArray& entry : environment)
        environmentPointers.push_back(entry.data());
    environmentPointers.push_back(nullptr);

    // The server thread blocks SIGPIPE; the script starts with no signal blocked.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, programPath.constData(), &actions, &attributes, arguments.data(),
                                    environmentPointers.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return std::nullopt;
    return child;
}

/// Splits what the script wrote at its first blank line, either kind of line end: the header goes into the reply's,
/// the rest is the body. Output with no blank line is all body.
void TakeScriptOutput(const QByteArray& output, WebReply& reply)
{
    qsizetype headerEnd = output.indexOf("\r\n\r\n");
    qsizetype bodyStart = headerEnd + 4;
    const qsizetype bareEnd = output.indexOf("\n\n");
    if (bareEnd >= 0 && (headerEnd < 0 || bareEnd < headerEnd)) {
        headerEnd = bareEnd;
        bodyStart = bareEnd + 2;
    }
    if (headerEnd >= 0) {
        MergeCgiHeader(output.left(headerEnd), reply);
        reply.body = output.mid(bodyStart);
    } else {
        reply.body = output;
    }
}

} // namespace

bool CWebServer::RunCgiScript(CWebClientSocket& client, WebReply& reply)
{
    const WebRequest& request = client.request;
    QString script;
    QByteArray address;
    if (!MapUrlToLocalPath(request.path, script, address) || !QFileInfo(script).isFile())
        return false;
    const QFileInfo info(script);
    const auto interpreter = m_cgiInterpreters.find("." + info.suffix().toLower());
    if (info.suffix().isEmpty() || interpreter == m_cgiInterpreters.end())
        return false;
    const QFileInfo program(*interpreter);
    if (!program.isFile() || !program.isExecutable()) {
        Fail(reply);
        return true;
    }

    int toScript[2];
    int fromScript[2];
    if (!OpenScriptPipes(toScript, fromScript)) {
        Fail(reply);
        return true;
    }
    const std::optional<pid_t> child =
        SpawnScript(program, info, script, ScriptEnvironment(request, script, address), toScript[0], fromScript[1]);
    close(toScript[0]);
    close(fromScript[1]);
    if (!child) {
        close(toScript[1]);
        close(fromScript[0]);
        Fail(reply);
        return true;
    }
    fcntl(toScript[1], F_SETFL, O_NONBLOCK);
    const ScriptRun run = Exchange(*child, toScript[1], fromScript[0], request.postData, m_wake);
    close(fromScript[0]);
    if (!run.finished) {
        Fail(reply);
        return true;
    }
    TakeScriptOutput(run.output, reply);
    return true;
}
