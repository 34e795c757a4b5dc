/*
 * Checks the Shoutcast source from the bottom up: first its parsers on hand-made bytes, then the
 * whole filter against a local server. Block and Body build the stream's layout, runs of audio
 * with a length byte and a padded text between them, and TakeInPieces feeds it to a reader in cuts
 * of a chosen size. The filter tests call Load before anything else, and the last one plays a tone
 * through a graph into a sink to compare the delivered bytes with those sent.
 */
#include "filters/splitters/shoutcast/ShoutcastSource.h"
#include "platform/graph/FilterGraph.h"
#include "support/CaptureSink.h"
#include "support/Fixtures.h"
#include "support/LoopbackServer.h"

#include <gmock/gmock.h>

using testing::HasSubstr;
using testing::Not;

namespace {

QByteArray Block(const QByteArray& text)
{
    // The length byte counts units of 16 bytes, so the text is filled up with zeros to a multiple
    // of 16. The first text in Body has 41 bytes: 7 zeros make it 48, the length byte is 3 and the
    // whole block takes 49 bytes. The outer remainder keeps a text that already fits from getting
    // 16 zeros more.
    QByteArray padded = text;
    padded.append((16 - padded.size() % 16) % 16, '\0');
    return char(padded.size() / 16) + padded;
}

/// Audio of four intervals of 16 bytes, with a block after each of the first three.
QByteArray Body(const QByteArray& audio)
{
    return audio.mid(0, 16) + Block("StreamTitle='Rock 'n' Roll';StreamUrl='';") + audio.mid(16, 16) +
           QByteArray(1, '\0') + audio.mid(32, 16) + Block("StreamTitle='Next';") + audio.mid(48, 16);
}

Bytes TakeInPieces(IcyBodyReader& reader, const QByteArray& body, qsizetype piece)
{
    // Take adds to what audio already holds, and the reader keeps its place between calls, so a
    // cut may fall anywhere, even inside a block.
    Bytes audio;
    for (qsizetype at = 0; at < body.size(); at += piece)
        reader.Take(AsBytes(body.mid(at, piece)), audio);
    return audio;
}

/// Three seconds of a 1 kHz tone at 128 kbit/s, starting with a frame header.
QByteArray Tone()
{
    // The Xing frame and the ID3 tag are switched off because either would stand before the first
    // audio frame.
    return FfmpegOutput("-f lavfi -i sine=1000:d=3:r=44100 -c:a libmp3lame -b:a 128k -write_xing 0 "
                        "-id3v2_version 0 -f mp3");
}

} // namespace

TEST(IcyBody, StripsBlocksHoweverTheyArriveAndKeepsTheLatestTitle)
{
    QByteArray audio(64, 'a');
    for (qsizetype i = 0; i < audio.size(); ++i)
        audio[i] = char('a' + i % 26);
    for (const qsizetype piece : {1, 5, 1000}) {
        IcyBodyReader reader(16);
        Bytes taken;
        const QByteArray body = Body(audio);
        // The first two parts fed end right behind a block, 16 bytes of audio and 49 of block,
        // then 16 and the single zero byte, so that the title can be checked at that point.
        taken = TakeInPieces(reader, body.left(16 + 49), piece);
        EXPECT_EQ(reader.Title(), "Rock 'n' Roll") << "pieces of " << piece;
        EXPECT_EQ(reader.Url(), "");
        Append(taken, TakeInPieces(reader, body.mid(16 + 49, 17), piece));
        EXPECT_EQ(reader.Title(), "Rock 'n' Roll") << "a block of length 0 changes nothing";
        Append(taken, TakeInPieces(reader, body.mid(16 + 49 + 17), piece));
        EXPECT_EQ(reader.Title(), "Next");
        EXPECT_EQ(taken, ToBytes(AsBytes(audio))) << "pieces of " << piece;
    }
}

TEST(IcyBody, FindsABlockOutOfPlace)
{
    IcyBodyReader reader(64);
    // The interval is 64, yet the block begins after 10 bytes, and the whole input is 10 + 33 + 20
    // = 63 bytes. No block is due by count, so the reader has to recognise the text itself. The 10
    // bytes before the block do not come out as audio.
    const QByteArray early = QByteArray(10, 'a') + Block("StreamTitle='Early';") + QByteArray(20, 'b');
    Bytes audio;
    reader.Take(AsBytes(early), audio);
    EXPECT_EQ(reader.Title(), "Early");
    EXPECT_EQ(audio, ToBytes(AsBytes(QByteArray(20, 'b')))) << "what follows the block is audio";

    IcyBodyReader noLength(64);
    audio.clear();
    noLength.Take(AsBytes(QByteArray("StreamTitle='x';")), audio);
    EXPECT_EQ(audio.size(), 16U) << "without a length byte before it, the text is taken as audio";
}

TEST(IcyAddress, KeepsControlCharactersOutOfTheRequest)
{
    // A line break in the address, plain or percent-encoded, would end the request line early and
    // turn what follows into a header. Refusing such an address passes too.
    for (const QString url : {"http://127.0.0.1/radio\r\nX-Injected: 1", "127.0.0.1/radio%0D%0AX-Injected:%201"}) {
        const std::optional<IcyAddress> address = IcyAddress::Parse(url);
        if (!address)
            continue;
        const QByteArray request = address->Request(true);
        EXPECT_THAT(request.toStdString(), Not(HasSubstr("\r\nX-Injected"))) << url.toStdString();
        EXPECT_TRUE(request.startsWith("GET /radio")) << request.toStdString();
    }
    EXPECT_FALSE(IcyAddress::Parse("http://exa\r\nmple.com/"));
    EXPECT_FALSE(IcyAddress::Parse("ftp://example.com/"));
    EXPECT_EQ(IcyAddress::Parse("http://example.com")->path, "/");
    EXPECT_EQ(IcyAddress::Parse("http://example.com:0/")->port, 80);
    // The query stays in the path, the port stays out of the Host line, and with false there is no
    // User-Agent line.
    const QByteArray request = IcyAddress::Parse("http://example.com:8000/s?a=1")->Request(false);
    EXPECT_EQ(request, "GET /s?a=1 HTTP/1.0\r\nIcy-MetaData:1\r\nHost: example.com\r\nAccept: */*\r\n"
                       "Connection: Keep-Alive\r\n\r\n");
}

