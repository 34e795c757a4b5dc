/*
 * Loads two builds of a sound plug-in as shared libraries and tests each through its exported
 * functions and the filter that wraps its object. `SetUp` registers the plug-in and takes the one
 * filter found; `TearDown` lets go of it and checks that the library may then unload and that
 * unregistering leaves no entry. The tests choose a mode through an export, agree on types, and
 * then push bytes straight through the object or packets through a whole graph. Where the builds
 * differ, the expectation depends on `TakesFloat`.
 */
#include "platform/base/KeyStore.h"
#include "platform/base/Paths.h"
#include "platform/base/SharedLibrary.h"
#include "platform/graph/ClassRegistry.h"
#include "platform/graph/FilterGraph.h"
#include "platform/graph/MemAllocator.h"
#include "platform/graph/PropertyPages.h"
#include "platform/stock/MediaObjectFilter.h"
#include "support/OffscreenApplication.h"
#include "support/ScriptedSource.h"
#include "support/Sound.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using Side = IMediaObject::Side;

constexpr PcmFormat kCd{44100, 2, 16};

// Throws because a library has to be returned and the fixture calls this from a member
// initialiser, where an `ASSERT` cannot be used.
SharedLibrary Load(const QString& name)
{
    const auto library = SharedLibrary::Load(BinaryFolder() + "/lib" + name + ".so");
    return library ? *library : throw std::runtime_error("no plug-in");
}

// Sets the valid bits apart from the container: `Extensible(24, 20)` means 20 valid bits in three
// bytes. It also builds unsound types, such as 32 valid bits in a container of 24.
CMediaType Extensible(int bits, int validBits, bool isFloat = false)
{
    CMediaType type = PcmFormat{44100, 2, bits, isFloat}.ToExtensibleMediaType();
    type.Format<WAVEFORMATEXTENSIBLE>()->wValidBitsPerSample = uint16_t(validBits);
    return type;
}

class Plugin : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        // Has to come first, since the filters are found through the registration. Finding exactly
        // one also shows that no earlier test left an entry behind.
        ASSERT_EQ(Call("AudRegisterServer"), S_OK);
        const auto filters = CMediaObjectFilter::ForRegisteredPlugins();
        ASSERT_EQ(filters.size(), 1u);
        m_filter = filters[0];
    }

    void TearDown() override
    {
        // The filter still holds an object of the library here, so unloading must be refused.
        // Releasing the filter drops the last reference, and the same call must then agree.
        EXPECT_EQ(Call("DllCanUnloadNow"), S_FALSE);
        m_filter = nullptr;
        EXPECT_EQ(Call("DllCanUnloadNow"), S_OK);
        EXPECT_EQ(Call("AudUnregisterServer"), S_OK);
        EXPECT_TRUE(CMediaObjectFilter::ForRegisteredPlugins().empty());
    }

    HRESULT Call(const char* name) const { return m_library.Find<HRESULT()>(name)(); }
    void SetMode(int mode) const { m_library.Find<int(int)>("DSPSetCH")(mode); }
    bool TakesFloat() const { return GetParam() == std::string_view("QuelvoAud2"); }
    IMediaObject& Object() const { return m_filter->Object(); }

    // The output type is cleared first, so that the type of an earlier case cannot stand against
    // the new input type. Both sides then get the same type.
    bool SetTypes(const CMediaType& type) const
    {
        Object().ClearType(Side::Output);
        return Object().SetType(Side::Input, type) == S_OK && Object().SetType(Side::Output, type) == S_OK;
    }

    // The output is cut to the length that the object reports. Six bytes of 16-bit stereo hold one
    // whole frame and half of another, so four bytes may come back.
    Bytes Process(Bytes data) const
    {
        Object().ProcessInput(*MakeSample(data));
        data.resize(Object().ProcessOutput(data)->length);
        return data;
    }

    /// Plays the packets through the plug-in's filter to the end; what came out, or null when the graph would not
    /// connect or end.
    ComPtr<CCaptureSink> PlayThrough(const CMediaType& type, const std::vector<CapturedSample>& packets) const
    {
        const auto graph = MakeCom<CFilterGraph>();
        const auto source = MakeCom<CScriptedSource>(type, packets);
        const auto sink = MakeCom<CCaptureSink>();
        graph->AddFilter(*source, "source");
        graph->AddFilter(*m_filter, "plug-in");
        graph->AddFilter(*sink, "sink");
        // Pin 0 is the plug-in's input and pin 1 its output. The chain stops at the first step
        // that fails, so a graph that is not fully connected is never played.
        const bool played = graph->Connect(source->Output(), *m_filter->EnumPins()[0]) == S_OK &&
                            graph->Connect(*m_filter->EnumPins()[1], sink->Input()) == S_OK &&
                            PlayToEnd(*graph) == S_OK;
        return played ? sink : nullptr;
    }

    // Declared before the filter and so destroyed after it, which keeps the library's handle for
    // as long as the filter made from its code exists.
    const SharedLibrary m_library = Load(GetParam());
    ComPtr<CMediaObjectFilter> m_filter;
};

