#pragma once

// The program's command line: how its words are read into the settings record, the usage text, and the name of the
// virtual capture device that a start can give.

#include "platform/ui/UiString.h"

#include <QStringList>

#include <cstdint>

struct AppSettings;

/// The virtual capture device's friendly name, "QuelvoORV Capture" until a start or the key store names another. Its
/// text up to the first blank names the camera driver's files. Read and set on the UI thread.
QString VirtualCameraName();
void SetVirtualCameraName(const QString& name);
/// The longest name, in UTF-16 units, that the device may have.
inline constexpr int kMaxVirtualCameraName = 259;
/// A name as a start or the key store gives it: blanks become '_' and quotes go. Empty when the result could not name
/// the device's files: too long, or holding a path separator.
QString CleanVirtualCameraName(const QString& name);

/// The process's arguments, program name excluded, made ready for `ParseCommandLine`: each is trimmed of blanks and
/// quotes, and a relative name of an existing file or folder becomes its absolute path. Known switches and URLs stay.
QStringList PreProcessCommandLine(const QStringList& arguments);

/// Whether `word` is a known switch, such as "/play" or "-PLAY". A Linux path such as "/home/a/song.mp3" is not.
bool IsCommandLineSwitch(const QString& word);

/// Milliseconds of a text such as "1:30", "01:30:15.5" or "45": seconds, minutes and hours from the right, each field
/// by its value. 0 for text that is not such a time.
int64_t ParseTimeText(const QString& text);

/// The usage message, the same in every language.
inline constexpr UiString kUsageText{"Usage: Melodra \"pathname\" [switches]\n"
                                     "\n"
                                     "\"pathname\"\tThe main file or directory to be loaded. (wildcards\n"
                                     "\t\tallowed)\n"
                                     "/dub \"dubname\"\tLoad an additional audio file.\n"
                                     "/dubdelay \"file\"\tLoad an additional audio file shifted with XXms (if\n"
                                     "\t\tfile contains \"...DELAY XXms...\")\n"
                                     "/d3dfs\t\tstart rendering in D3D fullscreen mode.\n"
                                     "/sub \"subname\"\tLoad an additional subtitle file.\n"
                                     "/filter \"filtername\"\tLoad DirectShow filters from a dynamic link\n"
                                     "\t\tlibrary. (wildcards allowed)\n"
                                     "/dvd\t\tRun in dvd mode, \"pathname\" means the dvd\n"
                                     "\t\tfolder (optional).\n"
                                     "/dvdpos T#C\tStart playback at title T, chapter C\n"
                                     "/dvdpos T#hh:mm\tStart playback at title T, position hh:mm:ss\n"
                                     "/cd\t\tLoad all the tracks of an audio cd or (s)vcd,\n"
                                     "\t\t\"pathname\" means the drive path (optional).\n"
                                     "/open\t\tOpen the file, don't automatically start playing.\n"
                                     "/play\t\tStart playing the file as soon the player is\n"
                                     "\t\tlaunched.\n"
                                     "/close\t\tClose the player after playback (only works when\n"
                                     "\t\tused with /play).\n"
                                     "/shutdown\tShutdown the operating system after playback\n"
                                     "/fullscreen\tStart in full-screen mode.\n"
                                     "/minimized\tStart in minimized mode.\n"
                                     "/new\t\tUse a new instance of the player.\n"
                                     "/add\t\tAdd \"pathname\" to playlist, can be combined\n"
                                     "\t\twith /open and /play.\n"
                                     "/regvid\t\tCreate file associations for video files\n"
                                     "/regaud\t\tCreate file associations for audio files\n"
                                     "/unregall\t\tRemove all file associations\n"
                                     "/start ms\t\tStart playing at \"ms\" (= milliseconds)\n"
                                     "/startpos hh:mm:ss\tStart playing at position hh:mm:ss\n"
                                     "/fixedsize w,h\tSet fixed window size.\n"
                                     "/monitor N\tStart on monitor N, where N starts from 1.\n"
                                     "/help /h /?\tShow help about command line switches\n"};
