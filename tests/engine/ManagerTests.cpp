/*
 * Checks how a graph gets its filters: the byte patterns that recognise a file, the sorting of
 * candidate filters, and whole graphs built from generated films, scripted sources and discs. The
 * graph tests put settings, registrations or overrides in place first and then make a new graph,
 * so that it is built under them. They judge the outcome by the result code, by the names of the
 * filters in the graph, and often by playing to the end. Settings, the key store and the
 * registered filters are state outside the graph, which is why tests that change them in several
 * steps also put them back along the way.
 */
#include "engine/CheckBytes.h"
#include "engine/FGManagerKinds.h"
#include "engine/FilterMapper2.h"
#include "engine/RenderMedia.h"
#include "filters/decoders/audio/MpaDecFilter.h"
#include "filters/decoders/mpeg2/Mpeg2DecFilter.h"
#include "filters/decoders/video/ORVVideoDecSettings.h"
#include "platform/base/KeyStore.h"
#include "platform/base/SharedLibrary.h"
#include "platform/graph/ClassIds.h"
#include "platform/graph/Plugin.h"
#include "platform/stock/StockFilters.h"
#include "plugins/renderer/RendererPlugin.h"
#include "settings/Settings.h"
#include "support/CaptureSink.h"
#include "support/DiscFixtures.h"
#include "support/Fixtures.h"
#include "support/Printers.h"
#include "support/ScriptedSource.h"

#include <gmock/gmock.h>

#include <future>

using testing::AllOf;
using testing::Contains;
using testing::ElementsAre;
using testing::Not;

namespace {

/// Each test starts from the default settings and an empty key store.
class Manager : public testing::Test {
protected:
    // The settings are global to the process, so without this reset a flag that one test switches
    // off would still be off in the next.
    void SetUp() override
    {
        CurrentSettings() = {};
        RegisterStockFilters();
    }

    // Tells whether some filter takes the plug-in's media type. Each call builds a new graph, so
    // two calls around a change of settings or registration compare before with after. Rendering
    // alone is not enough: the single sample must also play through with S_OK.
    static bool RendersThePluginsType()
    {
        const auto graph = MakeCom<CFGManagerPlayer>();
        const auto source =
            MakeCom<CScriptedSource>(CMediaType{kRendererPluginType.major, kRendererPluginType.sub, FORMAT_None},
                                     std::vector<CapturedSample>(1));
        graph->AddFilter(*source, "Source");
        return Succeeded(graph->Render(source->Output())) && PlayToEnd(*graph) == S_OK;
    }

    // One second of H.264 picture and a FLAC tone in Matroska, so that a graph needs a splitter
    // and a decoder for either stream.
    static QString Film()
    {
        return FfmpegFixture("film.mkv",
                             "-f lavfi -i testsrc2=s=64x48:d=1 -f lavfi -i sine=d=1 -c:v libx264 -c:a flac");
    }

    // The names come in the graph's own order of enumeration; callers that look for one filter use
    // Contains and do not depend on that order.
    static QStringList FilterNames(IFilterGraph& graph)
    {
        QStringList names;
        for (IBaseFilter* filter : graph.EnumFilters())
            names.append(filter->Name());
        return names;
    }

    // Must stay declared before the redirect that is built from it: members are destroyed in
    // reverse order, so the redirect goes while the store still exists.
    KeyStore keys;
    KeyStoreRedirect redirect{keys};
};

/// A source whose `Load` waits until it is told to give up.
class CStalledSource final : public CSource, public IFileSourceFilter, public IAMOpenProgress {
public:
    static constexpr CLSID kClsid = "5B1B4F0C-6F0E-4B7B-9A53-0C7D6E3A9111"_guid;
    // Static because the manager makes the instance through the factory, and the test has no
    // pointer to it. The event tells the test's second thread that Load has been entered.
    static inline CAMEvent loading{CAMEvent::Reset::Automatic};

    CStalledSource() : CSource(kClsid) {}

    // Besides the file source it offers IAMOpenProgress, whose AbortOperation is the one thing
    // that ends Load. Other interfaces are left to the base class.
    void* NonDelegatingQueryInterface(const IID& iid) override
    {
        void* found = FindInterface<IFileSourceFilter, IAMOpenProgress>(this, iid);
        return found ? found : CSource::NonDelegatingQueryInterface(iid);
    }
    HRESULT Load(const QString&, const CMediaType*) override
    {
        // Set before the wait, or the thread that is to abort would never start and both would
        // wait for each other. An abort that arrives between these two lines is not lost, since
        // the event stays set until it is waited for.
        loading.Set();
        m_aborted.Wait();
        return E_ABORT;
    }
    QString GetCurFile() const override { return {}; }
    OpenProgress QueryProgress() override { return {}; }
    void AbortOperation() override { m_aborted.Set(); }

private:
    CAMEvent m_aborted;
};

} // namespace

