#pragma once

#include "filters/splitters/realmedia/RMFile.h"
#include "platform/graph/MediaType.h"

#include <map>

// What the streams of a RealMedia file become for the filters downstream.

namespace rm {

inline constexpr GUID MEDIASUBTYPE_RealMedia = "57428EC6-C2B2-44A2-AA9C-28F0B6A5C48E"_guid;

/// The wave format tags of the RealAudio codecs.
constexpr std::pair<std::string_view, uint16_t> kAudioCodecTags[] = {
    {"14_4", 0x2002}, {"28_8", 0x2003}, {"ATRC", 0x0270}, {"COOK", 0x2004},
    {"DNET", 0x2005}, {"RAAC", 0x2006}, {"RACP", 0x2007}, {"SIPR", 0x0130},
};

/// No picture side of a stream may be larger.
constexpr uint32_t kLargestSide = 8192;

/// The types of a video or audio stream in the order offered; none for a stream that no decoder could take.
std::vector<CMediaType> StreamTypes(const MediaProperties& stream);
/// Whether the packets of an AAC stream hold one frame each, without a table of frame sizes: so they do where the
/// stream does not interleave ("Int0"), as ffmpeg writes it.
bool HasOneAacFramePerPacket(const MediaProperties& stream);
CMediaType TextType();

/// The chapters that a "logical-fileinfo" stream lists, by start time.
std::vector<std::pair<REFERENCE_TIME, QString>> FileInfoChapters(ByteSpan data);
/// Its keys and values, each entry checked against the data.
std::map<std::string, std::string> FileInfoEntries(ByteSpan data);

/// The text packet of an embedded text stream.
Bytes LegacySubtitlePacket(const QString& name, std::string_view data);

} // namespace rm
