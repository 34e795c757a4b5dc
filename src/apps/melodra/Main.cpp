#include "apps/orvid/OrvidApp.h"
#include "apps/orvid/app/AppCore.h"
#include "platform/audio/PortAudioSession.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>

namespace {

/// Blocks from this size on are mapped of their own and go back to the system when freed.
constexpr int kMappedBlockBytes = 256 * 1024;

/// A start that ends before it shows a window, such as one for the usage text, needs no display, but the window system
/// ends the process at once when it finds none: on a console with no display, such a start runs on the window system
/// that draws into memory. The window system's own options that name a display or itself are left to it.
void LetAWindowlessStartGoWithoutADisplay(int argc, char** argv)
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (qEnvironmentVariableIsSet(name))
            return;
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == "-display" || argument == "-platform")
            return;
        arguments.append(argument);
    }
    if (EndsBeforeAWindow(arguments))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace

int main(int argc, char** argv)
{
    // Pictures come and go by the megabyte, on threads that come and go with each film and song. By default the C
    // library raises its mapping threshold to the largest block freed, and then keeps such blocks in the arena of
    // whichever thread freed them: with each film opened and closed the resident memory climbed by megabytes and never
    // came down. A fixed threshold keeps large blocks out of the arenas.
    mallopt(M_MMAP_THRESHOLD, kMappedBlockBytes);
    LetAWindowlessStartGoWithoutADisplay(argc, argv);
    int code = 0;
    {
        COrvidApp app(argc, argv);
        code = app.Run();
    }
    // Recordings and settings are finished as the window closes. A call of the sound libraries that a stuck sound
    // server still holds must not see the libraries' finalizers unload what it runs: the program then ends without
    // them. Nothing that the static destructors would do is needed by the user.
    if (!AwaitBesideThreads(kLongestWaitAtExit)) {
        std::fflush(nullptr);
        _exit(code);
    }
    return code;
}
