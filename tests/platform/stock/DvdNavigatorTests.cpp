// The disc navigator on the menu disc of the test support: a root menu with two buttons, two titles of three
// chapters with two audio languages and a sub-picture stream, as a folder and as an image.

#include "filters/decoders/mpeg2/Mpeg2DecFilter.h"
#include "platform/graph/ClassIds.h"
#include "platform/graph/DvdState.h"
#include "platform/graph/FilterGraph.h"
#include "platform/graph/FormatBlocks.h"
#include "platform/graph/PropertySets.h"
#include "platform/graph/ReferenceClock.h"
#include "platform/stock/dvd/DvdNavigator.h"
#include "platform/stock/dvd/DvdSession.h"
#include "support/CaptureSink.h"
#include "support/DiscFixtures.h"
#include "support/Fixtures.h"
#include "support/Process.h"
#include "util/MediaTypes.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <thread>
#include <tuple>

using namespace std::chrono_literals;
using testing::Contains;
using testing::HasSubstr;

namespace {

constexpr uint32_t kFlushAndBlock = kDvdCmdFlush | kDvdCmdBlock;
/// The stored form: the class id, the version and the place; then the title set, the menu chain and the registers.
constexpr qsizetype kStoredPlaceBytes = 16 + 4 + 37;
constexpr qsizetype kStoredMachineBytes = 1 + 2 + 32;

/// A copy of the disc's folder that a test may damage.
QString CopiedFolder(const QString& name)
{
    const QString folder = ScratchPath(name + "/VIDEO_TS");
    QDir().mkpath(folder);
    for (const QString& file : QDir(DiscFolder()).entryList(QDir::Files))
        QFile::copy(QDir(DiscFolder()).filePath(file), QDir(folder).filePath(file));
    return folder;
}

struct Received {
    Bytes data;
    std::optional<REFERENCE_TIME> start;
};

/// Takes every pack as it comes and keeps what the navigator tells the pin through its properties.
class CPackSink final : public CBaseFilter {
public:
    class Pin final : public CBaseInputPin, public IKsPropertySet {
    public:
        explicit Pin(CPackSink& sink) : CBaseInputPin(sink, "In"), m_sink(sink) {}

        void* NonDelegatingQueryInterface(const IID& iid) override
        {
            if (void* found = FindInterface<IKsPropertySet>(this, iid))
                return found;
            return CBaseInputPin::NonDelegatingQueryInterface(iid);
        }
        HRESULT CheckMediaType(const CMediaType&) override { return S_OK; }
        HRESULT Receive(IMediaSample& sample) override
        {
            RETURN_IF_FAILED(CBaseInputPin::Receive(sample));
            // Packs are taken when they are due, as a renderer would, or at once, as a sound renderer queues them.
            const auto latest = std::chrono::steady_clock::now() + 2s;
            while (m_sink.paced && sample.Properties().start && !IsFlushing() &&
                   std::chrono::steady_clock::now() < latest &&
                   m_sink.StreamTime().value_or(0) < *sample.Properties().start)
                std::this_thread::sleep_for(2ms);
            std::lock_guard lock(m_sink.m_mutex);
            if (IsFlushing())
                return S_FALSE;
            m_sink.m_packs.push_back({ToBytes(sample.Data()), sample.Properties().start});
            return S_OK;
        }
        HRESULT BeginFlush() override
        {
            {
                std::lock_guard lock(m_sink.m_mutex);
                m_sink.m_packs.clear();
            }
            return CBaseInputPin::BeginFlush();
        }
        HRESULT Set(const GUID& set, uint32_t id, ByteSpan value) override
        {
            std::lock_guard lock(m_sink.m_mutex);
            if (set == AM_KSPROPSETID_DvdSubPic && id == AM_PROPERTY_DVDSUBPIC_HLI)
                m_sink.m_highlights.push_back(ByteReader(value).Read<AM_PROPERTY_SPHLI>());
            if (set == AM_KSPROPSETID_DvdSubPic && id == AM_PROPERTY_DVDSUBPIC_PALETTE)
                m_sink.m_palettes++;
            return S_OK;
        }
        Result<Bytes> Get(const GUID&, uint32_t) override { return Failure{E_PROP_ID_UNSUPPORTED}; }
        Result<uint32_t> QuerySupported(const GUID&, uint32_t) override { return KSPROPERTY_SUPPORT_SET; }

    private:
        CPackSink& m_sink;
    };

    CPackSink() : CBaseFilter("7C7A0E52-37B4-4D07-9B23-5A1E2C3D4F60"_guid) {}
    std::vector<CBasePin*> Pins() override { return {&m_pin}; }

    std::vector<Received> Packs() const
    {
        std::lock_guard lock(m_mutex);
        return m_packs;
    }
    std::vector<AM_PROPERTY_SPHLI> Highlights() const
    {
        std::lock_guard lock(m_mutex);
        return m_highlights;
    }
    int Palettes() const
    {
        std::lock_guard lock(m_mutex);
        return m_palettes;
    }

