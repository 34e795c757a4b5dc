/*
 * Receives subtitle samples from an upstream pin and feeds them to a subtitle provider that suits
 * the media type: HDMV pictures, VobSub pictures or text. `CompleteConnect` builds the provider
 * and announces it, `Receive` adds what each sample holds at its media time, `NewSegment` empties
 * it, and `BreakConnect` withdraws it. The provider pointers have a mutex of their own, while
 * changes to a text provider's script are made under the subtitle lock shared with the filter.
 */
#include "subtitles/SubtitleInputPin.h"

#include "platform/base/ByteReader.h"
#include "platform/base/CodePage.h"
#include "subtitles/hdmv/RenderedHdmvSubtitle.h"
#include "subtitles/render/RenderedTextSubtitle.h"
#include "subtitles/ssf/SubtitleFile.h"
#include "subtitles/text/readers/SsfText.h"
#include "subtitles/vobsub/VobSubStream.h"
#include "util/Languages.h"
#include "util/TextScanner.h"

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
/// Begins a packet that holds a whole subtitle file.
constexpr std::string_view kLegacyPacketMagic("BRN2\0", 5);
enum LegacyRecord : uint16_t { kLegacyName = 2, kLegacyText = 4 };

bool IsSubStation(const CMediaType& type)
{
    return type.majortype == MEDIATYPE_Subtitle &&
           (type.subtype == MEDIASUBTYPE_SSA || type.subtype == MEDIASUBTYPE_ASS || type.subtype == MEDIASUBTYPE_ASS2);
}

bool IsSsf(const CMediaType& type)
{
    return type.Pair() == MediaTypePair{MEDIATYPE_Subtitle, MEDIASUBTYPE_SSF};
}

// Text without a NUL is taken whole.
ByteSpan UpToNul(ByteSpan text)
{
    return {text.begin(), std::ranges::find(text, 0)};
}

bool IsVobSub(const CMediaType& type)
{
    return type.Pair() == MediaTypePair{MEDIATYPE_Subtitle, MEDIASUBTYPE_VOBSUB};
}

bool IsHdmv(const CMediaType& type)
{
    return type.Pair() == MediaTypePair{MEDIATYPE_Subtitle, MEDIASUBTYPE_HDMV_SUBTITLE};
}

/// The text header of a VobSub stream, the settings of an index file, after the subtitle information.
ByteSpan VobSubHeader(const CMediaType& type)
{
    const SUBTITLEINFO* info = type.Format<SUBTITLEINFO>();
    // The offset comes from the stream, so it must lie past the structure and inside the format
    // block before it is used; otherwise there is no header.
    if (!info || info->dwOffset < sizeof(SUBTITLEINFO) || info->dwOffset >= type.format.size())
        return {};
    return UpToNul(ByteSpan(type.format).subspan(info->dwOffset));
}

QString ReadUtf16(ByteSpan bytes)
{
    QString text;
    ByteReader in(bytes);
    // A zero unit ends the name early. For a name that fills its field, the loop counts on the
    // reader giving 0 once the bytes run out.
    while (const char16_t unit = in.U16LE())
        text += unit;
    return text;
}

/// Reads the script information and styles, which are UTF-8.
void OpenHeader(CRenderedTextSubtitle& subtitle, const CMediaType& type)
{
    const SUBTITLEINFO* info = type.Format<SUBTITLEINFO>();
    if (!info || info->dwOffset < sizeof(SUBTITLEINFO) || info->dwOffset >= type.format.size())
        return;
    const ByteSpan header = UpToNul(ByteSpan(type.format).subspan(info->dwOffset));
    // The mark goes in front unless the header already has one, so that the bytes themselves tell
    // they are UTF-8 whatever character set is passed along.
    Bytes marked = AsText(header).starts_with(kUtf8Mark) ? Bytes() : ToBytes(AsBytes(kUtf8Mark));
    Append(marked, header);
    subtitle.OpenFromMemory(marked, kDefaultCharSet, {});
}

/// Gives a subtitle what a file that could not be read, or no file at all, has left it without.
void CompleteScript(CRenderedTextSubtitle& subtitle)
{
    // Runs after any header or file has been read, so that the script's own default style and
    // screen size win over these.
    if (!subtitle.GetDefaultStyle())
        subtitle.CreateDefaultStyle(kDefaultCharSet);
    if (subtitle.screenSize.isNull())
        subtitle.screenSize = kUsualPlayResolution;
}

