/*
 * Turns parsed EBML elements into the plain structures of a Segment. Segment::Add chooses by the
 * element's identifier, and for lists AppendEach runs one parser on each matching child and
 * appends the result. Sections that occur more than once therefore add up, except for Info, where
 * the last one replaces the others. Fields missing from the file take the default given to the
 * accessor, and most times and positions pass through Signed, which caps them at kMaxTime.
 */
#include "filters/containers/matroska/Model.h"

namespace matroska {
namespace {

// Matroska gives durations and chapter starts in nanoseconds, while REFERENCE_TIME counts units of
// 100 ns.
constexpr int64_t kNanosecondsPerUnit = 100;
// Limits the recursion of AppendAtoms, whose depth the file would otherwise decide, and with it
// the use of the stack.
constexpr int kDeepestChapter = 64;

// Without a scale in the file, the structure's own default of 1,000,000 ns applies, so a timecode
// unit is one millisecond.
Info ParseInfo(const Element& info)
{
    return {
        .timecodeScale = info.UInt(Id::TimecodeScale, Info().timecodeScale),
        .duration = info.Float(Id::Duration),
        .title = info.Text(Id::Title),
    };
}

Video ParseVideo(const Element& video)
{
    return {
        .interlaced = video.UInt(Id::FlagInterlaced) != 0,
        .pixelWidth = uint32_t(video.UInt(Id::PixelWidth)),
        .pixelHeight = uint32_t(video.UInt(Id::PixelHeight)),
        .displayWidth = uint32_t(video.UInt(Id::DisplayWidth)),
        .displayHeight = uint32_t(video.UInt(Id::DisplayHeight)),
        .displayUnit = uint8_t(video.UInt(Id::DisplayUnit)),
        .aspectRatioType = uint8_t(video.UInt(Id::AspectRatioType)),
        .frameRate = video.Float(Id::FrameRate),
    };
}

Audio ParseAudio(const Element& audio)
{
    constexpr double kDefaultFrequency = 8000;
    // A missing sampling rate becomes 8000 Hz and a missing channel count becomes 1, the format's
    // defaults. A missing output rate stays 0, so readers can tell that it was not given.
    return {
        .samplingFrequency = audio.Float(Id::SamplingFrequency, kDefaultFrequency),
        .outputSamplingFrequency = audio.Float(Id::OutputSamplingFrequency),
        .channels = uint32_t(audio.UInt(Id::Channels, 1)),
        .bitDepth = uint32_t(audio.UInt(Id::BitDepth)),
    };
}

std::vector<ContentEncoding> ParseEncodings(const Element& list)
{
    std::vector<ContentEncoding> encodings;
    for (const Element& encoding : list.Children(Id::ContentEncoding)) {
        const Element compression = encoding.Child(Id::ContentCompression);
        // An encoding without a scope covers the frames only. Type and algorithm are cast
        // unchecked, so they may hold values that their enums do not name.
        encodings.push_back({
            .order = encoding.UInt(Id::ContentEncodingOrder),
            .scopes = encoding.UInt(Id::ContentEncodingScope, uint64_t(EncodingScope::Frames)),
            .type = ContentEncoding::Type(encoding.UInt(Id::ContentEncodingType)),
            .algorithm = ContentEncoding::Algorithm(compression.UInt(Id::ContentCompAlgo)),
            .settings = compression.Binary(Id::ContentCompSettings),
        });
    }
    // Encodings are applied in rising order and must be undone in falling order: with orders 0 and
    // 1, the one with order 1 comes first. The stable sort keeps equal orders as the file has
    // them.
    std::ranges::stable_sort(encodings, std::greater(), &ContentEncoding::order);
    return encodings;
}

TrackEntry ParseTrack(const Element& track)
{
    // Some old writers gave the duration the identifier of the frame rate.
    const uint64_t duration = track.UInt(Id::DefaultDuration, track.UInt(Id::FrameRate));
    // Both flags count as set when the file leaves them out. The default duration goes from
    // nanoseconds to time units: 41,708,333 becomes 417,083.
    return {
        .number = uint32_t(track.UInt(Id::TrackNumber)),
        .type = TrackType(track.UInt(Id::TrackType)),
        .isDefault = track.UInt(Id::FlagDefault, 1) != 0,
        .mayLace = track.UInt(Id::FlagLacing, 1) != 0,
        .minCache = uint32_t(track.UInt(Id::MinCache)),
        .maxCache = uint32_t(track.UInt(Id::MaxCache)),
        .defaultDuration = Signed(duration) / kNanosecondsPerUnit,
        .name = track.Text(Id::Name),
        .language = track.String(Id::Language),
        .codecId = track.String(Id::CodecId),
        .codecPrivate = track.Binary(Id::CodecPrivate),
        .codecName = track.Text(Id::CodecName),
        .codecInfoUrl = track.String(Id::CodecInfoUrl),
        .codecDownloadUrl = track.String(Id::CodecDownloadUrl),
        .video = ParseVideo(track.Child(Id::Video)),
        .audio = ParseAudio(track.Child(Id::Audio)),
        .encodings = ParseEncodings(track.Child(Id::ContentEncodings)),
    };
}

SeekEntry ParseSeek(const Element& seek)
{
    // The identifier is stored in the file as bytes. Read as a number, it compares directly with
    // the values of Id.
    return {Id(uint32_t(seek.UInt(Id::SeekId))), Signed(seek.UInt(Id::SeekPosition))};
}

CuePoint ParseCuePoint(const Element& point)
{
    // The time stays a raw timecode, because the scale lies in Info, which this parser does not
    // see. ListKeyFrames converts it with Info::ToTime.
    CuePoint cue{Signed(point.UInt(Id::CueTime))};
    for (const Element& at : point.Children(Id::CueTrackPositions))
        cue.positions.push_back({uint32_t(at.UInt(Id::CueTrack)), Signed(at.UInt(Id::CueClusterPosition))});
    return cue;
}

// Flattens the tree depth first. If A contains B, B contains C, and D follows A, the list is A, B,
// C, D with levels 0, 1, 2, 0.
void AppendAtoms(const Element& parent, int level, std::vector<ChapterAtom>& atoms)
{
    for (const Element& element : parent.Children(Id::ChapterAtom)) {
        ChapterAtom atom{Signed(element.UInt(Id::ChapterTimeStart)) / kNanosecondsPerUnit, level};
        for (const Element& display : element.Children(Id::ChapterDisplay))
            atom.displays.push_back({display.Text(Id::ChapString), display.String(Id::ChapLanguage, "eng")});
        // Added before the recursion so that a chapter stands ahead of those inside it. The
        // recursion reads the element, not the atom that was just moved away.
        atoms.push_back(std::move(atom));
        // Atoms at levels 0 to 64 are kept, and anything nested deeper is dropped without an
        // error.
        if (level < kDeepestChapter)
            AppendAtoms(element, level + 1, atoms);
    }
}

std::vector<ChapterAtom> ParseEdition(const Element& edition)
{
    std::vector<ChapterAtom> atoms;
    AppendAtoms(edition, 0, atoms);
    return atoms;
}

AttachedFile ParseAttachedFile(const Element& file)
{
    return {file.Text(Id::FileName), file.Text(Id::FileDescription), file.String(Id::FileMimeType),
            file.Binary(Id::FileData)};
}

template <class Item>
void AppendEach(const Element& parent, Id id, Item (*parse)(const Element&), std::vector<Item>& items)
{
    std::ranges::transform(parent.Children(id), std::back_inserter(items), parse);
}

} // namespace

REFERENCE_TIME Info::ToTime(int64_t timecode) const
{
    // With the default scale, timecode 40 gives 40 * 1,000,000 / 100 = 400,000 units, which is 40
    // ms.
    return MulDiv(timecode, Signed(timecodeScale), kNanosecondsPerUnit);
}

REFERENCE_TIME Info::Duration() const
{
    const double units = duration * double(timecodeScale) / kNanosecondsPerUnit;
    // The range is tested while the value is still a double, as casting one that does not fit is
    // undefined. Zero, negative and too large values and NaN, which fails both comparisons, all
    // give 0. A duration of 5000 at the default scale gives 50,000,000 units, or 5 s.
    return units > 0 && units < double(kMaxTime) ? REFERENCE_TIME(units) : 0;
}

void Segment::Add(const Element& element)
{
    switch (element.GetId()) {
    case Id::Info:
        // Replaces the whole structure, so a field missing from a later Info element goes back to
        // its default.
        info = ParseInfo(element);
        break;
    case Id::SeekHead:
        return AppendEach(element, Id::Seek, ParseSeek, seekEntries);
    case Id::Tracks:
        return AppendEach(element, Id::TrackEntry, ParseTrack, tracks);
    case Id::Cues:
        return AppendEach(element, Id::CuePoint, ParseCuePoint, cues);
    case Id::Chapters:
        return AppendEach(element, Id::EditionEntry, ParseEdition, editions);
    case Id::Attachments:
        return AppendEach(element, Id::AttachedFile, ParseAttachedFile, attachments);
    default:
        break;
    }
}

uint32_t Segment::GetMasterTrack() const
{
    // The type is the outer loop, so a video track wins even when an audio track stands before it
    // in the file.
    for (const TrackType type : {TrackType::Video, TrackType::Audio}) {
        if (const auto found = std::ranges::find(tracks, type, &TrackEntry::type); found != tracks.end())
            return found->number;
    }
    return 1;
}

} // namespace matroska
