// Part of every program under ThreadSanitizer. These libraries are not instrumented and order their own memory with
// atomic operations, which the sanitizer therefore cannot see: Qt's posted events and its font and path caches among
// them, its network thread, its D-Bus thread, and the message bus library under it; and the AV1 decoder under
// libavcodec, whose worker threads hand each other frames that way; the task pool under the vision library, which
// frees what its workers last read; and the sound server's client library, which hands what one of its threads
// allocated and filled to our callbacks on another.
//
// The torrent library is passed over by its frames rather than by its calls of the C library, so that those calls, its
// mutexes among them, are seen. Its network thread hands a synchronous call's result to the caller's stack, partly
// through the C++ library, and then lets the caller go under a mutex: unseen, that mutex made the caller's next use of
// its stack look like a race with that thread. A race suppression is matched against every frame of both sides'
// stacks, not the innermost alone, so this passes over more than the library's own races: any race with a side that
// the library called, as our code on its threads (the alert notice, the web seeds' connection plug-in), or that called
// into it. Such code is checked only by what it does on threads that the library did not run.
//
// The dynamic loader orders its opens and closes by a lock of its own that the sanitizer does not see: a library that
// one thread opens at its first call, while another thread's sound library closes a plug-in, looked like a race on the
// loader's own lists.

#include <sanitizer/common_interface_defs.h>

#include <cstdlib>
#include <dlfcn.h>

extern "C" {
#include <libavcodec/version.h>
#include <libavutil/version.h>
}

extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libavcodec.so\n"
           "called_from_lib:libavutil.so\n"
           "called_from_lib:libglib-2.0.so\n"
           "race:libdav1d.so\n"
           "race:libdbus-1.so\n"
           "race:libpulse.so\n"
           "race:libpulsecommon\n"
           "race:libQt6Core.so\n"
           "race:libQt6DBus.so\n"
           "race:libQt6Gui.so\n"
           "race:libQt6Network.so\n"
           "race:libtbb.so\n"
           "race:libtorrent-rasterbar.so\n"
           "race:_dl_close_worker\n";
}

/// A race that the sanitizer has matched to a suppression is kept in a list of addresses, which it searches through for
/// each later race before it looks at the suppressions again. The hand-overs through Qt's posted events meet it with
/// fresh memory each time, so that list only grows: a player showing its spectrum spent seconds of its UI thread in the
/// search. Races are still told once for each pair of stacks.
extern "C" const char* __tsan_default_options()
{
    return "suppress_equal_addresses=0";
}

/// The sanitizer stops the program when a library that a `called_from_lib` line above has matched is unloaded, and the
/// program opens FFmpeg's libraries at its first call into them. Before that, the sound library's look at the ALSA
/// devices opens the AC-3 encoder's plug-in, which brings libavcodec and libavutil, and closes it again: they are
/// opened here for the program's life, as a program linked to them has them.
[[gnu::constructor]] static void KeepThePassedOverCallersLoaded()
{
    dlopen("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), RTLD_LAZY | RTLD_NODELETE);
    dlopen("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), RTLD_LAZY | RTLD_NODELETE);
}

/// Mesa's software renderer is no better, but it can do without threads of its own. That hides nothing: what it reads
/// and writes of our memory is still checked.
[[gnu::constructor]] static void RasteriseOnTheCallingThread()
{
    setenv("LP_NUM_THREADS", "0", 1);
}

/// The sanitizer reads the debugging information of the program and its libraries the first time that it names code,
/// as it does to match each race against the suppressions above. That takes a good part of a second on a busy machine,
/// on whichever thread met the race: often the UI thread, running a notice that another thread posted, in the middle
/// of what a test times. Named here once, before any test runs, the rest is a look-up.
[[gnu::constructor]] static void ReadTheDebuggingInformationFirst()
{
    char name[64];
    __sanitizer_symbolize_pc(reinterpret_cast<void*>(&ReadTheDebuggingInformationFirst), "%f", name, sizeof name);
}