    Pin m_pin{*this};
    std::atomic<bool> paced = true;

private:
    mutable std::mutex m_mutex;
    std::vector<Received> m_packs;
    std::vector<AM_PROPERTY_SPHLI> m_highlights;
    int m_palettes = 0;
};

/// The data of the PES packet in a pack, after the sub-stream's header of `substreamHeader` bytes.
ByteSpan PayloadOf(ByteSpan pack, size_t substreamHeader)
{
    ByteReader in(pack);
    in.Skip(13);
    in.Skip(in.U8() & 7);
    in.Skip(4);
    const size_t length = in.U16BE();
    ByteReader packet(in.Take(length));
    packet.Skip(2);
    packet.Skip(packet.U8());
    packet.Skip(substreamHeader);
    return packet.Rest();
}

/// The pitch of AC-3 that ffmpeg decodes, in Hz, from its zero crossings.
double PitchOf(const std::vector<Received>& packs)
{
    Bytes ac3;
    for (const Received& pack : packs)
        Append(ac3, PayloadOf(pack.data, 4));
    const QString file = ScratchFile("tone.ac3", ac3);
    const QByteArray pcm = FfmpegOutput(QString("-v error -f ac3 -i %1 -ac 1 -f s16le").arg(Quoted(file)));
    const auto* samples = reinterpret_cast<const int16_t*>(pcm.constData());
    const size_t count = size_t(pcm.size()) / 2;
    int crossings = 0;
    for (size_t i = 1; i < count; ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    return count ? crossings / 2.0 / (double(count) / 48000) : 0;
}

/// How a button of the menu looks in a decoded picture: "lit" in the highlight's yellow, "plain" as its white bar
/// over the menu's blue, or "missing".
std::string ButtonLook(const CapturedSample& picture, int centre)
{
    const auto header = GetVideoBitmapHeader(picture.type);
    if (!header)
        return "unknown";
    const int pitch = header->biWidth;
    const int height = std::abs(header->biHeight);
    const auto luma = [&](int x, int y) { return int(picture.data[size_t(y * pitch + x)]); };
    const auto blue = [&](int x, int y) {
        return int(picture.data[size_t(pitch * height + y / 2 * (pitch / 2) + x / 2)]);
    };
    // The button's box spans rows 200 to 280; its bar, the rows 200 to 210.
    const bool yellow = luma(centre, 240) > 150 && blue(centre, 240) < 100;
    const bool background = luma(centre, 240) < 100;
    const bool white = luma(centre, 205) > 180 && std::abs(blue(centre, 205) - 128) < 20;
    return yellow ? "lit" : background && white ? "plain" : "missing";
}

int64_t TimecodeSeconds(DvdHmsfTimecode time)
{
    return time.hours * 3600 + time.minutes * 60 + time.seconds;
}

class DvdNavigator : public testing::Test {
protected:
    /// Opens the disc and connects each output to a sink of its own.
    void Open(const QString& path)
    {
        graph->AddFilter(*navigator, "DVD Navigator");
        ASSERT_EQ(navigator->SetDVDDirectory(path), S_OK);
        navigator->SetOption(DvdOption::HmsfTimeCodeEvents, true);
        const std::vector<ComPtr<IPin>> pins = navigator->EnumPins();
        ASSERT_EQ(pins.size(), 3u);
        for (size_t i = 0; i < pins.size(); ++i) {
            graph->AddFilter(*sinks[i], QString("Sink %1").arg(i));
            ASSERT_EQ(graph->ConnectDirect(*pins[i], sinks[i]->m_pin, nullptr), S_OK);
        }
        ComQuery<IMediaFilter>(graph)->SetSyncSource(MakeCom<CReferenceClock>());
    }

    /// Opens the disc with its pictures and sub-pictures decoded into the pictures that a renderer gets.
    void OpenDecoded(const QString& path)
    {
        graph->AddFilter(*navigator, "DVD Navigator");
        ASSERT_EQ(navigator->SetDVDDirectory(path), S_OK);
        navigator->SetOption(DvdOption::HmsfTimeCodeEvents, true);
        const auto decoder = MakeCom<CMpeg2DecFilter>();
        graph->AddFilter(*decoder, "Decoder");
        graph->AddFilter(*audio, "Sound");
        graph->AddFilter(*pictures, "Pictures");
        const std::vector<ComPtr<IPin>> outputs = navigator->EnumPins();
        // The decoder's pins: pictures in, pictures out, sub-pictures in.
        const std::vector<ComPtr<IPin>> decoderPins = decoder->EnumPins();
        ASSERT_EQ(graph->ConnectDirect(*outputs[0], *decoderPins[0], nullptr), S_OK);
        ASSERT_EQ(graph->ConnectDirect(*outputs[1], audio->m_pin, nullptr), S_OK);
        ASSERT_EQ(graph->ConnectDirect(*outputs[2], *decoderPins[2], nullptr), S_OK);
        ASSERT_EQ(graph->ConnectDirect(*decoderPins[1], *pictures->EnumPins().front(), nullptr), S_OK);
        ComQuery<IMediaFilter>(graph)->SetSyncSource(MakeCom<CReferenceClock>());
    }

    /// How the two buttons look in the latest picture, as "first second".
    std::string ButtonsShown() const
    {
        const std::vector<CapturedSample> shown = pictures->Samples();
        if (shown.empty())
            return "nothing";
        return ButtonLook(shown.back(), 200) + " " + ButtonLook(shown.back(), 500);
    }

    void Play() { ASSERT_TRUE(Succeeded(ComQuery<IMediaControl>(graph)->Run())); }

    /// The events of the graph until one with `code` comes, which it gives.
    std::optional<GraphEvent> WaitForEvent(GraphEventCode code, std::optional<int64_t> param1 = {})
    {
        const auto events = ComQuery<IMediaEventEx>(graph);
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end) {
            const std::optional<GraphEvent> event = events->GetEvent(100ms);
            if (event && event->code == code && (!param1 || event->param1 == *param1))
                return event;
        }
        return std::nullopt;
    }

    /// Drops the events that came so far: a wait that follows sees only what comes after.
    void ForgetEvents()
    {
        const auto events = ComQuery<IMediaEventEx>(graph);
        while (events->GetEvent(0ms)) {
        }
    }

    int64_t TitleSeconds()
    {
        const auto location = navigator->GetCurrentLocation();
        return location ? TimecodeSeconds(location->time) : -1;
    }

    void TearDown() override { ComQuery<IMediaControl>(graph)->Stop(); }

    ComPtr<CFilterGraph> graph = MakeCom<CFilterGraph>();
    ComPtr<CDVDNavigator> navigator = MakeCom<CDVDNavigator>();
    ComPtr<CPackSink> video = MakeCom<CPackSink>();
    ComPtr<CPackSink> audio = MakeCom<CPackSink>();
    ComPtr<CPackSink> subpictures = MakeCom<CPackSink>();
    ComPtr<CPackSink> sinks[3] = {video, audio, subpictures};
    ComPtr<CCaptureSink> pictures = MakeCom<CCaptureSink>(MediaTypePair{MEDIATYPE_Video, MEDIASUBTYPE_I420},
                                                          CCaptureSink::Mode::Everything, CLSID_VideoMixingRenderer9);
};

TEST_F(DvdNavigator, OpensTheFolderAndTheImageAsOneDisc)
{
    std::optional<uint64_t> firstId;
    for (const QString& path : {DiscFolder(), QFileInfo(DiscFolder()).dir().path(), DiscImage()}) {
        SCOPED_TRACE(path.toStdString());
        const auto disc = MakeCom<CDVDNavigator>();
        ASSERT_EQ(disc->SetDVDDirectory(path), S_OK);
        EXPECT_EQ(disc->GetDVDDirectory(), path);
        EXPECT_EQ(disc->GetDVDVolumeInfo()->titles, 2);
        EXPECT_EQ(*disc->GetNumberOfChapters(1), 3);
        EXPECT_EQ(*disc->GetNumberOfChapters(2), 3);
        EXPECT_FALSE(disc->GetNumberOfChapters(3));
        const auto id = disc->GetDiscID();
        ASSERT_TRUE(id);
        EXPECT_NE(*id, 0u);
        if (firstId) {
            EXPECT_EQ(*id, *firstId);
        }
        firstId = *id;
        const CMediaType videoType = *disc->EnumPins()[0]->EnumMediaTypes().begin();
        EXPECT_EQ(videoType.subtype, MEDIASUBTYPE_MPEG2_VIDEO);
        ASSERT_NE(videoType.Format<MPEG2VIDEOINFO>(), nullptr);
        EXPECT_EQ(videoType.Format<MPEG2VIDEOINFO>()->hdr.bmiHeader.biHeight, 576);
        EXPECT_EQ(disc->EnumPins()[1]->EnumMediaTypes().begin()->subtype, MEDIASUBTYPE_DOLBY_AC3);
    }
    const auto nothing = MakeCom<CDVDNavigator>();
    EXPECT_EQ(nothing->SetDVDDirectory(ScratchPath("none")), E_INVALIDARG);
    EXPECT_EQ(nothing->SetDVDDirectory(QFileInfo(DiscFolder()).dir().filePath("..")), E_INVALIDARG);
    EXPECT_TRUE(nothing->GetDVDDirectory().isEmpty());
}

TEST_F(DvdNavigator, MenuShowsItsButtonsAndMovesTheHighlight)
{
    Open(DiscFolder());
    Play();
    ASSERT_TRUE(WaitForEvent(EC_DVD_DOMAIN_CHANGE, int64_t(DvdDomain::FirstPlay)));
    ASSERT_TRUE(WaitForEvent(EC_DVD_DOMAIN_CHANGE, int64_t(DvdDomain::VideoManagerMenu)));
    ASSERT_TRUE(WaitUntil([&] {
        return !subpictures->Highlights().empty() && subpictures->Palettes() > 0 && !subpictures->Packs().empty();
    }));
    EXPECT_EQ(navigator->GetCurrentButton()->count, 2);
    EXPECT_EQ(navigator->GetCurrentButton()->current, 1);
    EXPECT_FALSE(subpictures->Packs().empty());
    AM_PROPERTY_SPHLI first = subpictures->Highlights().back();
    EXPECT_EQ(first.HLISS, 1);
    EXPECT_EQ(std::tuple(first.StartX, first.StartY, first.StopX, first.StopY), std::tuple(100, 200, 301, 281));
    ASSERT_TRUE(subpictures->Packs().front().start);
    // The decoder finds the unit by this time exactly, from 90 kHz to 100 ns.
    EXPECT_EQ(int64_t(first.StartPTM) * 10000 / 90, *subpictures->Packs().front().start);
    // The still menu ends the video's sequence, so that a decoder shows its picture.
    ASSERT_TRUE(WaitUntil([&] {
        const auto packs = video->Packs();
        return !packs.empty() && AsText(packs.back().data).ends_with(std::string_view("\0\0\1\xB7", 4));
    }));

    EXPECT_EQ(navigator->SelectRelativeButton(DvdRelativeButton::Right), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return subpictures->Highlights().back().StartX == 400; }));
    EXPECT_EQ(navigator->GetCurrentButton()->current, 2);
    EXPECT_EQ(navigator->SelectAtPosition({150, 240}), S_OK);
    EXPECT_EQ(navigator->GetCurrentButton()->current, 1);
    EXPECT_EQ(navigator->SelectAtPosition({50, 50}), S_FALSE);
    EXPECT_EQ(navigator->GetCurrentButton()->current, 1);
    EXPECT_EQ(navigator->PlayChapter(2, kFlushAndBlock), VFW_E_DVD_INVALIDDOMAIN);
}

TEST_F(DvdNavigator, MenuPicturesShowBothButtonsWithTheHighlightEachTimeTheMenuComes)
{
    OpenDecoded(DiscFolder());
    Play();
    ASSERT_TRUE(WaitForEvent(EC_DVD_DOMAIN_CHANGE, int64_t(DvdDomain::VideoManagerMenu)));
    EXPECT_TRUE(WaitUntil([&] { return ButtonsShown() == "lit plain"; })) << ButtonsShown();
    ASSERT_EQ(navigator->SelectRelativeButton(DvdRelativeButton::Right), S_OK);
    EXPECT_TRUE(WaitUntil([&] { return ButtonsShown() == "plain lit"; })) << ButtonsShown();

    ASSERT_EQ(navigator->ActivateButton(), S_OK);
    ASSERT_TRUE(WaitForEvent(EC_DVD_TITLE_CHANGE, 2));
    ASSERT_TRUE(WaitUntil([&] { return TitleSeconds() >= 1; }));
    ASSERT_EQ(navigator->ShowMenu(DvdMenuId::Root, kFlushAndBlock), S_OK);
    ASSERT_TRUE(WaitForEvent(EC_DVD_DOMAIN_CHANGE, int64_t(DvdDomain::VideoManagerMenu)));
    // The menu's clock runs from its own start, and it has no length to seek in.
    const std::optional<GraphEvent> time = WaitForEvent(EC_DVD_CURRENT_HMSF_TIME);
    ASSERT_TRUE(time);
    EXPECT_EQ(time->param1 >> 16 & 0xFF, 0);
    EXPECT_FALSE(navigator->GetTotalTitleTime());
    // The disc's machine remembers the button that was pressed last.
    ASSERT_TRUE(WaitUntil([&] { return navigator->GetCurrentButton()->count == 2; }));
    const std::string lit = navigator->GetCurrentButton()->current == 1 ? "lit plain" : "plain lit";
    EXPECT_TRUE(WaitUntil([&] { return ButtonsShown() == lit; })) << ButtonsShown();
}