TEST(IcyHeaders, TakeOnlyAnIcyAnswer)
{
    const auto read = [](const QByteArray& answer) {
        IcyHeaderReader reader;
        for (const char c : answer) {
            if (reader.Take(uint8_t(c)) != IcyHeaderReader::State::Reading)
                break;
        }
        return reader;
    };
    // Names match in either case and with or without a space after the colon. The bit rate comes
    // in kilobits, so 128 gives 128000.
    const IcyHeaderReader icy = read("ICY 200 OK\r\nicy-br: 128\r\nICY-METAINT:8192\r\n\r\n");
    EXPECT_TRUE(icy.Accepted());
    EXPECT_EQ(icy.BitRate(), 128000U);
    EXPECT_EQ(icy.MetaInterval(), 8192U);
    EXPECT_FALSE(read("HTTP/1.0 200 OK\r\nicy-br:128\r\n\r\n").Accepted());
}

TEST(MpegAudioHeader, ReadsLayerThreeOnly)
{
    // 0x90 holds the bit rate index 9 in its upper four bits and the sampling rate index 0 in the
    // next two, which for MPEG-1 layer III mean 128 kbit/s and 44.1 kHz. The two top bits of 0xC0
    // mean one channel.
    const auto header = MpegAudioHeader::Parse(Bytes{0xFF, 0xFB, 0x90, 0xC0});
    ASSERT_TRUE(header);
    EXPECT_EQ(header->bitRate, 128000U);
    EXPECT_EQ(header->sampleRate, 44100U);
    EXPECT_EQ(header->channels, 1);
    EXPECT_FALSE(MpegAudioHeader::Parse(Bytes{0xFF, 0xFD, 0x90, 0x00})) << "layer II";
    EXPECT_FALSE(MpegAudioHeader::Parse(Bytes{0xFF, 0xFB, 0xF0, 0x00})) << "bit rate index 15";
    EXPECT_FALSE(MpegAudioHeader::Parse(Bytes{0xFF, 0xFB, 0x9C, 0x00})) << "sampling rate index 3";
}

TEST(ShoutcastSource, AsksAgainWithoutAUserAgentOnAFreshConnection)
{
    // The station breaks off the first request, so Load succeeds only by asking a second time,
    // which the request count confirms.
    const LoopbackServer station(IcyStationAnswer(
        {.audio = Tone(), .titleAt = [](size_t) { return QByteArray("Song"); }, .resetFirstRequest = true}));
    const auto source = MakeCom<CShoutcastSource>();
    ASSERT_EQ(source->Load(station.Url("/stream"), nullptr), S_OK);
    EXPECT_EQ(station.Requests(), 2);
    EXPECT_EQ(source->Load(station.Url("/stream"), nullptr), VFW_E_ALREADY_CONNECTED);
}

TEST(ShoutcastSource, RefusesAnOrdinaryWebServer)
{
    const LoopbackServer server(FileAnswer(Tone()));
    EXPECT_EQ(MakeCom<CShoutcastSource>()->Load(server.Url("/a.mp3"), nullptr), E_FAIL);
}

TEST(ShoutcastSource, DeliversTheStationsAudioInTimedChunksAndPlaysOutTheQueueWhenItHangsUp)
{
    const QByteArray tone = Tone();
    const LoopbackServer station(IcyStationAnswer(
        {.audio = tone, .titleAt = [&](size_t at) { return at < size_t(tone.size() / 2) ? "First" : "Second"; }}));
    const auto source = MakeCom<CShoutcastSource>();
    ASSERT_EQ(source->Load(station.Url("/"), nullptr), S_OK);
    const auto graph = MakeCom<CFilterGraph>();
    const auto sink = MakeCom<CCaptureSink>();
    graph->AddFilter(*source, "Source");
    graph->AddFilter(*sink, "Sink");
    ASSERT_EQ(graph->ConnectDirect(*source->Pins()[0], sink->Input(), nullptr), S_OK);
    const CMediaType type = *sink->Input().ConnectionMediaType();
    EXPECT_EQ(type.Format<WAVEFORMATEX>()->nSamplesPerSec, 44100U);
    EXPECT_EQ(type.Format<WAVEFORMATEX>()->nAvgBytesPerSec, 16000U);
    EXPECT_EQ(PlayToEnd(*graph), S_OK);

    const std::vector<CapturedSample> samples = sink->Samples();
    ASSERT_FALSE(samples.empty());
    // At 128 kbit/s a second takes 16000 bytes, so the first chunk of 5761 bytes lasts 5761 /
    // 16000 = 0.3600625 s, or 3600625 units of 100 ns.
    EXPECT_EQ(samples[0].data.size(), 5761U);
    EXPECT_EQ(samples[0].properties.stop, 3'600'625);
    for (size_t i = 1; i < samples.size(); ++i)
        EXPECT_EQ(samples[i].properties.start, samples[i - 1].properties.stop);
    EXPECT_EQ(sink->Payload(), ToBytes(AsBytes(tone))) << "every byte of audio, and nothing of the metadata";
    EXPECT_EQ(source->Title(), "Second");
    ComQuery<IMediaControl>(graph)->Stop();
}
