#pragma once

#include "subtitles/text/SimpleTextSubtitle.h"
#include "subtitles/vobsub/VobSubFile.h"

/// The subpictures of the file's current language as entries of a working copy for resynchronising: each entry's
/// text is "vob id,cell id,forced,index" and its times are the subpicture's. Shows every subpicture from then on:
/// forced-only is turned off.
std::vector<STSEntry> VobSubResyncEntries(CVobSubFile& file);

/// Gives the subpictures named by the entries the entries' times; every other subpicture of the current language
/// is left out. Takes the subtitle lock that `lock` names.
void ApplyVobSubResync(CVobSubFile& file, const std::vector<STSEntry>& entries, CCritSec& lock);
