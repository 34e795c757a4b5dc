/*
 * Plays scripted packets through a decoder in a filter graph, from a scripted source into a
 * capturing sink, and builds the media types that such streams need. A test makes a stream and a
 * decoder, hands both to Decode and judges the samples that come back. Settings live in a key
 * store that outlasts the decoders, so a listener clears them between tests.
 */
#include "Decoding.h"

#include "platform/base/KeyStore.h"
#include "platform/graph/FilterGraph.h"
#include "support/ScriptedSource.h"
#include "util/GraphHelpers.h"

#include <gtest/gtest.h>

namespace {

/// A decoder stores its settings when it goes, and the next test expects the defaults.
struct SettingsEraser : testing::EmptyTestEventListener {
    // Runs once the test's body is over, when the decoders local to it have gone and have stored
    // their settings.
    void OnTestEnd(const testing::TestInfo&) override { KeyStore::Current().DeleteKey("Software\\Brannel\\Filters"); }
};

// The comma expression registers the listener while statics are initialised, before any test runs;
// googletest then owns it and deletes it.
const bool kErasesSettings = (testing::UnitTest::GetInstance()->listeners().Append(new SettingsEraser), true);

} // namespace

std::vector<CapturedSample> Decode(const CodedStream& stream, const ComPtr<CMpaDecFilter>& decoder,
                                   std::optional<REFERENCE_TIME> againFrom)
{
    const auto graph = MakeCom<CFilterGraph>();
    const auto source = MakeCom<CScriptedSource>(stream.type, stream.packets);
    const auto sink = MakeCom<CCaptureSink>();
    graph->AddFilter(*source, "source");
    graph->AddFilter(*decoder, "decoder");
    graph->AddFilter(*sink, "sink");
    // A refused type is a result here and not a failure, so callers that need sound must check for
    // an empty list.
    if (Failed(graph->ConnectDirect(source->Output(), *FindFreePin(decoder, PinDirection::Input), nullptr)))
        return {};
    EXPECT_EQ(graph->ConnectDirect(*FindFreePin(decoder, PinDirection::Output), sink->Input(), nullptr), S_OK);
    // Damaged streams may end in an error, so just a hang fails; the replay below must succeed.
    EXPECT_NE(PlayToEnd(*graph), VFW_E_TIMEOUT);
    if (againFrom) {
        EXPECT_EQ(ComQuery<IMediaSeeking>(graph)->SeekTo(*againFrom), S_OK);
        EXPECT_EQ(PlayToEnd(*graph), S_OK);
    }
    return sink->Samples();
}

ComPtr<CMpaDecFilter> SurroundDecoder()
{
    auto decoder = MakeCom<CMpaDecFilter>();
    decoder->SetOutputSampleFormat(DecoderSampleFormat::IeeeFloat);
    decoder->SetSpeakerLayout(SurroundFormat::Ac3, 7 | kAc3LfeFlag);
    decoder->SetSpeakerLayout(SurroundFormat::Dts, 9 | kDtsLfeFlag);
    decoder->SetSpeakerLayout(SurroundFormat::Aac, 0);
    return decoder;
}

CMediaType WaveType(const GUID& subtype, int channels, int bits, ByteSpan extra)
{
    CMediaType type{MEDIATYPE_Audio, subtype};
    type.SetFormat(WAVEFORMATEX{.nChannels = uint16_t(channels),
                                .nSamplesPerSec = 48000,
                                .wBitsPerSample = uint16_t(bits),
                                .cbSize = uint16_t(extra.size())},
                   extra);
    return type;
}

CMediaType Ps2Type(const GUID& subtype, int channels, uint32_t interleave)
{
    // The 32-bit interleave is split into low and high words, so 16 becomes {0, 16, 0} and no
    // padding slips in before it.
    const uint16_t extra[] = {0, uint16_t(interleave), uint16_t(interleave >> 16)};
    return WaveType(subtype, channels, 16, BytesOf(extra));
}
