#pragma once

// A reader takes a file from its current position, appends styles and entries, and says whether the file has its
// format. At a line that it cannot read it gives false, and leaves what it has added and the file's position as
// they are. `charSet` is that of a file that is not Unicode.

#include "subtitles/text/SimpleTextSubtitle.h"

using SubtitleReader = bool(CTextFile& file, CSimpleTextSubtitle& subtitle, int charSet);

SubtitleReader ReadSubRip;
SubtitleReader ReadBracedSubRip;
SubtitleReader ReadSubViewer;
SubtitleReader ReadMicroDvd;
SubtitleReader ReadSami;
SubtitleReader ReadVPlayer;
SubtitleReader ReadSubStationAlpha;
SubtitleReader ReadXssScript;
SubtitleReader ReadUsf;
SubtitleReader ReadMpl2;
SubtitleReader ReadRealText;
SubtitleReader ReadSsf;