/// Names it "language, track" as far as the type tells these, and else after the pin that it comes from.
void NameStream(CRenderedTextSubtitle& subtitle, const CMediaType& type, const QString& pinName)
{
    QStringList names;
    if (const SUBTITLEINFO* info = type.Format<SUBTITLEINFO>()) {
        const QString code = QString::fromLatin1(ToByteArray(UpToNul(BytesOf(info->IsoLang))));
        subtitle.languageId = LcidOfIso6392(code);
        names = {code.isEmpty() ? code : LanguageNameOfIso6392(code), ReadUtf16(BytesOf(info->TrackName))};
        // Qt holds a null and an empty string to be equal, so this drops both kinds. A type with
        // just the track name "Signs" gives "Signs", without a stray comma, and one with neither
        // gives the pin's name.
        names.removeAll(QString());
    }
    subtitle.name = names.isEmpty() ? pinName : names.join(u", ");
}

// Each record is a 16-bit kind, a 32-bit length and that many bytes, all little-endian. A name
// applies to the text records after it, so it has to come first. Records of other kinds are
// stepped over, and a text cut short by the packet's end is not opened.
void OpenLegacyPacket(CRenderedTextSubtitle& subtitle, ByteSpan records)
{
    QString name = subtitle.name;
    for (ByteReader in(records); !in.AtEnd();) {
        const uint16_t kind = in.U16LE();
        const ByteSpan contents = in.Take(in.U32LE());
        if (kind == kLegacyName)
            name = ReadUtf16(contents);
        else if (kind == kLegacyText && !in.Overrun())
            subtitle.OpenFromMemory(contents, kDefaultCharSet, name);
    }
    CompleteScript(subtitle);
}

/// An event without its times: read order, layer, style, actor, margins, effect and text.
std::optional<STSEntry> ParseEvent(const QString& line, bool hasBottomMargin)
{
    const int fieldsBeforeText = hasBottomMargin ? 9 : 8;
    const QList<QStringView> fields = QStringView(line).split(u',');
    // There must be at least one field more than those before the text; a line with fewer is no
    // event. The text itself may be empty.
    if (fields.size() <= fieldsBeforeText)
        return std::nullopt;
    const auto number = [&](int index) { return TextScanner(fields[index]).Int().value_or(0); };
    const auto word = [&](int index) { return fields[index].trimmed().toString(); };
    // The text is everything after the fixed fields, with its own commas: "0,0,Default,,0,0,0,,Hi,
    // you" has eight fields before the text and gives "Hi, you". A number that cannot be read
    // counts as 0. Without a bottom margin, field 6 serves as both the second and the fourth
    // margin.
    return STSEntry{.text = line.section(u',', fieldsBeforeText),
                    .style = word(2),
                    .actor = word(3),
                    .effect = word(fieldsBeforeText - 1),
                    .margins = {number(4), number(6), number(5), number(hasBottomMargin ? 7 : 6)},
                    .layer = number(1),
                    .readOrder = number(0)};
}

/// The text of the packet's subtitle, in the default style; empty for a packet that cannot be read.
std::optional<STSEntry> ParseSsfSubtitle(ByteSpan packet)
{
    ssf::SubtitleFile document;
    ssf::MemoryInputStream in(packet, false);
    // A malformed packet costs its own subtitle alone: the parser's exception stops here and does
    // not reach the streaming thread.
    try {
        document.Parse(in);
    } catch (const ssf::Exception&) {
        return std::nullopt;
    }
    // The first definition that yields text is the one used; later ones in the packet are not
    // looked at.
    for (const auto& definition : document.GetRootRef().nodes)
        if (const std::optional<QString> text = SsfSubtitleText(*definition))
            return STSEntry{.text = *text};
    return std::nullopt;
}

