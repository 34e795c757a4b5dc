// The splitter's pins and what it tells about the file.

#include "filters/containers/matroska/MatroskaSplitterFilter.h"

#include "filters/containers/matroska/MatroskaOutputPin.h"
#include "filters/containers/matroska/TrackTypes.h"
#include "platform/base/CodePage.h"
#include "util/Languages.h"

#include <QLocale>

using namespace matroska;

namespace {

// Length of an ISO 639-2 code such as "eng". A track language of any other length is not set as a
// pin's LANG property.
constexpr size_t kLanguageCodeSize = 3;

// With no language, the name "Director" and the label "Audio 2", the result is "English, Director
// (Audio 2)". An empty track name drops its comma too.
QString PinName(const TrackEntry& track, const QString& label)
{
    const QString language = track.language.empty() ? "English" : LanguageNameOfIso6392(track.language);
    return language + (track.name.isEmpty() ? "" : ", " + track.name) + " (" + label + ")";
}

// Goes from Qt's two-letter code to the three-letter form that chapter displays use, so that
// ChapterName can compare the two directly. A locale without such a code counts as English.
std::string UsersLanguage()
{
    const QString code = Iso6392OfIso6391(QLocale::languageToCode(QLocale::system().language(), QLocale::ISO639Part1));
    return size_t(code.size()) < kLanguageCodeSize ? "eng" : code.toStdString();
}

// Chapters reach the base filter as a flat list, so the nesting survives only as plus signs in the
// name: "Intro" at level 2 becomes "++ Intro", and at level 0 it stays "Intro".
QString ChapterName(const ChapterAtom& atom, const std::string& language)
{
    QString fallback;
    QString chosen;
    for (const ChapterDisplay& display : atom.displays) {
        if (fallback.isEmpty())
            fallback = display.text;
        // The last display in the wanted language wins. If its text is empty, the first text that
        // is not empty, in whatever language, is used instead.
        if (display.language == language)
            chosen = display.text;
    }
    const QString prefix = atom.level > 0 ? QString(atom.level, u'+') + u' ' : QString();
    return prefix + (chosen.isEmpty() ? fallback : chosen);
}

// The model keeps codec identifiers and URLs as undecoded bytes, unlike names, which it already
// holds as QString. They are decoded here by the system's ANSI code page.
QString FromAnsi(const std::string& text)
{
    return DecodeText(AsBytes(std::string_view(text)), AnsiCodePage());
}

} // namespace

// ITrackInfo is answered here because the base class is asked only for what this lookup does not
// find.
void* CMatroskaSplitterFilter::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<ITrackInfo>(this, iid))
        return found;
    return CBaseSplitterFilter::NonDelegatingQueryInterface(iid);
}

// The file must be open and parsed first, since every later step reads its segment. A failure of
// Init ends the method before any pin is made.
HRESULT CMatroskaSplitterFilter::CreateOutputs(IAsyncReader& reader)
{
    m_file = std::make_unique<CMatroskaFile>(reader);
    RETURN_IF_FAILED(m_file->Init());

    const Info& info = m_file->GetSegment().info;
    AddTracks();
    // A source without random access reports a length of 0, whatever the file says.
    SetDuration(m_file->IsRandomAccess() ? info.Duration() : 0);
    SetProperty("TITL", info.title);
    AddAttachments();
    AddChapters();
    // Tracks of unknown type, with damaged private data or with no media type give no pin. If none
    // is left, opening fails although the file itself was parsed.
    return HasOutputs() ? S_OK : E_FAIL;
}

// The base class goes first because it may fail, and then m_pins and m_file stay as they were.
// After it succeeds, the bare pointers in m_pins are dropped together with the file.
HRESULT CMatroskaSplitterFilter::DeleteOutputs()
{
    RETURN_IF_FAILED(CBaseSplitterFilter::DeleteOutputs());
    m_pins.clear();
    m_file.reset();
    return S_OK;
}

// Labels count usable tracks of each kind. A track that AddTrack then turns down has already used
// its number, so pins may be called "Audio 1" and "Audio 3" with no "Audio 2".
void CMatroskaSplitterFilter::AddTracks()
{
    struct Kind {
        const char* name;
        int count = 0;
    };
    std::map<TrackType, Kind> kinds{
        {TrackType::Video, {"Video"}}, {TrackType::Audio, {"Audio"}}, {TrackType::Subtitle, {"Subtitle"}}};

    // Each track is copied because Expand changes the private data in place. The segment keeps the
    // data as it was read, and the pin gets the expanded form.
    for (TrackEntry track : m_file->GetSegment().tracks) {
        const auto kind = kinds.find(track.type);
        // Empty private data needs no expanding. Data that cannot be expanded rules the track out,
        // since its media types are built from those bytes.
        const bool usable = track.codecPrivate.empty() || track.Expand(track.codecPrivate, EncodingScope::CodecPrivate);
        if (kind != kinds.end() && usable)
            AddTrack(std::move(track), QString::asprintf("%s %d", kind->second.name, ++kind->second.count));
    }
}

