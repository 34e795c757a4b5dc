// Part of every program under AddressSanitizer. What other libraries keep to the end of the process is theirs to
// keep: the message bus's buffer that the toolkit opens for it, and the font configuration that drawn text loads.

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
}