std::optional<STSEntry> ParseSample(const CMediaType& type, ByteSpan data)
{
    const ByteSpan text = UpToNul(data);
    // SSF and SubStation samples share the major type tested further down, so their own tests come
    // first; otherwise their markup would show as plain text.
    if (IsSsf(type))
        return ParseSsfSubtitle(text);
    if (IsSubStation(type))
        return ParseEvent(DecodeText(text, CodePage::Utf8), type.subtype == MEDIASUBTYPE_ASS2);
    if (type.majortype == MEDIATYPE_Subtitle)
        return STSEntry{.text = DecodeText(text, CodePage::Utf8)};
    // Text of no stated encoding that is not clearly in another code page stays bytes, for the style's code page.
    if (const CodePage page = UnmarkedCodePage(text); page != AnsiCodePage())
        return STSEntry{.text = DecodeText(text, page)};
    // Latin-1 turns each byte into the character of the same number, so no byte is lost and the
    // text can be decoded later.
    return STSEntry{.text = QString::fromLatin1(ToByteArray(text)), .unicode = false};
}

/// The media time of a sample time.
REFERENCE_TIME MediaTime(REFERENCE_TIME time, const Segment& segment)
{
    // The limits lie just inside the 64-bit range, because converting a larger double to an
    // integer is undefined.
    return REFERENCE_TIME(std::clamp<double>(double(segment.start) + double(time) * segment.rate, -9e18, 9e18));
}

/// The media time of a sample time, in the milliseconds of an entry.
int EntryMilliseconds(REFERENCE_TIME time, const Segment& segment)
{
    // Times are in units of 100 ns. With a segment start of 600,000,000 (60 s), a rate of 1.5 and
    // a sample time of 20,000,000 (2 s), the result is 630,000,000 units, or 63,000 ms.
    const double units = double(segment.start) + double(time) * segment.rate;
    return int(std::clamp<double>(std::round(units / kUnitsPerMillisecond), INT_MIN, INT_MAX));
}

} // namespace

CSubtitleInputPin::CSubtitleInputPin(CBaseFilter& filter, CCritSec& subtitleLock)
    : CBaseInputPin(filter, QStringLiteral("Input")), m_subtitleLock(subtitleLock)
{}

CSubtitleInputPin::~CSubtitleInputPin() = default;

// A type added here needs its branch in `CompleteConnect` and `ParseSample` too, since whatever is
// not recognised there is handled as plain text.
HRESULT CSubtitleInputPin::CheckMediaType(const CMediaType& type)
{
    const bool plain =
        type.majortype == MEDIATYPE_Text || type.Pair() == MediaTypePair{MEDIATYPE_Subtitle, MEDIASUBTYPE_UTF8};
    return plain || IsSubStation(type) || IsSsf(type) || IsVobSub(type) || IsHdmv(type) ? S_OK
                                                                                        : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CSubtitleInputPin::CompleteConnect(IPin& peer)
{
    RETURN_IF_FAILED(CBaseInputPin::CompleteConnect(peer));
    // A throwaway subtitle, used just to work out the name that the picture providers are given
    // when they are made.
    CRenderedTextSubtitle named(nullptr);
    NameStream(named, CurrentMediaType(), peer.Name());
    Providers providers;
    if (IsHdmv(CurrentMediaType())) {
        providers.hdmv = MakeCom<CRenderedHdmvSubtitle>(&m_subtitleLock, named.name);
    } else if (IsVobSub(CurrentMediaType())) {
        providers.vobSub = MakeCom<CVobSubStream>(&m_subtitleLock);
        providers.vobSub->Open(named.name, VobSubHeader(CurrentMediaType()));
    } else {
        providers.text = MakeCom<CRenderedTextSubtitle>(&m_subtitleLock);
        if (IsSubStation(CurrentMediaType()))
            OpenHeader(*providers.text, CurrentMediaType());
        CompleteScript(*providers.text);
        NameStream(*providers.text, CurrentMediaType(), peer.Name());
    }
    // Taken before the move, which leaves `providers` empty. The pin holds its provider before the
    // filter hears of the stream, so a call to `GetSubStream` from there already finds it.
    const ComPtr<ISubStream> stream = providers.First();
    SetProviders(std::move(providers));
    AddSubStream(*stream);
    return S_OK;
}

void CSubtitleInputPin::BreakConnect()
{
    // The swap hands back the former provider and leaves none, so a second call finds nothing to
    // remove.
    if (const ComPtr<ISubStream> former = SetProviders({}).First())
        RemoveSubStream(*former);
    CBaseInputPin::BreakConnect();
}

HRESULT CSubtitleInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    const Providers providers = CurrentProviders();
    if (providers.vobSub)
        providers.vobSub->RemoveAll();
    if (providers.hdmv)
        providers.hdmv->RemoveAll();
    if (providers.text) {
        // The entries and the segments built from them change under one hold of the lock, so that
        // whoever takes it finds the two in step.
        const CAutoLock lock(m_subtitleLock);
        providers.text->entries.clear();
        providers.text->CreateSegments();
    }
    return CBaseInputPin::NewSegment(start, stop, rate);
}

