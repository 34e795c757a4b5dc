#include "apps/orvid/OrvidApp.h"
#include "platform/audio/PortAudioSession.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>

namespace {

/// Blocks from this size on are mapped of their own and go back to the system when freed.
constexpr int kMappedBlockBytes = 256 * 1024;

} // namespace

int main(int argc, char** argv)
{
    // Pictures come and go by the megabyte, on threads that come and go with each film and song. By default the C
    // library raises its mapping threshold to the largest block freed, and then keeps such blocks in the arena of
    // whichever thread freed them: with each film opened and closed the resident memory climbed by megabytes and never
    // came down. A fixed threshold keeps large blocks out of the arenas.
    mallopt(M_MMAP_THRESHOLD, kMappedBlockBytes);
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