TEST_P(Plugin, AppliesItsOwnModeToEachKindOfSample)
{
    const auto words = BytesOfValues<int16_t>;
    const CMediaType cd = kCd.ToMediaType();
    // Mode 1 puts the right channel on both sides, mode 2 the left, and mode 3 half the
    // difference: 1000 and -2000 give 1500 and -1500. An odd difference stays whole, as 3 gives 2
    // and -1. Mono passes unchanged. Eight-bit samples lie around 128, so an equal pair gives 128.
    // With 20 valid bits in 24, 0x30 is the value 3; it gives 2 and -1, stored as 0x20 and
    // 0xFFFFF0 with the low four bits clear.
    const struct {
        int mode;
        CMediaType type;
        Bytes in;
        Bytes out;
    } cases[] = {
        {-1, cd, words({1, 2, 3}), words({1, 2, 3})},
        {1, cd, words({1000, -2000, 3}), words({-2000, -2000})},
        {2, cd, words({1000, -2000}), words({1000, 1000})},
        {3, cd, words({1000, -2000, 3, 0, -3, 0}), words({1500, -1500, 2, -1, -2, 1})},
        {3, PcmFormat{44100, 1, 16}.ToMediaType(), words({5, 5}), words({5, 5})},
        {5, PcmFormat{44100, 2, 8}.ToMediaType(), {255, 0, 200, 200}, {255, 0, 128, 128}},
        {1, Extensible(24, 20), {0x10, 2, 3, 0x40, 5, 0x86}, {0x40, 5, 0x86, 0x40, 5, 0x86}},
        {3, Extensible(24, 20), {0x30, 0, 0, 0, 0, 0}, {0x20, 0, 0, 0xF0, 0xFF, 0xFF}},
        {3, Extensible(32, 32), BytesOfValues<int32_t>({INT32_MAX, INT32_MAX}), Bytes(8)},
    };
    for (const auto& c : cases) {
        SetMode(c.mode);
        // Sets another mode in the other build, loaded into the same process. If the two shared
        // one variable, the results below would change.
        Load(TakesFloat() ? "QuelvoAud" : "QuelvoAud2").Find<int(int)>("DSPSetCH")(0);
        ASSERT_TRUE(SetTypes(c.type));
        EXPECT_EQ(Process(c.in), c.out) << "mode " << c.mode;
    }

    // Float is not clipped at 1: half the difference of 3 and -1 is 2 on the left and -2 on the
    // right.
    ASSERT_EQ(SetTypes(Extensible(32, 32, true)), TakesFloat());
    if (TakesFloat()) {
        EXPECT_EQ(Process(BytesOfValues<float>({3, -1})), BytesOfValues<float>({2, -2}));
    }
    // Mode 3 is still set from the last case and would turn 5 and 5 into 0 and 0. Getting them
    // back unchanged shows that a disabled plug-in passes sound through.
    ComQuery<IWMPPluginEnable>(&Object())->SetEnable(false);
    SetTypes(cd);
    EXPECT_EQ(Process(words({5, 5})), words({5, 5}));
}