HRESULT CSubtitleInputPin::Receive(IMediaSample& sample)
{
    // Any result but S_OK ends the work, success codes such as S_FALSE included.
    if (const HRESULT result = CBaseInputPin::Receive(sample); result != S_OK)
        return result;
    // This copy holds its own references, so the provider stays alive to the end of the call even
    // if `BreakConnect` swaps it out meanwhile.
    const Providers providers = CurrentProviders();
    if (const ComPtr<CRenderedHdmvSubtitle>& hdmv = providers.hdmv) {
        const SampleProperties& times = sample.Properties();
        // A picture packet without a start time cannot be placed and is dropped; S_OK keeps the
        // stream running.
        if (!times.start)
            return S_OK;
        const REFERENCE_TIME start = MediaTime(*times.start, CurrentSegment());
        hdmv->Add(start, sample.Data());
        InvalidateSubtitle(start, *hdmv);
        return S_OK;
    }
    if (const ComPtr<CVobSubStream>& vobSub = providers.vobSub) {
        const SampleProperties& times = sample.Properties();
        if (!times.start)
            return S_OK;
        const REFERENCE_TIME start = MediaTime(*times.start, CurrentSegment());
        // A missing stop time is passed on as a stop equal to the start.
        const REFERENCE_TIME stop = times.stop ? MediaTime(*times.stop, CurrentSegment()) : start;
        vobSub->Add(start, stop, sample.Data());
        InvalidateSubtitle(start, *vobSub);
        return S_OK;
    }
    const ComPtr<CRenderedTextSubtitle>& provider = providers.text;
    if (!provider)
        return VFW_E_NOT_CONNECTED;

    const ByteSpan data = sample.Data();
    // Such a packet brings a whole script with its own times, so the sample's times are not looked
    // at and everything drawn so far is invalidated, not just what follows some moment.
    if (CurrentMediaType().majortype == MEDIATYPE_Text && AsText(data).starts_with(kLegacyPacketMagic)) {
        std::unique_lock lock(m_subtitleLock);
        OpenLegacyPacket(*provider, data.subspan(kLegacyPacketMagic.size()));
        lock.unlock();
        InvalidateSubtitle(kInvalidateAll, *provider);
        return S_OK;
    }

    const SampleProperties& times = sample.Properties();
    std::optional<STSEntry> entry = ParseSample(CurrentMediaType(), data);
    // Unlike pictures, a text entry needs both times, as nothing later in the stream would end it.
    if (!entry || !times.start || !times.stop)
        return S_OK;
    entry->start = EntryMilliseconds(*times.start, CurrentSegment());
    entry->end = EntryMilliseconds(*times.stop, CurrentSegment());
    std::unique_lock lock(m_subtitleLock);
    provider->Add(*entry);
    // Released before the filter is told, so that the notification does not run with the subtitle
    // lock held.
    lock.unlock();
    // The entry's start is in milliseconds by now and goes back to reference time units here.
    InvalidateSubtitle(entry->start * kUnitsPerMillisecond, *provider);
    return S_OK;
}

ComPtr<ISubStream> CSubtitleInputPin::GetSubStream() const
{
    return CurrentProviders().First();
}

// `CompleteConnect` fills one member at most, so the order decides nothing there. With none set,
// the result is the null text pointer.
ComPtr<ISubStream> CSubtitleInputPin::Providers::First() const
{
    if (vobSub)
        return vobSub;
    if (hdmv)
        return hdmv;
    return text;
}

CSubtitleInputPin::Providers CSubtitleInputPin::CurrentProviders() const
{
    const std::lock_guard lock(m_providerMutex);
    return m_providers;
}

// Returns the providers that were in place, so that the caller can withdraw them and their last
// references are let go after the mutex is free.
CSubtitleInputPin::Providers CSubtitleInputPin::SetProviders(Providers providers)
{
    const std::lock_guard lock(m_providerMutex);
    return std::exchange(m_providers, std::move(providers));
}