TEST_F(DvdNavigator, EachPictureOfAMenuOrATitleIsOfTheDomainThatItsTimeNames)
{
    // A flush lets the pictures go: each stretch is taken before the next command, and judged by the domain that the
    // navigator names for its time once all three have passed.
    struct Stretch {
        DvdDomain domain;
        std::vector<REFERENCE_TIME> starts;
        REFERENCE_TIME first = kMaxTime; ///< Of every picture in the stretch, whatever it shows.
    };
    std::vector<Stretch> stretches;
    const auto keep = [&](DvdDomain domain) {
        Stretch& stretch = stretches.emplace_back(Stretch{domain, {}});
        for (const CapturedSample& picture : pictures->Samples()) {
            if (!picture.properties.start)
                continue;
            stretch.first = std::min(stretch.first, *picture.properties.start);
            if (domain == DvdDomain::Title || ButtonLook(picture, 200) != "missing")
                stretch.starts.push_back(*picture.properties.start);
        }
    };
    OpenDecoded(DiscFolder());
    Play();
    ASSERT_TRUE(WaitForEvent(EC_DVD_DOMAIN_CHANGE, int64_t(DvdDomain::VideoManagerMenu)));
    ASSERT_TRUE(WaitUntil([&] { return ButtonsShown() == "lit plain"; })) << ButtonsShown();
    keep(DvdDomain::VideoManagerMenu);
    ASSERT_EQ(navigator->ActivateButton(), S_OK);
    ASSERT_TRUE(WaitForEvent(EC_DVD_TITLE_CHANGE, 1));
    ASSERT_TRUE(WaitUntil([&] { return TitleSeconds() >= 1; }));
    keep(DvdDomain::Title);
    ASSERT_EQ(navigator->ShowMenu(DvdMenuId::Root, kFlushAndBlock), S_OK);
    ASSERT_TRUE(WaitForEvent(EC_DVD_DOMAIN_CHANGE, int64_t(DvdDomain::VideoManagerMenu)));
    ASSERT_TRUE(WaitUntil([&] { return ButtonsShown() == "lit plain"; })) << ButtonsShown();
    keep(DvdDomain::VideoManagerMenu);

    for (size_t i = 0; i < stretches.size(); ++i) {
        // Pictures stamped past the next stretch's first were flushed before their time: none was shown.
        const REFERENCE_TIME flushedFrom = i + 1 < stretches.size() ? stretches[i + 1].first : kMaxTime;
        int judged = 0;
        for (const REFERENCE_TIME start : stretches[i].starts) {
            if (start >= flushedFrom)
                continue;
            EXPECT_EQ(navigator->DomainAt(start), stretches[i].domain) << "Stretch " << i << " at " << start;
            ++judged;
        }
        // The first menu's highlighted pictures may all lie ahead of the clock when its button is pressed.
        EXPECT_TRUE(i == 0 || judged > 0) << "Stretch " << i;
    }
}

TEST_F(DvdNavigator, ButtonsStartTheirTitles)
{
    Open(DiscFolder());
    Play();
    ASSERT_TRUE(WaitForEvent(EC_DVD_BUTTON_CHANGE));
    ASSERT_EQ(navigator->SelectRelativeButton(DvdRelativeButton::Lower), S_OK);
    ASSERT_EQ(navigator->ActivateButton(), S_OK);
    ASSERT_TRUE(WaitForEvent(EC_DVD_TITLE_CHANGE, 2));
    EXPECT_EQ(*navigator->GetCurrentDomain(), DvdDomain::Title);
    EXPECT_EQ(navigator->GetCurrentLocation()->title, 2);
    EXPECT_EQ(navigator->GetTotalTitleTime()->time.seconds, 6);
    ASSERT_TRUE(WaitUntil([&] { return audio->Packs().size() > 10; }));

    ASSERT_EQ(navigator->ShowMenu(DvdMenuId::Root, kFlushAndBlock), S_OK);
    ASSERT_TRUE(WaitForEvent(EC_DVD_DOMAIN_CHANGE, int64_t(DvdDomain::VideoManagerMenu)));
    ASSERT_TRUE(WaitUntil([&] { return navigator->GetCurrentButton()->count == 2; }));
    // The menu's own sound is its one stream.
    EXPECT_EQ(navigator->GetCurrentAudio()->count, 1);
    EXPECT_EQ(navigator->SelectAudioStream(1, 0), E_INVALIDARG);
    EXPECT_EQ(navigator->ActivateAtPosition({50, 50}), S_FALSE);
    EXPECT_EQ(*navigator->GetCurrentDomain(), DvdDomain::VideoManagerMenu);
    EXPECT_EQ(navigator->ActivateAtPosition({150, 240}), S_OK);
    ASSERT_TRUE(WaitForEvent(EC_DVD_TITLE_CHANGE, 1));
}

TEST_F(DvdNavigator, TitleChapterAndTimeJumpsLandWhereAsked)
{
    Open(DiscFolder());
    Play();
    ASSERT_TRUE(WaitForEvent(EC_DVD_BUTTON_CHANGE));
    ASSERT_EQ(navigator->PlayChapterInTitle(2, 3, kFlushAndBlock), S_OK);
    EXPECT_EQ(navigator->GetCurrentLocation()->title, 2);
    EXPECT_EQ(navigator->GetCurrentLocation()->chapter, 3);
    EXPECT_EQ(TitleSeconds(), 4);
    ASSERT_TRUE(WaitForEvent(EC_DVD_CURRENT_HMSF_TIME));

    ASSERT_EQ(navigator->PlayTitle(1, kFlushAndBlock), S_OK);
    EXPECT_EQ(navigator->GetCurrentLocation()->title, 1);
    EXPECT_LE(TitleSeconds(), 1);
    // A jump to a time lands at the start of the unit of presentation that holds it.
    ASSERT_EQ(navigator->PlayAtTime({0, 0, 3, 0}, kFlushAndBlock), S_OK);
    EXPECT_EQ(navigator->GetCurrentLocation()->chapter, 2);
    EXPECT_NEAR(double(TitleSeconds()), 2.5, 0.5);
    ASSERT_EQ(navigator->PlayNextChapter(kFlushAndBlock), S_OK);
    EXPECT_EQ(navigator->GetCurrentLocation()->chapter, 3);
    ASSERT_EQ(navigator->PlayChapter(1, kFlushAndBlock), S_OK);
    EXPECT_EQ(TitleSeconds(), 0);
    EXPECT_EQ(navigator->PlayAtTime({0, 0, 7, 0}, kFlushAndBlock), E_INVALIDARG);
    EXPECT_EQ(navigator->PlayChapterInTitle(2, 4, kFlushAndBlock), E_INVALIDARG);

    // After a flushing jump only the new place arrives, and its times run on from where the old ones stopped.
    ASSERT_TRUE(WaitUntil([&] { return video->Packs().size() > 20; }));
    const std::vector<Received> packs = video->Packs();
    const auto timed = std::ranges::find_if(packs, [](const Received& pack) { return pack.start.has_value(); });
    ASSERT_NE(timed, packs.end());
    EXPECT_GE(*timed->start, 0);
}

TEST_F(DvdNavigator, AudioStreamChangeSwitchesTheTone)
{
    Open(DiscFolder());
    Play();
    ASSERT_TRUE(WaitForEvent(EC_DVD_BUTTON_CHANGE));
    ASSERT_EQ(navigator->PlayTitle(1, kFlushAndBlock), S_OK);
    EXPECT_EQ(navigator->GetCurrentAudio()->count, 2);
    EXPECT_EQ(*navigator->GetAudioLanguage(0), "en");
    EXPECT_EQ(*navigator->GetAudioLanguage(1), "de");
    EXPECT_EQ(navigator->GetAudioAttributes(1)->format, DvdAudioFormat::Ac3);
    EXPECT_EQ(*navigator->GetSubpictureLanguage(0), "en");
    ASSERT_TRUE(WaitUntil([&] { return audio->Packs().size() > 8; }));
    EXPECT_NEAR(PitchOf(audio->Packs()), 440, 40);

    ASSERT_EQ(navigator->SelectAudioStream(1, kFlushAndBlock), S_OK);
    ASSERT_TRUE(WaitForEvent(EC_DVD_AUDIO_STREAM_CHANGE, 1));
    EXPECT_EQ(navigator->GetCurrentAudio()->current, 1);
    ASSERT_TRUE(WaitUntil([&] { return audio->Packs().size() > 8; }));
    EXPECT_NEAR(PitchOf(audio->Packs()), 880, 40);
    EXPECT_EQ(navigator->SelectAudioStream(2, kFlushAndBlock), E_INVALIDARG);
}

