// Part of every program under AddressSanitizer. What other libraries keep to the end of the process is theirs to
// keep: the message bus's buffer that the toolkit opens for it, and the font configuration that drawn text loads. The
// sound library loses a few bytes of its own when a stream fails to start because the sound server does not answer;
// the stream itself is closed as usual. The SRT library, which the media libraries link for their network protocols
// and which no Melodra call reaches, now and then leaves an object of its own start at the end of a process.

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\nleak:libfontconfig.so\nleak:libportaudio.so\nleak:libsrt-gnutls.so\n";
}
