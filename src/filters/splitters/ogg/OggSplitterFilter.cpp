/*
 * Opens an Ogg file, makes output pins for the streams it knows, and seeks and delivers their
 * packets. `CreateOutputs` reads the head until the pins have their headers, then takes the
 * duration from the file's tail, and properties and chapters from the comments. For a pass,
 * `DemuxSeek` sets the file position and `DemuxLoop` reads pages from there, finds the pin by
 * serial number and delivers what `SplitPage` returns. Seeking uses the same file position and the
 * same page state of the pins as delivery does.
 */
#include "filters/splitters/ogg/OggSplitterFilter.h"

#include "filters/splitters/ogg/OggStreams.h"

#include <QRegularExpression>

#include <numeric>

namespace {

constexpr size_t kMostStreams = 256;
/// Room for the largest page.
constexpr int64_t kTailSize = 65536;
constexpr int64_t kKeyFrameStride = 640 * 1024;

/// Header packets have an odd first byte, but Theora's have the top bit instead.
bool BeginsWithData(const OggPage& page)
{
    return !page.continuesPacket && !page.opensStream && !page.data.empty() && !(page.data.front() & 1) &&
           !AsText(page.data).substr(1).starts_with("theora");
}

/// "h:m:s.ms", with any one character between the numbers.
std::optional<REFERENCE_TIME> ParseChapterTime(const QString& text)
{
    static const QRegularExpression pattern(R"(^(\d{1,6})\D(\d{1,6})\D(\d{1,6})\D(\d{1,6}))");
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const auto field = [&](int index) { return match.captured(index).toLongLong(); };
    // The last field counts milliseconds however many digits it has: "0:01:30.5" gives 90.005 s.
    // Six digits a field keep the sum well inside 64 bits.
    return ((field(1) * 60 + field(2)) * 60 + field(3)) * kUnitsPerSecond + field(4) * kUnitsPerMillisecond;
}

} // namespace

// Opening

HRESULT COggSplitterFilter::CreateOutputs(IAsyncReader& reader)
{
    m_file = std::make_unique<COggFile>(reader);
    RETURN_IF_FAILED(m_file->Init());
    ReadHeaders();
    if (!HasOutputs())
        return E_FAIL;

    SetDuration(m_file->IsRandomAccess() ? FindDuration() : 0);
    AddProperties();
    for (const Stream& stream : m_streams) {
        if (GetChapterCount() == 0)
            AddChapters(*stream.pin);
    }
    return S_OK;
}

HRESULT COggSplitterFilter::DeleteOutputs()
{
    RETURN_IF_FAILED(CBaseSplitterFilter::DeleteOutputs());
    m_streams.clear();
    m_file.reset();
    return S_OK;
}

COggSplitterFilter::Stream* COggSplitterFilter::FindStream(uint32_t serial)
{
    const auto found = std::ranges::find(m_streams, serial, &Stream::serial);
    return found != m_streams.end() ? &*found : nullptr;
}

void COggSplitterFilter::ReadHeaders()
{
    std::vector<std::unique_ptr<COggSplitterOutputPin>> pins;
    const auto awaitsHeaders = [](const auto& pin) { return pin->AwaitsHeaders(); };
    for (int index = 0; const std::optional<OggPage> page = m_file->ReadPage(); ++index) {
        if (page->opensStream && !FindStream(page->serial) && pins.size() < kMostStreams) {
            if (auto pin = MakeOggOutputPin(*this, *page, index))
                m_streams.push_back({page->serial, pins.emplace_back(std::move(pin)).get()});
        }
        // While a pin still waits for headers, data pages of other streams don't end the search.
        if (IsAborted() || (BeginsWithData(*page) && std::ranges::none_of(pins, awaitsHeaders)))
            break;
        if (const Stream* stream = FindStream(page->serial))
            stream->pin->CollectHeaders(*page);
    }

    // The predicate looks through the raw pointers, so the streams must be filtered before the
    // pins are destroyed. The same test on both lists keeps their indexes matched for the loop
    // below.
    std::erase_if(m_streams, [&](const Stream& stream) { return awaitsHeaders(stream.pin); });
    std::erase_if(pins, awaitsHeaders);
    for (size_t i = 0; i < pins.size(); ++i)
        AddOutputPin(m_streams[i].serial, std::move(pins[i]));
}

REFERENCE_TIME COggSplitterFilter::FindDuration()
{
    REFERENCE_TIME duration = 0;
    // A page has at most 27 + 255 + 255 * 255 = 65307 bytes, so the last one of an intact file
    // begins within this tail.
    m_file->Seek(m_file->GetLength() - kTailSize);
    while (const std::optional<OggPage> page = m_file->ReadPage()) {
        if (const Stream* stream = FindStream(page->serial); stream && page->granule)
            duration = std::max(duration, stream->pin->GranuleToTime(*page->granule));
    }
    return duration;
}

