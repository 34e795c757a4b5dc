#include "FuzzHarness.h"

#include "platform/base/File.h"
#include "subtitles/text/SubtitleMessages.h"
#include "util/images/PictureLimits.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>

namespace {

/// Kept to the end of the process and never destroyed: the toolkit's own objects outlive a static destructor.
QCoreApplication* g_application = nullptr;

void Isolate()
{
    // In memory where the system has a folder for it: a temporary file that a filter saves and reads back is synced
    // to the disk on the way, which took a busy disk some 15 ms for every input.
    static const QString memory = QFileInfo("/dev/shm").isWritable() ? "/dev/shm" : QDir::tempPath();
    static const QTemporaryDir folder(memory + "/melodra-fuzz-XXXXXX");
    QDir().mkdir(folder.filePath("tmp"));
    qputenv("TMPDIR", folder.filePath("tmp").toUtf8());
    qputenv("MELODRA_HOME", folder.filePath("home").toUtf8());
    QDir().mkdir(folder.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", folder.filePath("runtime").toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LC_ALL", "C.UTF-8");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    // The toolkit's warnings about what a damaged input names would drown the fuzzer's own report.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    // Message boxes would wait for a user.
    SetSubtitleMessages({[](const QString&) {}, [](const QString&, const QString&) { return false; }});
}

} // namespace

void StartApplication(ApplicationKind kind)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    if (g_application)
        return;
    Isolate();
    LimitPictureMemory();
    if (kind == ApplicationKind::Gui)
        g_application = new QGuiApplication(argc, argv);
    else
        g_application = new QCoreApplication(argc, argv);
}

void ServeInMemory(const QString& path, ByteSpan bytes)
{
    SetMemoryFileFinder([path, file = MakeFileFromBytes(ToBytes(bytes))](const QString& name) {
        return name == path ? file : nullptr;
    });
}

QString InputPath(const QString& extension)
{
    return "/melodra-fuzz/input" + extension;
}
