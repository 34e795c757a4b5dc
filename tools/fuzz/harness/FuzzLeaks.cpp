// Part of every fuzz target under AddressSanitizer, in place of the programs' own list. The application object lives
// to the end of the process, so what the libraries below it keep to the end is theirs: the message bus's buffer, and
// the font configuration that drawing text loads once. The CD library loses a file name when a cue sheet names a
// file and no track, some 30 bytes for each such sheet opened. The DVD reader loses a table of some 30 bytes when an
// IFO's table is damaged.

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\nleak:libfontconfig.so\nleak:libcdio.so\nleak:libdvdread.so\n";
}