TEST_F(DvdNavigator, AStreamAfterAHoleInTheNumbersKeepsItsNumber)
{
    // Both titles' chains leave the first audio stream out.
    const QString holed = CopiedFolder("holed");
    QFile ifo(QDir(holed).filePath("VTS_01_0.IFO"));
    ASSERT_TRUE(ifo.open(QIODevice::ReadWrite));
    QByteArray bytes = ifo.readAll();
    const auto u32 = [&](qsizetype at) { return qFromBigEndian<uint32_t>(bytes.constData() + at); };
    const qsizetype chains = qsizetype(u32(0xCC)) * 2048;
    for (int i = 0; i < 2; ++i)
        bytes[chains + u32(chains + 12 + 8 * i) + 0x0C] = 0;
    ifo.seek(0);
    ifo.write(bytes);
    ifo.close();

    Open(holed);
    Play();
    ASSERT_TRUE(WaitForEvent(EC_DVD_BUTTON_CHANGE));
    ASSERT_EQ(navigator->PlayTitle(1, kFlushAndBlock), S_OK);
    EXPECT_EQ(navigator->GetCurrentAudio()->count, 2);
    EXPECT_FALSE(navigator->GetAudioLanguage(0));
    EXPECT_EQ(navigator->GetAudioLanguage(1).ValueOr({}), "de");
    EXPECT_EQ(navigator->SelectAudioStream(0, kFlushAndBlock), E_INVALIDARG);
    ASSERT_EQ(navigator->SelectAudioStream(1, kFlushAndBlock), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return audio->Packs().size() > 8; }));
    EXPECT_NEAR(PitchOf(audio->Packs()), 880, 40);
}

TEST_F(DvdNavigator, PlaysForwardsAndBackwardsAtRates)
{
    Open(DiscFolder());
    Play();
    ASSERT_TRUE(WaitForEvent(EC_DVD_BUTTON_CHANGE));
    EXPECT_EQ(navigator->PlayBackwards(2, kFlushAndBlock), VFW_E_DVD_INVALIDDOMAIN);
    ASSERT_EQ(navigator->PlayTitle(1, kFlushAndBlock), S_OK);

    // Fast play leaves the sound out and stamps the pictures closer together.
    ASSERT_EQ(navigator->PlayForwards(2, kFlushAndBlock), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return TitleSeconds() >= 4; }, 3s));
    EXPECT_TRUE(audio->Packs().empty());

    // Backwards it shows a unit of pictures at a time, stepping back, and at the title's start plays on normally.
    const int64_t from = TitleSeconds();
    ASSERT_EQ(navigator->PlayBackwards(2, kFlushAndBlock), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return TitleSeconds() < from - 1; }, 5s)) << from;
    EXPECT_EQ(navigator->GetCurrentLocation()->title, 1);
    ASSERT_TRUE(WaitUntil([&] { return !audio->Packs().empty(); }));
    EXPECT_LE(TitleSeconds(), 2);
}

TEST_F(DvdNavigator, AMenuCalledWhilePlayingBackwardsPlaysAtNormalSpeed)
{
    Open(DiscFolder());
    Play();
    ASSERT_TRUE(WaitForEvent(EC_DVD_BUTTON_CHANGE));
    ASSERT_EQ(navigator->PlayTitle(1, kFlushAndBlock), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return TitleSeconds() >= 3; }));
    ASSERT_EQ(navigator->PlayBackwards(2, kFlushAndBlock), S_OK);
    ASSERT_EQ(navigator->ShowMenu(DvdMenuId::Root, kFlushAndBlock), S_OK);
    ASSERT_EQ(*navigator->GetCurrentDomain(), DvdDomain::VideoManagerMenu);
    // The menu's sound comes, and the title chosen from it runs forwards with its own.
    ASSERT_TRUE(WaitUntil([&] { return !audio->Packs().empty(); }, 3s));
    ASSERT_EQ(navigator->ActivateButton(), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return TitleSeconds() >= 2; }, 5s));
    ASSERT_TRUE(WaitUntil([&] { return PitchOf(audio->Packs()) > 400; }, 3s));

    // The same when the disc itself goes to its menu at the end of a title played fast. The menu called above told
    // its domain too, which the wait must not take for this one.
    ForgetEvents();
    ASSERT_EQ(navigator->PlayForwards(2, kFlushAndBlock), S_OK);
    ASSERT_TRUE(WaitForEvent(EC_DVD_DOMAIN_CHANGE, int64_t(DvdDomain::VideoManagerMenu)));
    EXPECT_TRUE(WaitUntil([&] { return !audio->Packs().empty(); }, 3s));
}

TEST_F(DvdNavigator, RememberedTitleAndTimeResumeFromTheFirstPlayDomain)
{
    // As the player resumes a disc it knows: the title and then its time, without waiting between them.
    Open(DiscFolder());
    Play();
    ASSERT_TRUE(WaitForEvent(EC_DVD_DOMAIN_CHANGE, int64_t(DvdDomain::FirstPlay)));
    // Once the menu holds its picture until a command, as when the player's events come late.
    constexpr std::array<uint8_t, 4> kSequenceEnd = {0x00, 0x00, 0x01, 0xB7};
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<Received> packs = video->Packs();
        return !packs.empty() && packs.back().data.size() >= 4 &&
               std::equal(packs.back().data.end() - 4, packs.back().data.end(), kSequenceEnd.begin());
    }));
    ASSERT_EQ(navigator->PlayTitle(2, kDvdCmdFlush), S_OK);
    ASSERT_EQ(navigator->PlayAtTime({0, 0, 3, 0}, kDvdCmdFlush), S_OK);
    const std::optional<GraphEvent> time = WaitForEvent(EC_DVD_CURRENT_HMSF_TIME);
    ASSERT_TRUE(time);
    EXPECT_EQ(navigator->GetCurrentLocation()->title, 2);
    EXPECT_TRUE(WaitUntil([&] { return video->Packs().size() > 20; }));
    // And plays on from there.
    EXPECT_TRUE(WaitUntil([&] { return TitleSeconds() >= 5; })) << TitleSeconds();
}

TEST_F(DvdNavigator, PausedGraphHoldsTheTitleNearWhereItStarts)
{
    // As a player that resumes a disc while its graph still cues: the title waits for the clock, and so do its times.
    Open(DiscFolder());
    ASSERT_TRUE(Succeeded(ComQuery<IMediaControl>(graph)->Pause()));
    ASSERT_TRUE(WaitForEvent(EC_DVD_DOMAIN_CHANGE, int64_t(DvdDomain::FirstPlay)));
    ASSERT_EQ(navigator->PlayTitle(2, kDvdCmdFlush), S_OK);
    ASSERT_EQ(navigator->PlayAtTime({0, 0, 3, 0}, kDvdCmdFlush), S_OK);
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(navigator->GetCurrentLocation()->title, 2);
    EXPECT_EQ(TitleSeconds(), 3);
    Play();
    EXPECT_TRUE(WaitUntil([&] { return TitleSeconds() >= 5; })) << TitleSeconds();
}

TEST_F(DvdNavigator, PausedGraphGetsTheSoundOfTheResumedPlaceToCueOn)
{
    // The sound of the place that a time search finds lies in the disc up to half a second behind its pictures, and
    // counts from before that place: a sound renderer cues only on what comes after it.
    audio->paced = false;
    Open(DiscFolder());
    ASSERT_TRUE(Succeeded(ComQuery<IMediaControl>(graph)->Pause()));
    ASSERT_TRUE(WaitForEvent(EC_DVD_DOMAIN_CHANGE, int64_t(DvdDomain::FirstPlay)));
    ASSERT_EQ(navigator->PlayTitle(2, kDvdCmdFlush), S_OK);
    ASSERT_EQ(navigator->PlayAtTime({0, 0, 3, 0}, kDvdCmdFlush), S_OK);
    const auto soundFromTheStart = [&] {
        const std::vector<Received> packs = audio->Packs();
        return std::ranges::count_if(packs, [](const Received& pack) { return pack.start.value_or(-1) >= 0; });
    };
    EXPECT_TRUE(WaitUntil([&] { return soundFromTheStart() >= 3; }, 3s)) << soundFromTheStart();
    EXPECT_EQ(navigator->GetCurrentLocation()->title, 2);
    EXPECT_EQ(TitleSeconds(), 3);
}

