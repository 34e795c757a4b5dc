/*
 * Names the element identifiers that the reader compares against. Each value keeps its length
 * marker, which ReadElementHeader restores, so a decoded identifier can be compared directly. The
 * direct children of a segment that the reader looks for all have 4-byte identifiers, and
 * CMatroskaFile::Resync depends on that: it searches damaged data through a 4-byte window.
 */
#pragma once

#include <cstdint>

namespace matroska {

/// Element identifiers, with their length marker, as the format's description writes them.
enum class Id : uint32_t {
    // The top level
    Ebml = 0x1A45DFA3,
    DocType = 0x4282,
    // A document without this element reads as version 0 and is accepted.
    DocTypeReadVersion = 0x4285,
    Segment = 0x18538067,

    // The children of a segment
    SeekHead = 0x114D9B74,
    Info = 0x1549A966,
    Tracks = 0x1654AE6B,
    Cluster = 0x1F43B675,
    Cues = 0x1C53BB6B,
    Attachments = 0x1941A469,
    Chapters = 0x1043A770,
    // Recognised as a child of the segment, so it ends a cluster without a size, but its content
    // is not loaded.
    Tags = 0x1254C367,

    // Seek heads and segment information
    Seek = 0x4DBB,
    SeekId = 0x53AB,
    // Counted from the start of the segment's data, not of the file.
    SeekPosition = 0x53AC,
    TimecodeScale = 0x2AD7B1,
    Duration = 0x4489,
    Title = 0x7BA9,

    // Tracks
    TrackEntry = 0xAE,
    TrackNumber = 0xD7,
    TrackType = 0x83,
    FlagDefault = 0x88,
    FlagLacing = 0x9C,
    MinCache = 0x6DE7,
    MaxCache = 0x6DF8,
    DefaultDuration = 0x23E383,
    Name = 0x536E,
    Language = 0x22B59C,
    CodecId = 0x86,
    CodecPrivate = 0x63A2,
    CodecName = 0x258688,
    CodecInfoUrl = 0x3B4040,
    CodecDownloadUrl = 0x26B240,
    Video = 0xE0,
    FlagInterlaced = 0x9A,
    PixelWidth = 0xB0,
    PixelHeight = 0xBA,
    DisplayWidth = 0x54B0,
    DisplayHeight = 0x54BA,
    DisplayUnit = 0x54B2,
    AspectRatioType = 0x54B3,
    FrameRate = 0x2383E3,
    Audio = 0xE1,
    SamplingFrequency = 0xB5,
    OutputSamplingFrequency = 0x78B5,
    Channels = 0x9F,
    BitDepth = 0x6264,
    ContentEncodings = 0x6D80,
    ContentEncoding = 0x6240,
    ContentEncodingOrder = 0x5031,
    ContentEncodingScope = 0x5032,
    ContentEncodingType = 0x5033,
    ContentCompression = 0x5034,
    ContentCompAlgo = 0x4254,
    ContentCompSettings = 0x4255,

    // Clusters
    Timecode = 0xE7,
    // Carries its key frame mark in its own flags.
    SimpleBlock = 0xA3,
    // Wraps one Block with what the block itself cannot say, such as its duration and references.
    BlockGroup = 0xA0,
    Block = 0xA1,
    BlockDuration = 0x9B,
    // Its presence alone tells ParseBlock that the group's block is not a key frame; the value is
    // not read.
    ReferenceBlock = 0xFB,
    BlockAdditions = 0x75A1,
    BlockMore = 0xA6,
    BlockAdditional = 0xA5,

    // Cues
    CuePoint = 0xBB,
    CueTime = 0xB3,
    CueTrackPositions = 0xB7,
    CueTrack = 0xF7,
    // Counted from the start of the segment's data, like SeekPosition; DemuxSeek adds that start
    // back.
    CueClusterPosition = 0xF1,

    // Attachments
    AttachedFile = 0x61A7,
    FileDescription = 0x467E,
    FileName = 0x466E,
    FileMimeType = 0x4660,
    FileData = 0x465C,

    // Chapters
    EditionEntry = 0x45B9,
    ChapterAtom = 0xB6,
    ChapterTimeStart = 0x91,
    ChapterDisplay = 0x80,
    ChapString = 0x85,
    ChapLanguage = 0x437C,

    // What only the multiplexer writes
    EbmlVersion = 0x4286,
    EbmlReadVersion = 0x42F7,
    EbmlMaxIdLength = 0x42F2,
    EbmlMaxSizeLength = 0x42F3,
    DocTypeVersion = 0x4287,
    SegmentUid = 0x73A4,
    PrevUid = 0x3CB923,
    NextUid = 0x3EB923,
    SegmentFilename = 0x7384,
    PrevFilename = 0x3C83AB,
    NextFilename = 0x3E83BB,
    DateUtc = 0x4461,
    MuxingApp = 0x4D80,
    WritingApp = 0x5741,
    TrackUid = 0x73C5,
    FlagEnabled = 0xB9,
    CodecSettings = 0x3A9697,
    CodecDecodeAll = 0xAA,
    TrackOverlay = 0x6FAB,
    StereoMode = 0x53B8,
    ColourSpace = 0x2EB524,
    GammaValue = 0x2FB523,
    ChannelPositions = 0x7D7B,
    Position = 0xA7,
    PrevSize = 0xAB,
    ReferencePriority = 0xFA,
    ReferenceVirtual = 0xFD,
    CodecState = 0xA4,
    CueBlockNumber = 0x5378,
    CueCodecState = 0xEA,
    // Padding. The walks step over it by its size, like any element that they have no use for.
    Void = 0xEC,
};

} // namespace matroska