TEST(CheckBytes, MatchesGroupsOfMaskedBytes)
{
    // A pattern is a list of groups of offset, length, mask and value, the last two in
    // hexadecimal. On this file "-2,2,,7788" counts from the end and compares 77 88, and an empty
    // mask compares whole bytes. With "0,2,FF00,1AFF" the second byte is masked out on both sides,
    // so 00 agrees with FF.
    const auto file = MakeFileFromBytes({0x1A, 0x00, 0x77, 0x88});
    const std::pair<const char*, bool> cases[] = {
        {"0,2,,1A00", true},     {"0,2,F0,1000", true}, {"0,1,,1A, -2,2,,7788", true},
        {"0,2,FF00,1AFF", true}, {"0,2,,1A01", false},  {"0,1,,1A,-2,2,,7789", false},
        {"0,1,,1A,0", false},    {"3,2,,8800", false},  {"0,2,,1A", false},
        {",1,,1A", false},       {"-9,1,,1A", false},   {"", false},
    };
    for (const auto& [pattern, matches] : cases)
        EXPECT_EQ(MatchesCheckBytes(*file, pattern), matches) << pattern;
}

TEST(FilterList, OrdersByGroupAndMeritWithFilesAheadOfTheirTwins)
{
    const CLSID twin = FourCCGuid(1);
    const auto file = [](const CLSID& clsid, const char* name, Merit64 merit) {
        return std::make_shared<CFGFilterFile>(clsid, "", name, merit);
    };
    CFGFilterList list;
    // The group outranks merit: this has a very high merit but sorts behind everything in group 0.
    list.Add(file(FourCCGuid(2), "later group", kMeritAboveRegistry), 1);
    list.Add(file(twin, "twin's file", kMeritUse), 0);
    list.Add(file(FourCCGuid(3), "loose", kMeritUse + 1), 0);
    // Equal in merit to "loose" and added after it, yet sorted ahead because of the last argument.
    list.Add(file(FourCCGuid(4), "exact", kMeritUse + 1), 0, true);
    // One below kMeritUse, so it is dropped from the sorted list.
    list.Add(file(FourCCGuid(5), "too low", kMeritUse - 1), 0);
    list.Add(std::make_shared<CFGFilterRegistry>(FilterRegistration{twin, "twin"}, kMeritUse + 2), 0);
    // A second registry entry with the same class id is left out although its merit is higher; the
    // first one added stays. The file with that class id moves ahead of "twin" in spite of its
    // lower merit.
    list.Add(std::make_shared<CFGFilterRegistry>(FilterRegistration{twin, "shadowed"}, kMeritUse + 3), 0);

    QStringList names;
    for (const DescriptorPtr& descriptor : list.Sorted())
        names.append(descriptor->GetName());
    EXPECT_THAT(names, ElementsAre("twin's file", "twin", "exact", "loose", "later group"));
}

TEST_F(Manager, ASourceThatIsSwitchedOffLeavesItsSplitterAtLowMerit)
{
    CurrentSettings().DSVidRen = VideoRendererKind::NullAny;
    CurrentSettings().AudioRendererType = kNullAudioRendererName.toString();
    CurrentSettings().SrcFilters.setFlag(InternalSource::Matroska, false);
    const auto graph = MakeCom<CFGManagerPlayer>();
    // S_OK and not merely success: a graph that leaves a stream unrendered reports
    // VFW_S_PARTIAL_RENDER, which also counts as succeeded.
    ASSERT_EQ(graph->RenderFile(Film()), S_OK);
    EXPECT_THAT(FilterNames(*graph), Contains("Matroska Splitter (low merit)"));
    EXPECT_EQ(PlayToEnd(*graph), S_OK);
}

TEST_F(Manager, RealMediaPlaysThroughItsOwnFiltersAndTheirSwitches)
{
    CurrentSettings().DSVidRen = VideoRendererKind::NullUncompressed;
    CurrentSettings().AudioRendererType = kNullAudioRendererName.toString();
    CurrentSettings().SrcFilters.setFlag(InternalSource::RealMedia, false);
    // Source and decoder have separate switches. With both off the film must still play, through
    // the low-merit entries of the same filters.
    CurrentSettings().TraFilters.setFlag(InternalDecoder::RealVideo, false);
    const QString film = FfmpegFixture("film.rm", "-f lavfi -i testsrc2=s=64x48:d=1 -f lavfi -i sine=d=1 -c:v rv20 "
                                                  "-c:a ac3");
    const auto graph = MakeCom<CFGManagerPlayer>();
    ASSERT_EQ(graph->RenderFile(film), S_OK);
    EXPECT_THAT(FilterNames(*graph),
                testing::IsSupersetOf({"RealMedia Splitter (low merit)", "RealVideo Decoder (low merit)"}));
    EXPECT_EQ(PlayToEnd(*graph), S_OK);
}

