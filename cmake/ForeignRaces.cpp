// Part of every program under ThreadSanitizer. These libraries are not instrumented and order their own memory with
// atomic operations, which the sanitizer therefore cannot see.

extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libavcodec.so\n"
           "called_from_lib:libavutil.so\n"
           "race:libpulsecommon\n";
}