TEST_F(DvdNavigator, SavedPlaceComesBackAfterARestart)
{
    QByteArray stored;
    {
        Open(DiscFolder());
        Play();
        ASSERT_TRUE(WaitForEvent(EC_DVD_BUTTON_CHANGE));
        ASSERT_EQ(navigator->PlayAtTime({0, 0, 0, 0}, kFlushAndBlock), VFW_E_DVD_INVALIDDOMAIN);
        ASSERT_EQ(navigator->PlayChapterInTitle(2, 2, kFlushAndBlock), S_OK);
        ASSERT_EQ(navigator->SelectAudioStream(1, kFlushAndBlock), S_OK);
        ASSERT_TRUE(WaitUntil([&] { return TitleSeconds() >= 3; }));
        const auto state = navigator->GetState();
        ASSERT_TRUE(state);
        const auto stream = MakeCom<CDVDStateStream>();
        ASSERT_EQ(SaveDvdState(**state, *stream), S_OK);
        stored = stream->Bytes();
        ComQuery<IMediaControl>(graph)->Stop();
    }

    graph = MakeCom<CFilterGraph>();
    navigator = MakeCom<CDVDNavigator>();
    Open(DiscImage());
    Play();
    ASSERT_TRUE(WaitForEvent(EC_DVD_BUTTON_CHANGE));
    const auto stream = MakeCom<CDVDStateStream>(stored);
    const auto state = LoadDvdState(*stream);
    ASSERT_TRUE(state);
    ASSERT_EQ(navigator->SetState(**state, kDvdCmdBlock), S_OK);
    EXPECT_EQ(navigator->GetCurrentLocation()->title, 2);
    EXPECT_NEAR(double(TitleSeconds()), 3, 2);
    EXPECT_EQ(navigator->GetCurrentAudio()->current, 1);

    // The place as it was stored before the disc's machine was kept comes back the same way.
    ASSERT_EQ(stored.size(), kStoredPlaceBytes + kStoredMachineBytes);
    QByteArray placeOnly = stored.left(kStoredPlaceBytes);
    placeOnly[16] = 1;
    ASSERT_EQ(navigator->PlayChapterInTitle(1, 1, kFlushAndBlock), S_OK);
    const auto old = LoadDvdState(*MakeCom<CDVDStateStream>(placeOnly));
    ASSERT_TRUE(old);
    ASSERT_EQ(navigator->SetState(**old, kDvdCmdBlock), S_OK);
    EXPECT_EQ(navigator->GetCurrentLocation()->title, 2);
    EXPECT_NEAR(double(TitleSeconds()), 3, 2);

    // A state that another disc saved, or bytes that are no state, are refused.
    QByteArray other = stored;
    other[16 + 4] = char(other[16 + 4] ^ 0x5A);
    EXPECT_EQ(navigator->SetState(**LoadDvdState(*MakeCom<CDVDStateStream>(other)), 0), E_INVALIDARG);
    QByteArray farChain = stored;
    farChain[kStoredPlaceBytes + 2] = char(0x80);
    QByteArray farTitleSet = stored;
    farTitleSet[kStoredPlaceBytes] = char(100);
    QByteArray laterVersion = stored;
    laterVersion[16] = 3;
    for (const QByteArray& damaged : {stored.left(20), stored.left(stored.size() - 1), placeOnly.left(40), farChain,
                                      farTitleSet, laterVersion, QByteArray(stored.size(), 'x')})
        EXPECT_FALSE(LoadDvdState(*MakeCom<CDVDStateStream>(damaged))) << damaged.toHex().toStdString();
    const auto drained = MakeCom<CDVDStateStream>(stored);
    std::vector<uint8_t> buffer(size_t(stored.size()) + 10);
    size_t read = 0;
    EXPECT_EQ(drained->Read(buffer, read), S_OK);
    EXPECT_EQ(read, size_t(stored.size()));
    EXPECT_EQ(drained->Read(buffer, read), S_OK);
    EXPECT_EQ(read, 0u);
}

TEST_F(DvdNavigator, SavedMenuAndTheRegistersThatItsButtonsSetComeBackAfterARestart)
{
    const auto save = [&] {
        const auto state = navigator->GetState();
        const auto stream = MakeCom<CDVDStateStream>();
        EXPECT_TRUE(state && Succeeded(SaveDvdState(**state, *stream)));
        return stream->Bytes();
    };
    const auto shows = [&](DvdDomain domain) {
        return WaitUntil([&] {
            return navigator->GetCurrentDomain().ValueOr(DvdDomain::Stop) == domain &&
                   navigator->GetCurrentButton().ValueOr({}).count == (domain == DvdDomain::Title ? 0 : 2);
        });
    };
    const auto restart = [&] {
        ComQuery<IMediaControl>(graph)->Stop();
        graph = MakeCom<CFilterGraph>();
        navigator = MakeCom<CDVDNavigator>();
        Open(SettingsMenuDisc());
        Play();
    };
    // A menu's buttons come with its first navigation pack, a moment after its domain: until then a point is on none.
    const auto press = [&](QPoint button) {
        return WaitUntil([&] { return navigator->ActivateAtPosition(button) == S_OK; });
    };
    constexpr QPoint kFirstButton{200, 240};
    constexpr QPoint kSecondButton{500, 240};
    Open(SettingsMenuDisc());
    Play();
    ASSERT_TRUE(shows(DvdDomain::VideoManagerMenu));
    ASSERT_TRUE(press(kSecondButton));
    ASSERT_TRUE(shows(DvdDomain::VideoTitleSetMenu));
    ASSERT_TRUE(press(kFirstButton));
    // The audio menu is the title set's second menu chain; the settings menu before it has the same buttons.
    QByteArray audioMenu;
    ASSERT_TRUE(WaitUntil([&] {
        audioMenu = save();
        return audioMenu.size() > kStoredPlaceBytes + 2 && audioMenu[kStoredPlaceBytes] == 1 &&
               audioMenu[kStoredPlaceBytes + 1] == 2;
    }));
    ASSERT_TRUE(press(kFirstButton));
    ASSERT_TRUE(shows(DvdDomain::VideoManagerMenu));
    const QByteArray germanChosen = save();

    // Restored into the audio menu, the first button is the audio menu's, which returns to the disc's root menu (the
    // settings menu's would stay in the title set, the root menu's would start the title).
    restart();
    ASSERT_TRUE(shows(DvdDomain::VideoManagerMenu));
    ASSERT_EQ(navigator->SetState(**LoadDvdState(*MakeCom<CDVDStateStream>(audioMenu)), kFlushAndBlock), S_OK);
    ASSERT_TRUE(shows(DvdDomain::VideoTitleSetMenu));
    ASSERT_TRUE(press(kFirstButton));
    EXPECT_TRUE(shows(DvdDomain::VideoManagerMenu));

    // The same while a title plays: the title gives way to the audio menu.
    ASSERT_TRUE(press(kFirstButton));
    ASSERT_TRUE(shows(DvdDomain::Title));
    ASSERT_EQ(navigator->SetState(**LoadDvdState(*MakeCom<CDVDStateStream>(audioMenu)), kFlushAndBlock), S_OK);
    ASSERT_TRUE(shows(DvdDomain::VideoTitleSetMenu));
    ASSERT_TRUE(press(kFirstButton));
    EXPECT_TRUE(shows(DvdDomain::VideoManagerMenu));

    // Restored after the choice, the title plays the German stream that the audio menu's register names; a new start
    // plays the English one.
    restart();
    ASSERT_TRUE(shows(DvdDomain::VideoManagerMenu));
    ASSERT_TRUE(press(kFirstButton));
    ASSERT_TRUE(shows(DvdDomain::Title));
    EXPECT_EQ(navigator->GetCurrentAudio()->current, 0);
    ASSERT_EQ(navigator->SetState(**LoadDvdState(*MakeCom<CDVDStateStream>(germanChosen)), kFlushAndBlock), S_OK);
    ASSERT_TRUE(shows(DvdDomain::VideoManagerMenu));
    ASSERT_TRUE(press(kFirstButton));
    ASSERT_TRUE(shows(DvdDomain::Title));
    EXPECT_EQ(navigator->GetCurrentAudio()->current, 1);
}

/// Reads on until the domain plays and its first pack has come, or its still.
bool PlayTo(DvdSession& session, DvdDomain domain)
{
    for (int step = 0; step < 2000; ++step) {
        const DvdSession::Step next = session.Next();
        if (next.kind == DvdSession::Step::Kind::Failed || next.kind == DvdSession::Step::Kind::End)
            return false;
        if (next.kind == DvdSession::Step::Kind::Still)
            return session.Domain() == domain;
        if (next.kind == DvdSession::Step::Kind::Pack && session.Domain() == domain)
            return true;
    }
    return false;
}