void COggSplitterFilter::AddProperties()
{
    constexpr std::pair<const char*, const char*> kProperties[] = {
        {"TITLE", "TITL"}, {"ARTIST", "AUTH"}, {"COPYRIGHT", "CPYR"}, {"DESCRIPTION", "DESC"}};
    for (const auto& [comment, property] : kProperties) {
        for (const Stream& stream : m_streams) {
            if (const QString value = stream.pin->FindComment(comment); !value.isEmpty() && !GetProperty(property))
                SetProperty(property, value);
        }
    }
}

void COggSplitterFilter::AddChapters(const COggSplitterOutputPin& pin)
{
    // Numbers start at 1, as in CHAPTER01 and CHAPTER01NAME, and the first one without a readable
    // time ends the list.
    for (int number = 1;; ++number) {
        const QString key = QString::asprintf("CHAPTER%02d", number);
        const std::optional<REFERENCE_TIME> start = ParseChapterTime(pin.FindComment(key));
        if (!start)
            return;
        const QString name = pin.FindComment(key + "NAME");
        AddChapter(*start, name.isEmpty() ? QString::asprintf("Chapter %d", number) : name);
    }
}

// The demux thread

std::optional<OggPage> COggSplitterFilter::NextPage()
{
    const auto interrupted = [this] { return CheckRequest().has_value(); };
    // Passing the test on as the interrupt also lets `ReadPage` search beyond one stride.
    return interrupted() ? std::nullopt : m_file->ReadPage(interrupted);
}

/// Bisects for the stream's last page whose time lies before `time`.
int64_t COggSplitterFilter::FindPageBefore(const Stream& stream, REFERENCE_TIME time)
{
    int64_t found = 0;
    for (int64_t low = 0, high = m_file->GetLength(); low < high && !CheckRequest();) {
        // Take pages of 100 bytes at 0, 100 and 200 with times of 0, 1 and 2 s, and a search for
        // 1.5 s. The middle 150 leads to the page at 200, which is too late, so `high` becomes
        // 150; the middle 75 leads to the page at 100, which is kept, and `low` becomes 200. The
        // result stays 0 if no page qualifies.
        const int64_t middle = std::midpoint(low, high);
        m_file->Seek(middle);
        std::optional<OggPage> page = NextPage();
        // Pages of other streams and pages without a granule position say nothing about the time.
        // Reaching `high` without a usable page counts as too late.
        while (page && page->position < high && (page->serial != stream.serial || !page->granule))
            page = NextPage();

        if (page && page->position < high && stream.pin->GranuleToTime(*page->granule) < time) {
            found = page->position;
            low = m_file->GetPos();
        } else {
            high = middle;
        }
    }
    return found;
}

/// The page on which the last key frame at or before `time` begins.
int64_t COggSplitterFilter::FindKeyFramePage(const Stream& stream, REFERENCE_TIME time)
{
    int64_t start = FindPageBefore(stream, time);
    // From 3000000 the tries begin at 3000000, 2344640 and 1033920; the next would fall below
    // zero, so the result is the start of the file.
    for (int64_t stride = kKeyFrameStride; start > 0 && !CheckRequest(); start -= stride, stride *= 2) {
        m_file->Seek(start);
        // The jump would otherwise leave an unfinished packet and a running time from elsewhere.
        stream.pin->ResetPageState();
        std::optional<int64_t> found;
        bool passed = false;
        for (std::optional<OggPage> page; !passed && (page = NextPage());) {
            if (page->serial != stream.serial)
                continue;
            for (const OggPacket& packet : stream.pin->SplitPage(*page)) {
                // Set before the sync point is looked at, so a key frame later than `time` isn't
                // taken.
                passed |= packet.start > time;
                if (packet.syncPoint && !passed)
                    found = packet.pagePosition;
            }
        }
        if (found)
            return *found;
    }
    return 0;
}

void COggSplitterFilter::DemuxSeek(REFERENCE_TIME time)
{
    std::optional<int64_t> start;
    for (Stream& stream : m_streams) {
        const GUID kind = stream.pin->MajorType();
        stream.awaitsKeyFrame = kind == MEDIATYPE_Video && time > 0;
        if (time <= 0 || Duration() <= 0 || kind == MEDIATYPE_Text || !IsTrackActive(stream.serial))
            continue;
        const int64_t position = stream.awaitsKeyFrame ? FindKeyFramePage(stream, time) : FindPageBefore(stream, time);
        // The earliest position wins, so that the streams compared here don't miss their data.
        start = std::min(start.value_or(position), position);
    }
    m_file->Seek(start.value_or(0));
}

bool COggSplitterFilter::DemuxLoop()
{
    for (const Stream& stream : m_streams) {
        for (Packet& header : stream.pin->PassHeaders()) {
            header.track = stream.serial;
            DeliverPacket(std::move(header));
        }
    }
    while (const std::optional<OggPage> page = NextPage()) {
        Stream* stream = FindStream(page->serial);
        if (!stream || !IsTrackActive(stream->serial))
            continue;
        for (OggPacket& packet : stream->pin->SplitPage(*page)) {
            // Once a sync point has cleared the flag it stays clear; video packets before that are
            // dropped.
            stream->awaitsKeyFrame &= !packet.syncPoint;
            if (!stream->awaitsKeyFrame && Failed(DeliverPacket(std::move(packet))))
                return true;
        }
    }
    return true;
}
