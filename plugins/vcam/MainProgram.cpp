#include "MainProgram.h"

#include "content/VCamConfig.h"
#include "platform/base/KeyStore.h"
#include "platform/base/SharedLibrary.h"

#include <QDir>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr QLatin1String kMainProgram("Melodra");

std::atomic<bool> g_startTried = false;

/// The program gets a session of its own, and none of the host's files or signal settings.
void Spawn(const QString& program, const char* argument)
{
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        posix_spawn_file_actions_addopen(&files, standard, "/dev/null", O_RDWR, 0);
    posix_spawn_file_actions_addclosefrom_np(&files, STDERR_FILENO + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const QByteArray path = QFile::encodeName(program);
    const char* const arguments[] = {path.constData(), argument, nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, path, &files, &attributes, const_cast<char* const*>(arguments), environ) == 0) {
        // The host does not know of this child and would never collect it.
        std::thread([child] { TEMP_FAILURE_RETRY(waitpid(child, nullptr, 0)); }).detach();
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
}

} // namespace

QString CameraLibraryPath()
{
    return SharedLibrary::PathOf(&g_startTried);
}

QString HostProgramPath()
{
    return QFile::symLinkTarget("/proc/self/exe");
}

void StartMainProgram()
{
    if (g_startTried.exchange(true))
        return;
    const auto wanted = KeyStore::Current().Get<uint32_t>(CameraSettingsKey(), "AskRunThisAppNoMores");
    if (wanted == 0u || QFileInfo(HostProgramPath()).completeBaseName().compare(kMainProgram, Qt::CaseInsensitive) == 0)
        return;
    Spawn(QFileInfo(CameraLibraryPath()).dir().filePath(kMainProgram), wanted ? nullptr : "/runnow");
}