TEST_F(Manager, AVideoFormatThatIsSwitchedOffGoesToARegisteredDecoderFirst)
{
    CurrentSettings().DSVidRen = VideoRendererKind::NullUncompressed;
    const QString film = FfmpegFixture("mpeg4.mkv", "-f lavfi -i testsrc2=s=64x48:d=1 -c:v mpeg4");
    // Builds and plays a new graph per call, so the second call sees the flag that was changed in
    // between.
    const auto filters = [&] {
        const auto graph = MakeCom<CFGManagerPlayer>();
        EXPECT_EQ(graph->RenderFile(film), S_OK);
        EXPECT_EQ(PlayToEnd(*graph), S_OK);
        return FilterNames(*graph);
    };
    const QString ours = ORVVideoDecSettings::kFilterName;
    EXPECT_THAT(filters(), AllOf(Contains(ours), Not(Contains("Video Decompressor"))));
    CurrentSettings().FFmpegFilters.setFlag(SoftwareVideoFormat::Xvid, false);
    EXPECT_THAT(filters(), AllOf(Contains("Video Decompressor"), Not(Contains(ours))));
}

TEST_F(Manager, NamesTheStreamThatFoundNoRenderer)
{
    CurrentSettings().AudioRendererType = kNullAudioRendererName.toString();
    const auto graph = MakeCom<CFGManagerPlayer>();
    // The video carries the unknown code ZZZZ, so no decoder takes it while the audio renders.
    // That gives a partial success with exactly one dead end, whose path starts at the video
    // stream.
    const QString film = FfmpegFixture("odd.mkv", "-f lavfi -i testsrc2=s=64x48:d=1 -f lavfi -i sine=d=1 "
                                                  "-c:a flac -allow_raw_vfw 1 -c:v huffyuv -tag:v ZZZZ -strict -2");
    ASSERT_EQ(graph->RenderFile(film), VFW_S_PARTIAL_RENDER);
    ASSERT_EQ(graph->GetDeadEndCount(), 1u);
    const DeadEndPath deadEnd = *graph->GetDeadEndPath(0);
    EXPECT_TRUE(deadEnd.steps.first().endsWith("(Video 1)"));
    EXPECT_EQ(deadEnd.types.front().majortype, MEDIATYPE_Video);

    EXPECT_EQ(MakeCom<CFGManagerPlayer>()->RenderFile(film + ".missing"), VFW_E_NOT_FOUND);
}

TEST_F(Manager, AbortEndsALoadThatHoldsTheManager)
{
    FilterMapper().RegisterFilter({.clsid = CStalledSource::kClsid, .factory = MakeObject<CStalledSource>});
    keys.Set(kClassesRootKey.toString() + "\\stall", "Source Filter", CStalledSource::kClsid.ToString());
    const auto graph = MakeCom<CFGManagerPlayer>();
    // Declared after the graph on purpose: the future's destructor waits for the thread, which
    // therefore ends before the graph is released.
    auto aborting = std::async(std::launch::async, [&] {
        CStalledSource::loading.Wait();
        graph->Abort();
    });
    EXPECT_EQ(graph->RenderFile("stall://film"), E_ABORT);
    // The source that was being loaded must not stay behind in the graph.
    EXPECT_TRUE(graph->EnumFilters().empty());
}

TEST_F(Manager, ACapturedPluginIsUsedWithoutBeingInstalled)
{
    CFilterMapper2 mapper;
    mapper.Register(RendererPluginPath());
    // A film is no filter library, so it adds nothing and the count stays at one.
    mapper.Register(Film());
    ASSERT_EQ(mapper.Filters().size(), 1u);
    EXPECT_FALSE(keys.HasKey(kRendererPluginKey));
    EXPECT_FALSE(RendersThePluginsType());

    CurrentSettings().FilterOverrides = mapper.Filters();
    EXPECT_TRUE(RendersThePluginsType());
    CurrentSettings().FilterOverrides[0].disabled = true;
    EXPECT_FALSE(RendersThePluginsType());

    // The override is still disabled here, so the plug-in is found by its place and file name
    // alone. The copy is removed afterwards, or later tests that expect no renderer for this type
    // would find it.
    const QString inCodecFolder = ScratchFile("home/codec/VP6DEC.ax", FileContents(RendererPluginPath()));
    EXPECT_TRUE(RendersThePluginsType());
    QFile::remove(inCodecFolder);
}