void CMatroskaSplitterFilter::AddTrack(TrackEntry track, const QString& label)
{
    std::vector<CMediaType> types = MediaTypesOf(track);
    // Pins are looked up by track number, so when two tracks share a number the first one with a
    // media type keeps it.
    if (types.empty() || GetOutputPin(track.number))
        return;
    auto pin = std::make_unique<CMatroskaSplitterOutputPin>(*this, PinName(track, label), std::move(types), track);
    if (!track.name.isEmpty())
        pin->SetProperty("NAME", track.name);
    if (track.language.size() == kLanguageCodeSize)
        pin->SetProperty("LANG", QString::fromLatin1(track.language.c_str()));
    // The pointer has to be stored before the pin is moved away. Its place in m_pins becomes the
    // track's index in ITrackInfo.
    m_pins.push_back(pin.get());
    AddOutputPin(track.number, std::move(pin));
}

// Fonts are installed only when the file has a subtitle track, even one that got no pin. Every
// attachment, fonts included, is also published as a resource.
void CMatroskaSplitterFilter::AddAttachments()
{
    matroska::Segment& segment = m_file->GetSegment();
    const bool needsFonts = std::ranges::count(segment.tracks, TrackType::Subtitle, &TrackEntry::type) > 0;
    // The attachments are moved out of the segment, so their data is freed after the loop rather
    // than held in m_file for as long as the file is open.
    for (const AttachedFile& file : std::exchange(segment.attachments, {})) {
        if (needsFonts && file.mimeType == "application/x-truetype-font")
            Fonts().InstallFont(file.data);
        AddResource(file.name, file.description, QString::fromLatin1(file.mimeType.c_str()), file.data);
    }
}

void CMatroskaSplitterFilter::AddChapters()
{
    const auto& editions = m_file->GetSegment().editions;
    if (editions.empty())
        return;
    const std::string language = UsersLanguage();
    // Only the first edition is shown. Starts are shifted by the file's time offset, as
    // ListKeyFrames does with cues, so both share one time scale.
    for (const ChapterAtom& atom : editions.front())
        AddChapter(SubtractTimes(atom.start, m_file->TimeOffset()), ChapterName(atom, language));
}

// Gives one time for each cue point, in the order in which the cues are stored. Without an open
// file it fails with E_UNEXPECTED.
Result<std::vector<REFERENCE_TIME>> CMatroskaSplitterFilter::ListKeyFrames()
{
    if (!m_file)
        return Failure{E_UNEXPECTED};
    const matroska::Segment& segment = m_file->GetSegment();
    std::vector<REFERENCE_TIME> times;
    // Held for the whole loop, because a cue added by the demux thread meanwhile could move the
    // vector's elements.
    std::lock_guard lock(m_cuesMutex);
    for (const CuePoint& cue : segment.cues)
        times.push_back(SubtractTimes(segment.info.ToTime(cue.timecode), m_file->TimeOffset()));
    return times;
}

// The blank entry is static so that a reference to it stays valid after the return. The string
// getters then yield empty text for a bad index without a check of their own.
const TrackEntry& CMatroskaSplitterFilter::TrackAt(size_t index) const
{
    static const TrackEntry none;
    return index < m_pins.size() ? m_pins[index]->Track() : none;
}

std::optional<TrackBasicsRecord> CMatroskaSplitterFilter::TrackBasics(size_t index) const
{
    if (index >= TrackCount())
        return std::nullopt;
    const TrackEntry& track = TrackAt(index);
    // The record's language starts as four zero bytes and at most three are copied over it, so it
    // always ends in a zero: "en" is stored as "en" and two zeros.
    TrackBasicsRecord record{.type = uint8_t(track.type),
                             .isDefault = track.isDefault,
                             .mayLace = track.mayLace,
                             .minCache = track.minCache,
                             .maxCache = track.maxCache};
    (track.language.empty() ? "eng" : track.language).copy(record.language, kLanguageCodeSize);
    return record;
}

// Subtitle tracks and indexes past the last both end in the empty alternative, as the type of
// TrackAt's blank entry is neither video nor audio.
ITrackInfo::Extras CMatroskaSplitterFilter::TrackExtras(size_t index) const
{
    const TrackEntry& track = TrackAt(index);
    if (const Video& video = track.video; track.type == TrackType::Video) {
        return VideoTrackRecord{.interlaced = video.interlaced,
                                .pixelWidth = video.pixelWidth,
                                .pixelHeight = video.pixelHeight,
                                .displayWidth = video.displayWidth,
                                .displayHeight = video.displayHeight,
                                .displayUnit = video.displayUnit,
                                .aspectRatioType = video.aspectRatioType};
    }
    if (const Audio& audio = track.audio; track.type == TrackType::Audio) {
        return AudioTrackRecord{.samplingFrequency = float(audio.samplingFrequency),
                                .outputSamplingFrequency = float(audio.outputSamplingFrequency),
                                .channels = audio.channels,
                                .bitDepth = audio.bitDepth};
    }
    return {};
}

QString CMatroskaSplitterFilter::TrackCodecId(size_t index) const
{
    return FromAnsi(TrackAt(index).codecId);
}

QString CMatroskaSplitterFilter::TrackCodecInfoUrl(size_t index) const
{
    return FromAnsi(TrackAt(index).codecInfoUrl);
}

QString CMatroskaSplitterFilter::TrackCodecDownloadUrl(size_t index) const
{
    return FromAnsi(TrackAt(index).codecDownloadUrl);
}