TEST(DvdMachine, RegistersReadBackWholeInTheMenuAndInATitle)
{
    auto opened = DvdSession::Open(DiscFolder());
    ASSERT_TRUE(opened);
    DvdSession& session = **opened;
    const auto playTo = [&](DvdDomain domain) { return PlayTo(session, domain); };
    // Each bit on its own and the ends of the range, a language code ("de"), and values whose six-bit parts are the
    // highest button numbers, or none.
    constexpr std::array<uint16_t, 16> kValues{0x8000, 0xFFFF, 0x6465, 0x0001, 0x0400, 0x03FF, 0xFC00, 0x7FFF,
                                               0xAAAA, 0x5555, 0x0002, 0x8001, 0x1234, 0x0000, 0xFBFF, 0x0040};
    constexpr std::array<uint16_t, 16> kShifted{0x0001, 0x8000, 0x6564, 0xFFFF, 0x0000, 0x2000, 0x0200, 0x0020,
                                                0x0100, 0x0010, 0xFFFE, 0x4000, 0x00FF, 0x0800, 0x0080, 0x0008};
    // Each set is read back whole, and the reading leaves the machine where it plays.
    const auto readsBack = [&](const std::array<uint16_t, 16>& values, DvdDomain domain, int chain) {
        ASSERT_EQ(session.SetGeneralRegisters(values), S_OK);
        const std::optional<DvdMachineState> machine = session.MachineState();
        ASSERT_TRUE(machine);
        EXPECT_THAT(machine->registers, testing::ElementsAreArray(values)) << int(domain);
        EXPECT_EQ(machine->menuChain, chain);
        EXPECT_EQ(session.Domain(), domain);
    };
    ASSERT_TRUE(playTo(DvdDomain::VideoManagerMenu));
    readsBack(kValues, DvdDomain::VideoManagerMenu, 1);
    readsBack(kShifted, DvdDomain::VideoManagerMenu, 1);
    ASSERT_EQ(session.PlayTitle(2), S_OK);
    ASSERT_TRUE(playTo(DvdDomain::Title));
    readsBack(kShifted, DvdDomain::Title, 0);
    readsBack(kValues, DvdDomain::Title, 0);
    EXPECT_EQ(session.Title(), 2);
}

TEST(DvdMachine, ButtonsPressedAfterTheMachineStoppedRunNothing)
{
    auto opened = DvdSession::Open(DiscFolder());
    ASSERT_TRUE(opened);
    DvdSession& session = **opened;
    // The menu's last command ends the disc's program once its stills are skipped; its buttons are still on the
    // picture.
    ASSERT_TRUE(PlayTo(session, DvdDomain::VideoManagerMenu));
    ASSERT_GT(session.Buttons().count, 0);
    const auto ends = [&] {
        for (int step = 0; step < 200; ++step) {
            const DvdSession::Step::Kind kind = session.Next().kind;
            if (kind == DvdSession::Step::Kind::Still)
                session.SkipStill();
            else if (kind != DvdSession::Step::Kind::Pack)
                return kind == DvdSession::Step::Kind::End;
        }
        return false;
    };
    session.SkipStill();
    ASSERT_TRUE(ends());
    ASSERT_EQ(session.Domain(), DvdDomain::Stop);
    (void)session.TakeNotices();
    // The first button plays a title: neither it nor any other is chosen or run now.
    EXPECT_EQ(session.ActivateButton(), VFW_E_DVD_INVALIDDOMAIN);
    EXPECT_EQ(session.ActivateAtPosition(150, 240), VFW_E_DVD_INVALIDDOMAIN);
    EXPECT_EQ(session.SelectAtPosition(150, 240), VFW_E_DVD_INVALIDDOMAIN);
    for (const DvdRelativeButton direction :
         {DvdRelativeButton::Upper, DvdRelativeButton::Lower, DvdRelativeButton::Left, DvdRelativeButton::Right}) {
        EXPECT_EQ(session.SelectRelativeButton(direction), VFW_E_DVD_INVALIDDOMAIN);
        EXPECT_EQ(session.ActivateButton(), VFW_E_DVD_INVALIDDOMAIN);
    }
    EXPECT_TRUE(ends());
    EXPECT_EQ(session.Domain(), DvdDomain::Stop);
    EXPECT_EQ(session.Title(), 0);
    EXPECT_EQ(session.Buttons().count, 0);
    EXPECT_FALSE(session.HighlightArea());
    for (const DvdNotice& notice : session.TakeNotices())
        EXPECT_NE(notice.kind, DvdNotice::Kind::Title);
}

TEST_F(DvdNavigator, DamagedDiscPlaysWhatItCanAndSaysWhatFailed)
{
    // The title set's video ends in the middle of the second title.
    const QString cut = CopiedFolder("cut");
    QFile vob(QDir(cut).filePath("VTS_01_1.VOB"));
    ASSERT_TRUE(vob.resize(vob.size() * 3 / 4 / 2048 * 2048));
    Open(cut);
    Play();
    ASSERT_TRUE(WaitForEvent(EC_DVD_BUTTON_CHANGE));
    ASSERT_EQ(navigator->PlayTitle(1, kFlushAndBlock), S_OK);
    ASSERT_EQ(navigator->PlayTitle(2, kFlushAndBlock), S_OK);
    ASSERT_TRUE(WaitForEvent(EC_DVD_WARNING));
    EXPECT_THAT(navigator->GetReadFailures().latest.join("\n").toStdString(), HasSubstr("cannot be read"));
    ASSERT_EQ(navigator->PlayTitle(1, kFlushAndBlock), S_OK);
    EXPECT_EQ(navigator->GetCurrentLocation()->title, 1);
}

TEST_F(DvdNavigator, EncryptedTitleStopsWithTheCopyProtectionError)
{
    // The titles' video packs say that they are scrambled, as those of an encrypted disc do.
    const QString encrypted = CopiedFolder("encrypted");
    QFile vob(QDir(encrypted).filePath("VTS_01_1.VOB"));
    ASSERT_TRUE(vob.open(QIODevice::ReadWrite));
    QByteArray bytes = vob.readAll();
    for (qsizetype pack = 0; pack + 2048 <= bytes.size(); pack += 2048) {
        if (uint8_t(bytes[pack + 17]) == 0xE0 && (uint8_t(bytes[pack + 13]) & 7) == 0)
            bytes[pack + 20] = char(bytes[pack + 20] | 0x10);
    }
    vob.seek(0);
    vob.write(bytes);
    vob.close();
    Open(encrypted);
    Play();
    ASSERT_TRUE(WaitForEvent(EC_DVD_BUTTON_CHANGE));
    ASSERT_EQ(navigator->PlayTitle(1, kDvdCmdFlush), S_OK);
    ASSERT_TRUE(WaitForEvent(EC_DVD_ERROR, int64_t(DvdError::CopyProtectFail)));
}

struct TitleSetDamage {
    const char* name;
    std::function<void(QFile& file, bool backup)> apply;
};

class DamagedTitleSet : public DvdNavigator, public testing::WithParamInterface<TitleSetDamage> {};