TEST_F(Manager, OfTwoExternalFiltersPreferredAlikeTheLaterEntryIsTriedFirst)
{
    CFilterMapper2 mapper;
    mapper.Register(RendererPluginPath());
    ASSERT_EQ(mapper.Filters().size(), 1u);
    FilterOverride plugin = mapper.Filters().front();
    plugin.loadType = FilterOverride::Load::Preferred;
    // The null renderer takes every type; both entries name the plug-in's.
    const FilterOverride anything{.displayName = FindClass(CLSID_NullRenderer)->DisplayName(),
                                  .mediaTypes = plugin.mediaTypes,
                                  .loadType = FilterOverride::Load::Preferred};
    // Returns what the graph holds besides the source, so the comparisons below also prove that
    // the filter tried second was not left in.
    const auto rendered = [] {
        const auto graph = MakeCom<CFGManagerPlayer>();
        const auto source =
            MakeCom<CScriptedSource>(CMediaType{kRendererPluginType.major, kRendererPluginType.sub, FORMAT_None},
                                     std::vector<CapturedSample>(1));
        graph->AddFilter(*source, "Source");
        EXPECT_TRUE(Succeeded(graph->Render(source->Output())));
        QStringList names = FilterNames(*graph);
        names.removeAll("Source");
        return names;
    };
    CurrentSettings().FilterOverrides = {plugin, anything};
    EXPECT_EQ(rendered(), QStringList{FindClass(CLSID_NullRenderer)->name});
    CurrentSettings().FilterOverrides = {anything, plugin};
    EXPECT_EQ(rendered(), QStringList{plugin.name});
    CurrentSettings().FilterOverrides.clear();
}

TEST_F(Manager, AnInstalledPluginIsUsedUnlessTheUserBlocksIt)
{
    const SharedLibrary plugin = *SharedLibrary::Load(RendererPluginPath());
    // Runs the plug-in's own registration, which writes to the redirected key store; the library
    // stays loaded while its exports are in use.
    ASSERT_EQ(plugin.Find<decltype(DllRegisterServer)>("DllRegisterServer")(), S_OK);
    EXPECT_TRUE(RendersThePluginsType());

    CurrentSettings().FilterOverrides = {
        {.displayName = FindClass(kSampleRendererClsid)->DisplayName(), .loadType = FilterOverride::Load::Blocked}};
    EXPECT_FALSE(RendersThePluginsType());

    // Lifted before unregistering, so that the last failure comes from the missing registration
    // and not from the block.
    CurrentSettings().FilterOverrides.clear();
    ASSERT_EQ(plugin.Find<decltype(DllUnregisterServer)>("DllUnregisterServer")(), S_OK);
    EXPECT_FALSE(RendersThePluginsType());
}

TEST_F(Manager, ADemultiplexerWithoutStreamsRendersNothingAndFails)
{
    const auto graph = MakeCom<CFGManagerPlayer>();
    const auto empty = MakeCom<CCaptureSink>();
    ASSERT_EQ(graph->AddFilter(*empty, "empty"), S_OK);
    // A capture sink has no output pins. Connecting them is then a harmless S_FALSE, which the
    // demultiplexer's rendering must turn into a failure.
    EXPECT_EQ(graph->ConnectFilterOutputs(*empty, nullptr), S_FALSE);
    EXPECT_EQ(RenderDemultiplexerOutputs(*graph, *empty), VFW_E_CANNOT_RENDER);
}

TEST_F(Manager, DiscNavigatorReachesTheRenderersThroughOurDecoders)
{
    for (const QString& path : {DiscFolder(), DiscImage()}) {
        SCOPED_TRACE(path.toStdString());
        const auto graph = MakeCom<CFGManagerDVD>(nullptr);
        ASSERT_EQ(graph->RenderFile(path), S_OK);
        IBaseFilter* navigator = nullptr;
        for (IBaseFilter* filter : graph->EnumFilters()) {
            if (filter->GetClassID() == CLSID_DVDNavigator)
                navigator = filter;
        }
        ASSERT_NE(navigator, nullptr);
        std::vector<CLSID> next;
        std::vector<QString> nextPins;
        for (const ComPtr<IPin>& pin : navigator->EnumPins()) {
            // Fatal, because the next lines follow the connection and would dereference null.
            ASSERT_NE(pin->ConnectedTo(), nullptr) << pin->Name().toStdString();
            next.push_back(pin->ConnectedTo()->Filter().GetClassID());
            nextPins.push_back(pin->ConnectedTo()->Name());
        }
        // Video and its sub-pictures meet in the MPEG-2 decoder, which draws them into the pictures.
        EXPECT_THAT(next, ElementsAre(CMpeg2DecFilter::kClsid, CMpaDecFilter::kClsid, CMpeg2DecFilter::kClsid));
        EXPECT_EQ(nextPins[2], "SubPicture");
        EXPECT_THAT(FilterNames(*graph), AllOf(Contains("DVD Navigator"), Contains("Video Mixing Renderer 9")));
        // The same graph, already holding a disc, must turn down a path without one.
        EXPECT_EQ(graph->RenderFile(ScratchPath("no disc")), E_INVALIDARG);
    }
}