TEST_P(Plugin, RefusesUnsoundAndUnequalTypes)
{
    // Says that it is extensible but ends after the plain header, so the fields of the extension
    // are not there to be read.
    CMediaType shortBlock = Extensible(16, 16);
    shortBlock.format.resize(sizeof(WAVEFORMATEX));
    CMediaType misaligned = kCd.ToMediaType();
    // Two channels of 16 bits need a block of 4 bytes, not 1.
    misaligned.Format<WAVEFORMATEX>()->nBlockAlign = 1;
    for (const CMediaType& type : {shortBlock, misaligned, Extensible(16, 8), Extensible(24, 32)})
        EXPECT_EQ(Object().SetType(Side::Input, type), DMO_E_TYPE_NOT_ACCEPTED);

    ASSERT_TRUE(SetTypes(kCd.ToMediaType()));
    EXPECT_FALSE(Object().AcceptsType(Side::Output, PcmFormat{48000, 2, 16}.ToMediaType()));
}

TEST_P(Plugin, HoldsAnInputUntilAllOfItIsOut)
{
    ASSERT_TRUE(SetTypes(kCd.ToMediaType()));
    // Twice 441 frames of 4 bytes, 20 ms in all, for a buffer that takes 10 ms. The start counts
    // units of 100 ns, so the second half begins at 7 + 100,000 = 100,007.
    const auto input = MakeSample(Bytes(2 * 4 * 441), {.start = 7});
    Bytes buffer(4 * 441);
    ASSERT_EQ(Object().ProcessInput(*input), S_OK);
    EXPECT_TRUE(Object().ProcessOutput(buffer)->incomplete);
    // Half of the first input is still inside, and new input must not overwrite it.
    EXPECT_EQ(Object().ProcessInput(*input), DMO_E_NOTACCEPTING);
    EXPECT_EQ(Object().ProcessOutput(buffer)->start, 100'007);
    EXPECT_EQ(Object().ProcessOutput(buffer)->length, 0u);
}

TEST_P(Plugin, RemovesTheVoiceInAGraphAndFollowsANewType)
{
    // The 440 Hz tone is equal on both sides, as a voice in the middle is; the 1000 Hz tone is on
    // the left alone. Half the difference cancels the first and leaves 0.4 / 2 = 0.2 of the
    // second.
    const Bytes song = StereoTones(44100, {{440, 0.4, 0.4}, {1000, 0.4, 0}});
    auto packets = PacketsOf(song, 4000);
    // One frame of two 3-byte samples that carries a new type in mid-stream. Its sides are equal,
    // so six zero bytes must come out, still as 24-bit sound.
    packets.push_back({Bytes(6, 0x11), {.mediaType = PcmFormat{48000, 2, 24}.ToMediaType()}});

    SetMode(3);
    const ComPtr<CCaptureSink> sink = PlayThrough(kCd.ToMediaType(), packets);
    ASSERT_TRUE(sink);

    const Bytes sound = sink->Payload();
    ASSERT_EQ(sound.size(), song.size() + 6);
    EXPECT_LT(LeftAmplitudeAt(440, sound, 44100), 0.4 / 1000);
    EXPECT_NEAR(LeftAmplitudeAt(1000, sound, 44100), 0.2, 0.001);
    EXPECT_EQ(sink->Samples().back().data, Bytes(6));
    EXPECT_EQ(PcmFormat::Of(sink->Samples().back().type)->bitsPerSample, 24);
}

TEST_P(Plugin, RemovesTheVoiceOfASoundThatItTakesOnlyConverted)
{
    // 64-bit float, which neither build takes: the host hands it over as 32-bit float, or as 16-bit to the build
    // without the float path.
    const Bytes words = StereoTones(44100, {{440, 0.4, 0.4}, {1000, 0.4, 0}});
    std::vector<double> doubles;
    for (const int16_t word : ValuesOf<int16_t>(words))
        doubles.push_back(word / 32768.0);
    const Bytes song = BytesOfValues(doubles);
    SetMode(3);
    const ComPtr<CCaptureSink> sink = PlayThrough(PcmFormat{44100, 2, 64, true}.ToMediaType(), PacketsOf(song, 8000));
    ASSERT_TRUE(sink);

    const std::optional<PcmFormat> heard = PcmFormat::Of(sink->Samples().at(0).type);
    ASSERT_TRUE(heard);
    EXPECT_EQ(*heard, (TakesFloat() ? PcmFormat{44100, 2, 32, true} : PcmFormat{44100, 2, 16}));
    Bytes sound = sink->Payload();
    if (TakesFloat()) {
        std::vector<int16_t> rounded;
        // Back to 16-bit words, so that one measure of amplitude serves both builds: 0.5 becomes
        // 16384.
        for (const float value : ValuesOf<float>(sound))
            rounded.push_back(int16_t(std::lrint(value * 32768)));
        sound = BytesOfValues(rounded);
    }
    ASSERT_EQ(sound.size(), words.size());
    EXPECT_LT(LeftAmplitudeAt(440, sound, 44100), 0.4 / 1000);
    EXPECT_NEAR(LeftAmplitudeAt(1000, sound, 44100), 0.2, 0.001);
}

TEST_P(Plugin, StoresOnlyAScaleFactorInRange)
{
    // The property page is made of widgets, which need an application. It is declared before the
    // sheet and so outlives it.
    const OwnOffscreenApplication<QApplication> application;
    QWidget sheet;
    const auto registration = FindClass(ComQuery<ISpecifyPropertyPages>(&Object())->GetPages().at(0));
    ASSERT_TRUE(registration);
    const auto page = ComQuery<IPropertyPage>(*registration->Create());
    page->SetObjects({&Object()});
    ASSERT_EQ(page->Activate(sheet, {{}, page->GetPageInfo().size}), S_OK);
    auto* edit = sheet.findChild<QLineEdit*>();
    EXPECT_EQ(edit->text(), "1.00");

    const QString key = QString("Software\\%1\\DSP Plugin").arg(GetParam());
    const auto stored = [&] { return KeyStore::Current().Get<uint32_t>(key, "ScaleFactor"); };
    // The factor is stored in units of 1/65536, so 0.5 becomes 32768. Text without a number stores
    // 65536, which is 1.00; blanks before a number and letters after it are ignored.
    for (const auto& [text, value] : {std::pair("abc", 65536u), std::pair("0", 0u), std::pair(" 0.5x", 32768u)}) {
        edit->setText(text);
        EXPECT_EQ(page->Apply(), S_OK);
        EXPECT_EQ(stored(), value);
    }

    edit->setText("1.5");
    // `Apply` shows a message box for 1.5 and waits for it. The shot is queued beforehand, so it
    // fires while the box is open and closes it; without it the test would hang.
    QTimer::singleShot(0, [&] { sheet.findChild<QMessageBox*>()->accept(); });
    EXPECT_EQ(page->Apply(), E_FAIL);
    // A refused value leaves the page dirty and the last good factor, 32768, in the store.
    EXPECT_TRUE(page->IsPageDirty());
    EXPECT_EQ(stored(), 32768u);
}

INSTANTIATE_TEST_SUITE_P(, Plugin, testing::Values("QuelvoAud2", "QuelvoAud"),
                         [](const auto& info) { return info.param; });

} // namespace