TEST_P(DamagedTitleSet, LeavesTheMenu)
{
    const QString broken = CopiedFolder(QString("broken-") + GetParam().name);
    for (const char* name : {"VTS_01_0.IFO", "VTS_01_0.BUP"}) {
        QFile file(QDir(broken).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        GetParam().apply(file, QString(name).endsWith(".BUP"));
    }
    Open(broken);
    Play();
    ASSERT_TRUE(WaitForEvent(EC_DVD_BUTTON_CHANGE));
    EXPECT_NE(navigator->PlayTitle(1, kFlushAndBlock), S_OK);
    // The menu's buttons lead there too.
    EXPECT_NE(navigator->ActivateAtPosition({150, 240}), S_OK);
    EXPECT_THAT(navigator->GetReadFailures().latest.join("\n").toStdString(), HasSubstr("VTS_01_0"));
}

// Both information files unreadable, or a table of chapters without titles in the file alone: the reader parses the
// backup in its place, but libdvdnav reads the tables from the file whose first sector it read.
INSTANTIATE_TEST_SUITE_P(
    DvdNavigator, DamagedTitleSet,
    testing::Values(TitleSetDamage{"Zeros", [](QFile& file, bool) { file.write(QByteArray(4096, '\0')); }},
                    TitleSetDamage{"NoChapters",
                                   [](QFile& file, bool backup) {
                                       if (backup)
                                           return;
                                       file.seek(qFromBigEndian<uint32_t>(file.read(0xCC).constData() + 0xC8) * 2048);
                                       file.write(QByteArray(2, '\0'));
                                   }}),
    [](const testing::TestParamInfo<TitleSetDamage>& info) { return std::string(info.param.name); });

TEST(DvdInformationFiles, DamageThatTheDiscsMachineCannotSurviveIsRefusedOrLeftOutWithItsFileNamed)
{
    // The sound disc opens, and the look at title sets that it has not leaves nothing about them to report.
    const auto sound = DvdSession::Open(DiscFolder());
    ASSERT_TRUE(sound);
    EXPECT_THAT((*sound)->ReadFailures().latest.join("\n").toStdString(), testing::Not(HasSubstr("VTS_02")));
    // Each case damages one byte or word of the menu disc's information files, as the standard lays them out.
    const auto u16 = [](QByteArray& file, qsizetype at) { return qFromBigEndian<uint16_t>(file.constData() + at); };
    const auto u32 = [](QByteArray& file, qsizetype at) { return qFromBigEndian<uint32_t>(file.constData() + at); };
    const auto put16 = [](QByteArray& file, qsizetype at, uint16_t value) { qToBigEndian(value, file.data() + at); };
    const auto put32 = [](QByteArray& file, qsizetype at, uint32_t value) { qToBigEndian(value, file.data() + at); };
    // The first chain of the title set's table of program chains.
    const auto firstChain = [&](QByteArray& set) {
        const qsizetype table = qsizetype(u32(set, 0xCC)) * 2048;
        return table + qsizetype(u32(set, table + 12));
    };
    // The commands of that chain, which plays the first title and calls the menu as its last command.
    const auto titleCommands = [&](QByteArray& set) {
        const qsizetype chain = firstChain(set);
        return chain + u16(set, chain + 0xE4);
    };
    const auto titlePostCommand = [&](QByteArray& set) {
        const qsizetype commands = titleCommands(set);
        EXPECT_GT(u16(set, commands + 2), 0);
        return commands + 8 + 8 * u16(set, commands);
    };
    // The title's first command after its cells becomes `command`.
    const auto titleLastCommandBecomes = [&](const char* command) {
        return [&, command](QByteArray&, QByteArray& set) {
            set.replace(titlePostCommand(set), 8, QByteArray::fromHex(command));
        };
    };
    // The manager's first language unit of menus.
    const auto firstMenuUnit = [&](QByteArray& manager) {
        const qsizetype menus = qsizetype(u32(manager, 0xC8)) * 2048;
        return menus + qsizetype(u32(manager, menus + 12));
    };
    const auto firstMenuChain = [&](QByteArray& manager) {
        const qsizetype unit = firstMenuUnit(manager);
        return unit + qsizetype(u32(manager, unit + 12));
    };
    // The first command of the manager's first menu chain, which the case leaves without cells.
    const auto menuChainWithoutCells = [&](QByteArray& manager) {
        const qsizetype chain = firstMenuChain(manager);
        manager[chain + 2] = 0;
        manager[chain + 3] = 0;
        const qsizetype commands = chain + u16(manager, chain + 0xE4);
        EXPECT_GT(u16(manager, commands) + u16(manager, commands + 2), 0);
        return commands + 8;
    };
    // The last command of that chain, which leaves the menus.
    const auto menuChainWithoutCellsLastCommand = [&](QByteArray& manager) {
        const qsizetype first = menuChainWithoutCells(manager);
        EXPECT_GT(u16(manager, first - 8 + 2), 0);
        return first + 8 * u16(manager, first - 8);
    };
    const auto menuChainLastCommandBecomes = [&](const char* command) {
        return [&, command](QByteArray& manager, QByteArray&) {
            manager.replace(menuChainWithoutCellsLastCommand(manager), 8, QByteArray::fromHex(command));
        };
    };
    const auto firstPlayCommand = [&](QByteArray& manager) {
        const qsizetype firstPlay = u32(manager, 0x84);
        const qsizetype commands = firstPlay + u16(manager, firstPlay + 0xE4);
        EXPECT_GT(u16(manager, commands), 0);
        return commands + 8;
    };
    // A language unit of the manager's menus, before the disc's own (which becomes French), without chains: the
    // machine's language, English, takes it. The table's slack at the end of its sector takes the new bytes.
    const auto addEmptyMenuUnit = [&](QByteArray& manager) {
        const qsizetype menus = qsizetype(u32(manager, 0xC8)) * 2048;
        const int units = u16(manager, menus);
        const qsizetype size = qsizetype(u32(manager, menus + 4)) + 1;
        ASSERT_EQ(manager.mid(menus + size, 16), QByteArray(16, '\0'));
        QByteArray table = manager.mid(menus, size);
        for (int i = 0; i < units; ++i)
            put32(table, 12 + 8 * i, u32(table, 12 + 8 * i) + 8);
        table.replace(8, 2, "fr");
        QByteArray entry = QByteArray::fromHex("656E008000000000");
        put32(entry, 4, uint32_t(size + 8));
        table.insert(8, entry);
        table += QByteArray::fromHex("0000000000000007");
        put16(table, 0, uint16_t(units + 1));
        put32(table, 4, uint32_t(table.size() - 1));
        manager.replace(menus, table.size(), table);
    };
    struct Damage {
        const char* what;
        std::function<void(QByteArray& manager, QByteArray& set)> apply;
        const char* named = "VTS_01_0.IFO";
        bool backupsOnly = false; ///< The information files stay sound.
        /// The damage is in the title set's chains or commands: the title set is left out, its titles with it, and
        /// the disc plays its menu.
        bool leftOut = false;
    } damages[] = {
        {"a cell marked as in an angle block without a place in one",
         [&](QByteArray&, QByteArray& set) {
             const qsizetype chain = firstChain(set);
             set[chain + u16(set, chain + 0xE8)] = char(set[chain + u16(set, chain + 0xE8)] | 0x10);
         },
         "VTS_01_0.IFO", false, true},
        {"a chain whose next chain is beyond its table",
         [&](QByteArray&, QByteArray& set) { put16(set, firstChain(set) + 0x9C, 99); }, "VTS_01_0.IFO", false, true},
        {"a command that links to cell 0",
         [&](QByteArray&, QByteArray& set) {
             const qsizetype chain = firstChain(set);
             const qsizetype commands = chain + u16(set, chain + 0xE4);
             ASSERT_GT(u16(set, commands) + u16(set, commands + 2) + u16(set, commands + 4), 0);
             const char link[] = {0x20, 0x07, 0, 0, 0, 0, 0, 0};
             set.replace(commands + 8, 8, QByteArray(link, 8));
         },
         "VTS_01_0.IFO", false, true},
        {"a call that resumes at a cell that its chain has not",
         [&](QByteArray&, QByteArray& set) {
             const qsizetype chain = firstChain(set);
             const qsizetype commands = chain + u16(set, chain + 0xE4);
             const qsizetype call = commands + 8 + 8 * u16(set, commands);
             ASSERT_EQ(set.mid(call, 2), QByteArray::fromHex("3008"));
             set[call + 4] = char(0xF8);
         },
         "VTS_01_0.IFO", false, true},
        {"a title's last command that links to no place, where the machine stays past the last cell",
         titleLastCommandBecomes("2001000000000000"), "VTS_01_0.IFO", false, true},
        {"a title's last command that links to the tail of its chain, which runs it again",
         titleLastCommandBecomes("200100000000000D"), "VTS_01_0.IFO", false, true},
        {"a title's first command that links to no place, where the machine stays before the first cell",
         [&](QByteArray&, QByteArray& set) {
             // The chain's commands become this one alone, before its cells.
             const qsizetype commands = titleCommands(set);
             set.replace(commands, 6, QByteArray::fromHex("000100000000"));
             set.replace(commands + 8, 8, QByteArray::fromHex("2001000000000000"));
         },
         "VTS_01_0.IFO", false, true},
        {"a command that links by a reserved code", titleLastCommandBecomes("2001000000000004"), "VTS_01_0.IFO", false,
         true},
        {"a table of chapters that counts more titles than it holds",
         [&](QByteArray&, QByteArray& set) { put16(set, qsizetype(u32(set, 0xC8)) * 2048, 0x7FFF); }},
        {"a table of chapters in the backup alone that counts more titles than it holds",
         [&](QByteArray&, QByteArray& set) { put16(set, qsizetype(u32(set, 0xC8)) * 2048, 0x7FFF); }, "VTS_01_0.BUP",
         true},
        // The machine stays where such a command leaves it, before a cell that the chain has not.
        {"a menu chain without cells whose command links to nothing",
         [&](QByteArray& manager, QByteArray&) {
             const char stay[] = {char(0x80), 0, 0, 0, 0, 0, 0, 0};
             manager.replace(menuChainWithoutCells(manager), 8, QByteArray(stay, 8));
         },
         "VIDEO_TS.IFO has commands"},
        {"a menu chain without cells whose command links to its first cell",
         [&](QByteArray& manager, QByteArray&) {
             const char link[] = {0x20, 0x07, 0, 0, 0, 0, 0, 1};
             manager.replace(menuChainWithoutCells(manager), 8, QByteArray(link, 8));
         },
         "VIDEO_TS.IFO has commands"},
        // The machine enters each chain from the last before it reads a block, and its stack runs out.
        {"a menu chain without cells that goes on to itself as its next chain",
         [&](QByteArray& manager, QByteArray&) {
             manager.replace(menuChainWithoutCellsLastCommand(manager), 8, QByteArray(8, '\0'));
             put16(manager, firstMenuChain(manager) + 0x9C, 1);
         },
         "VIDEO_TS.IFO has commands"},
        // The machine turns round inside the library without end, as for the jumps below.
        {"a menu chain without cells whose last command links to that chain",
         menuChainLastCommandBecomes("2004000000000001"), "VIDEO_TS.IFO has commands"},
        {"a menu chain without cells whose last command enters its own menu again",
         menuChainLastCommandBecomes("3006000000420000"), "VIDEO_TS.IFO has commands"},
        {"a menu chain without cells whose last command jumps to the first play, which jumps to that chain",
         menuChainLastCommandBecomes("3006000000000000"), "VIDEO_TS.IFO has commands"},
        // The machine looks a menu up by the whole entry byte of its chain, and stops where it finds none.
        {"a first play that enters the title menu, whose chain's entry has a reserved bit set",
         [&](QByteArray& manager, QByteArray&) {
             manager.replace(firstPlayCommand(manager), 8, QByteArray::fromHex("3006000000420000"));
             const qsizetype entry = firstMenuUnit(manager) + 8;
             ASSERT_EQ(uint8_t(manager[entry]), 0x82);
             manager[entry] = char(0xC2);
         },
         "VIDEO_TS.IFO has commands"},
        // The first play has no chains: a link from it leads into the manager's menu chains.
        {"a first play that links to a chain that the manager's menus have not, before its jump",
         [&](QByteArray& manager, QByteArray&) {
             // The jump moves to second place, into the zeros after the table; the table counts both.
             const qsizetype first = firstPlayCommand(manager);
             ASSERT_EQ(manager.mid(first + 8, 8), QByteArray(8, '\0'));
             manager.replace(first + 8, 8, manager.mid(first, 8));
             manager.replace(first, 8, QByteArray::fromHex("2004000000000002"));
             put16(manager, first - 8, 2);
             put16(manager, first - 2, 8 + 2 * 8 - 1);
         },
         "VIDEO_TS.IFO has commands"},
        // It looks menus and chains up in the unit of its menus' language alone.
        {"a first play that jumps to the first menu chain, which one language unit has not",
         [&](QByteArray& manager, QByteArray&) {
             ASSERT_EQ(manager.mid(firstPlayCommand(manager), 8).toHex(), "3006000100c00000");
             addEmptyMenuUnit(manager);
         },
         "VIDEO_TS.IFO has commands"},
        {"a first play that enters the title menu, which one language unit has not",
         [&](QByteArray& manager, QByteArray&) {
             manager.replace(firstPlayCommand(manager), 8, QByteArray::fromHex("3006000000420000"));
             addEmptyMenuUnit(manager);
         },
         "VIDEO_TS.IFO has commands"},
        {"an address map of no length in a title set that the manager does not count",
         [&](QByteArray& manager, QByteArray& set) {
             put16(manager, 0x3E, 0);
             put32(set, qsizetype(u32(set, 0xE4)) * 2048, 0);
         }},
    };
    const auto read = [](const QString& name) {
        QFile file(QDir(DiscFolder()).filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        const QString folder = ScratchPath(QString("damaged-%1/VIDEO_TS").arg(&damage - damages));
        QDir().mkpath(folder);
        const QByteArray soundManager = read("VIDEO_TS.IFO");
        const QByteArray soundSet = read("VTS_01_0.IFO");
        QByteArray manager = soundManager;
        QByteArray set = soundSet;
        damage.apply(manager, set);
        for (const auto& [name, bytes, sound] :
             {std::tuple{"VIDEO_TS", manager, soundManager}, std::tuple{"VTS_01_0", set, soundSet}}) {
            for (const char* suffix : {".IFO", ".BUP"}) {
                QFile file(QDir(folder).filePath(name + QString(suffix)));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(damage.backupsOnly && QString(suffix) == ".IFO" ? sound : bytes);
            }
        }
        for (const QString& file : QDir(DiscFolder()).entryList({"*.VOB"}, QDir::Files))
            QFile::copy(QDir(DiscFolder()).filePath(file), QDir(folder).filePath(file));
        QString reason;
        auto session = DvdSession::Open(folder, &reason);
        if (!damage.leftOut) {
            EXPECT_FALSE(session);
            EXPECT_THAT(reason.toStdString(), HasSubstr(damage.named));
            continue;
        }
        ASSERT_TRUE(session) << reason.toStdString();
        EXPECT_THAT((*session)->ReadFailures().latest.join("\n").toStdString(), HasSubstr(damage.named));
        EXPECT_NE((*session)->PlayTitle(1), S_OK);
        EXPECT_NE((*session)->PlayChapterInTitle(2, 2), S_OK);
        const std::vector<DvdNotice> notices = (*session)->TakeNotices();
        EXPECT_TRUE(std::ranges::any_of(notices, [](const DvdNotice& notice) {
            return notice.kind == DvdNotice::Kind::Warning && notice.value == int64_t(DvdWarning::Open);
        }));
    }
}

} // namespace

TEST(DvdInformationFiles, ChainsThatLeadRoundThroughTheManagerAndATitleSetBeforeACellAreRefused)
{
    // On each refused disc the machine goes from chain to chain without end inside one read, and the disc's thread
    // stays there for good.
    const QString stillMenu = R"(<pgc entry="title"><vob file="still.mpg" pause="inf"/></pgc>)";
    enum class Opens { Refused, WithoutTheTitleSet, Plays };
    struct Case {
        const char* what;
        DiscProgram program;
        Opens opens = Opens::Refused;
    } cases[] = {
        {"a title set's menu chain without cells that jumps to the manager's chain by its number, which enters that "
         "menu",
         {.managerMenus = R"(<pgc entry="title"><pre>jump titleset 1 menu;</pre></pgc>)",
          .titleSetMenus = R"(<pgc entry="root"><pre>jump vmgm menu 1;</pre></pgc>)"}},
        {"a title set's root menu without cells that enters the manager's title menu, which enters that root menu",
         {.managerMenus = R"(<pgc entry="title"><pre>jump titleset 1 menu entry root;</pre></pgc>)",
          .titleSetMenus = R"(<pgc entry="root"><pre>jump vmgm menu entry title;</pre></pgc>)"}},
        {"a first play that enters a title set's menu which leads round through the manager's menu",
         {.firstPlay = "jump titleset 1 menu;",
          .managerMenus = R"(<pgc entry="title"><pre>jump titleset 1 menu entry root;</pre></pgc>)",
          .titleSetMenus = R"(<pgc entry="root"><pre>jump vmgm menu entry title;</pre></pgc>)"}},
        {"a title set's menu chain without cells that jumps to the first play, which enters that menu",
         {.firstPlay = "jump titleset 1 menu;",
          .managerMenus = stillMenu,
          .titleSetMenus = R"(<pgc entry="root"><pre>jump vmgm fpc;</pre></pgc>)"}},
        {"a title whose first command calls the manager's chain without cells that jumps to that title",
         {.firstPlay = "jump title 1;",
          .managerMenus = stillMenu + R"(<pgc><pre>jump title 1;</pre></pgc>)",
          .titles = R"(<pgc><pre>call vmgm menu 2;</pre><vob file="title.mpg"/></pgc>)"}},
        {"a menu with cells whose first command jumps to a chain without cells that jumps back to it",
         {.managerMenus = R"(<pgc entry="title"><pre>jump vmgm menu 2;</pre><vob file="still.mpg" pause="inf"/></pgc>
                            <pgc><pre>jump vmgm menu 1;</pre></pgc>)"}},
        // A circle within the title set leaves it out, and the manager's menu plays.
        {"a title whose first command calls its title set's menu without cells that jumps to that title",
         {.managerMenus = stillMenu,
          .titleSetMenus = R"(<pgc entry="root"><pre>jump title 1;</pre></pgc>)",
          .titles = R"(<pgc><pre>call menu;</pre><vob file="title.mpg"/></pgc>)"},
         Opens::WithoutTheTitleSet},
        // The machine comes to a cell on the way round, or may.
        {"a title set's menu without cells that returns to the manager's menu, which plays",
         {.firstPlay = "jump titleset 1 menu;",
          .managerMenus = stillMenu,
          .titleSetMenus = R"(<pgc entry="root"><pre>jump vmgm menu 1;</pre></pgc>)"},
         Opens::Plays},
        {"a menu that jumps back to a title set's menu without cells only when a register says so",
         {.firstPlay = "jump titleset 1 menu;",
          .managerMenus = R"(<pgc entry="title"><pre>if (g3 == 1) jump titleset 1 menu;</pre>
                            <vob file="still.mpg" pause="inf"/></pgc>)",
          .titleSetMenus = R"(<pgc entry="root"><pre>g3 = 0; jump vmgm menu 1;</pre></pgc>)"},
         Opens::Plays},
        {"a title that resumes from the manager's chain without cells that it calls first",
         {.firstPlay = "jump title 1;",
          .managerMenus = stillMenu + "<pgc><pre>resume;</pre></pgc>",
          .titles = R"(<pgc><pre>call vmgm menu 2;</pre><vob file="title.mpg"/></pgc>)"},
         Opens::Plays},
    };
    for (const Case& disc : cases) {
        SCOPED_TRACE(disc.what);
        QString reason;
        auto session = DvdSession::Open(ProgramDisc(disc.program), &reason);
        if (disc.opens == Opens::Refused) {
            EXPECT_FALSE(session);
            EXPECT_THAT(reason.toStdString(), HasSubstr("VIDEO_TS.IFO has commands"));
            continue;
        }
        ASSERT_TRUE(session) << reason.toStdString();
        EXPECT_EQ((*session)->Next().kind, DvdSession::Step::Kind::Pack);
        const std::string failures = (*session)->ReadFailures().latest.join("\n").toStdString();
        if (disc.opens == Opens::WithoutTheTitleSet) {
            EXPECT_THAT(failures, HasSubstr("VTS_01_0.IFO"));
            EXPECT_NE((*session)->PlayTitle(1), S_OK);
        } else {
            EXPECT_THAT(failures, testing::Not(HasSubstr("VTS_01_0.IFO")));
        }
    }
}
