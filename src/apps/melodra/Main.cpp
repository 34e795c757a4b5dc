#include "apps/orvid/OrvidApp.h"
#include "apps/orvid/app/AppCore.h"
#include "platform/audio/PortAudioSession.h"
#include "util/images/PictureLimits.h"

#include <malloc.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

/// The pure entries of the interfaces' method tables, over twelve thousand of them, bind inside this program. Each
/// would otherwise be looked up through the libraries when the program loads, before its first picture.
extern "C" [[noreturn]] void __cxa_pure_virtual()
{
    std::abort();
}

namespace {

/// Blocks from this size on are mapped of their own and go back to the system when freed.
constexpr int kMappedBlockBytes = 256 * 1024;

/// Without a display the window system ends the process at once, though a start may end before a window: with a
/// one-shot switch, the usage text, or a hand-over to the running player. Such a process draws into memory, and says
/// that it needs a display where it would show one. The window system's own options that name a display or itself
/// are left to it.
bool DrawsIntoMemoryWithoutADisplay(int argc, char** argv)
{
    // An empty variable names nothing, as the window system reads it.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (!qEnvironmentVariableIsEmpty(name))
            return false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        for (const std::string_view option : {"-display", "--display", "-platform", "--platform"})
            if (argument == option)
                return false;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Pictures come and go by the megabyte, on threads that come and go with each film and song. By default the C
    // library raises its mapping threshold to the largest block freed, and then keeps such blocks in the arena of
    // whichever thread freed them: with each film opened and closed the resident memory climbed by megabytes and never
    // came down. A fixed threshold keeps large blocks out of the arenas.
    mallopt(M_MMAP_THRESHOLD, kMappedBlockBytes);
    // Under a file size limit a write past it fails with EFBIG, which the writers report, instead of ending the
    // program.
    std::signal(SIGXFSZ, SIG_IGN);
    LimitPictureMemory();
    const bool withoutDisplay = DrawsIntoMemoryWithoutADisplay(argc, argv);
    int code = 0;
    {
        COrvidApp app(argc, argv);
        if (withoutDisplay)
            MarkWithoutDisplay();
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
