// Part of every program under ThreadSanitizer. These libraries are not instrumented and order their own memory with
// atomic operations, which the sanitizer therefore cannot see: Qt's posted events and its font and path caches among
// them, its network thread, its D-Bus thread, and the message bus library under it.

#include <cstdlib>

extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libavcodec.so\n"
           "called_from_lib:libavutil.so\n"
           "called_from_lib:libglib-2.0.so\n"
           "called_from_lib:libtorrent-rasterbar.so\n"
           "race:libdbus-1.so\n"
           "race:libpulsecommon\n"
           "race:libQt6Core.so\n"
           "race:libQt6DBus.so\n"
           "race:libQt6Gui.so\n"
           "race:libQt6Network.so\n"
           "race:libtorrent-rasterbar.so\n";
}

/// Mesa's software renderer is no better, but it can do without threads of its own. That hides nothing: what it reads
/// and writes of our memory is still checked.
[[gnu::constructor]] static void RasteriseOnTheCallingThread()
{
    setenv("LP_NUM_THREADS", "0", 1);
}
