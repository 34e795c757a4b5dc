// Tracks that ffmpeg does not write.

#include "Boxes.h"
#include "filters/splitters/mp4/MP4SplitterFilter.h"
#include "support/Demux.h"
#include "support/Fixtures.h"
#include "support/Printers.h"

#include <gmock/gmock.h>

#include <QFile>

using testing::ElementsAre;

namespace {

// Files put this data first, behind the eight bytes of its box header. Samples therefore start at
// offset 8 however large the movie box grows.
const QByteArray kData = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr uint32_t kDataOffset = 8;

/// One chunk of samples that are all alike.
QByteArray Tables(uint32_t count = 2, uint32_t size = 4, uint32_t duration = 500)
{
    return BoxOf("stts", Words({0, 1, count, duration})) + BoxOf("stsc", Words({0, 1, 1, count, 1})) +
           BoxOf("stsz", Words({0, size, count})) + BoxOf("stco", Words({0, 1, kDataOffset}));
}

// The track header gives a frame of 352 by 288 in 16.16 fixed point, apart from the size in the
// sample entry. At the usual time scale of 1000 the tables' durations are milliseconds. A second
// track in the same movie needs an id of its own.
QByteArray Track(const char* handler, const QByteArray& entry, const QByteArray& tables = Tables(), uint32_t id = 1,
                 uint32_t timeScale = 1000)
{
    const QByteArray header = BoxOf("tkhd", Words({0, 0, 0, id}) + Zeros(60) + Words({352 << 16, 288 << 16}));
    const QByteArray samples = BoxOf("minf", BoxOf("stbl", BoxOf("stsd", Words({0, 1}) + entry) + tables));
    return BoxOf("trak", header + BoxOf("mdia", BoxOf("mdhd", Words({0, 0, 0, timeScale, 0, 0x55C40000})) +
                                                    BoxOf("hdlr", Zeros(8) + handler + Zeros(13)) + samples));
}

QByteArray Visual(const char* type, const QByteArray& children = {})
{
    // Width 64 and height 48 share one word. The fixed part is 78 bytes long, and child boxes have
    // to start right behind it.
    return BoxOf(type, Zeros(24) + Words({64 << 16 | 48}) + Zeros(50) + children);
}

/// In stereo, 16 bits, at 1000 Hz.
QByteArray Sound(const QByteArray& type, const QByteArray& rest = {}, uint32_t version = 0)
{
    return BoxOf(type, Zeros(8) + Words({version << 16, 0, 2 << 16 | 16, 0, 1000 << 16}) + rest);
}

QByteArray Esds(uint8_t objectType, const QByteArray& info = {})
{
    // The inner parentheses matter: two chars added together would become one number. A length is
    // a single byte, whose top bit would announce another, so bodies must stay below 128 bytes.
    const auto descriptor = [](char tag, const QByteArray& body) { return tag + (char(body.size()) + body); };
    return BoxOf(
        "esds", Zeros(4) + descriptor(3, Zeros(3) + descriptor(4, char(objectType) + Zeros(12) + descriptor(5, info))));
}

QString FileOf(const QByteArray& movie)
{
    return ScratchFile("made.mp4", AsBytes(BoxOf("mdat", kData) + BoxOf("moov", movie)));
}

// Loads the file without playing it and lists what the first pin offers. A file that is refused
// gives an empty list, which is what the empty rows below expect.
std::vector<CMediaType> TypesOf(const QByteArray& track)
{
    const auto source = MakeCom<CMP4SourceFilter>();
    return Succeeded(source->Load(FileOf(track), nullptr)) ? source->Pins()[0]->EnumMediaTypes()
                                                           : std::vector<CMediaType>();
}

std::vector<std::string> Texts(const std::vector<CapturedSample>& samples)
{
    std::vector<std::string> texts;
    for (const CapturedSample& sample : samples)
        texts.emplace_back(AsText(sample.data));
    return texts;
}

std::vector<std::string> Play(const QByteArray& movie)
{
    return Texts(DemuxRun(MakeCom<CMP4SourceFilter>(), FileOf(movie)).Play().at(0));
}

} // namespace

TEST(Mp4Track, EntriesChooseTheSubtypes)
{
    const auto code = [](const char(&name)[5]) { return FourCCGuid(FourCC(name)); };
    // A code is offered as written and also in lower and upper case where these differ: three
    // forms for DivX, two for 3IV2. The empty rows include a time scale of 0, a track without
    // samples and a palette of 63 bytes, one short of 16 colours.
    const std::pair<QByteArray, std::vector<GUID>> cases[] = {
        {Track("vide", Visual("mp4v", Esds(0x20))), {code("mp4v"), code("MP4V")}},
        {Track("vide", Visual("mp4v", Esds(0x61))), {MEDIASUBTYPE_MPEG2_VIDEO}},
        {Track("vide", Visual("mp4v", Esds(0x6C))), {}},
        {Track("vide", Visual("3IV2")), {code("3IV2"), code("3iv2")}},
        {Track("vide", Visual("DivX")), {code("DivX"), code("divx"), code("DIVX")}},
        {Track("vide", Visual("avc1", BoxOf("avcC", Hex("01640028ffe1")))), {}},
        {Track("vide", Visual("divx"), Tables(), 1, 0), {}},
        {Track("vide", Visual("divx"), Tables(0)), {}},
        {Track("hint", Visual("divx")), {}},
        {Track("soun", Sound(Hex("6d730011"))), {FourCCGuid(0x11)}},
        {Track("soun", Sound(".mp3")), {MEDIASUBTYPE_MP3}},
        {Track("soun", Sound("mp4a", Esds(0x6B))), {MEDIASUBTYPE_MP3}},
        {Track("subp", BoxOf("mp4s", Zeros(8) + Esds(0xE0, Zeros(63)))), {}},
    };
    for (const auto& row : cases) {
        std::vector<GUID> subtypes;
        for (const CMediaType& type : TypesOf(row.first))
            subtypes.push_back(type.subtype);
        EXPECT_EQ(subtypes, row.second) << "row " << &row - cases;
    }
}

TEST(Mp4Track, FormatBlocksCarryTheConfiguration)
{
    const auto channelsOf = [](const char* config) {
        return TypesOf(Track("soun", Sound("mp4a", Esds(0x40, Hex(config))))).at(0).Format<WAVEFORMATEX>()->nChannels;
    };
    // In bits 1230 is 00010 0100 0110, whose last group says 6 channels. In 1200 that group is 0,
    // and two channels come out.
    EXPECT_EQ(channelsOf("1230"), 6);
    EXPECT_EQ(channelsOf("1200"), 2);

    // The picture parameter set is cut.
    const CMediaType avc =
        TypesOf(Track("vide", Visual("avc1", BoxOf("avcC", Hex("01640028fde1 00026764 01 000968"))))).at(0);
    const MPEG2VIDEOINFO info = *avc.Format<MPEG2VIDEOINFO>();
    // The second set claims 9 bytes but has one, so only the first is kept, with its two-byte
    // length: 4 bytes in all. 0x64 and 0x28 are the profile 100 and level 40, and the low bits of
    // 0xfd give lengths of 2 bytes.
    EXPECT_EQ(ToByteArray(avc.BytesAfter<MPEG2VIDEOINFO>()), Hex("00026764"));
    EXPECT_THAT((std::array{info.cbSequenceHeader, info.dwProfile, info.dwLevel, info.dwFlags}),
                ElementsAre(4, 100, 40, 2));

    // Colours are stored as brightness and two colour differences. Brightness 0x10 is black and
    // 0xeb white; the 0x00 and 0xff beyond them must be clamped. The size in the expected text is
    // the track header's.
    const QByteArray palette = Hex("00108080 00eb8080 00008080 00ff8080 0051f05a") + Zeros(44);
    const CMediaType vobSub = TypesOf(Track("subp", BoxOf("mp4s", Zeros(8) + Esds(0xE0, palette)))).at(0);
    EXPECT_THAT(std::string(AsText(vobSub.BytesAfter<SUBTITLEINFO>())),
                testing::HasSubstr("\nsize: 352x288\npalette: 000000,ffffff,000000,ffffff,153fff,"));
}

TEST(Mp4Track, CompressedMoviesAndCompactSizesAreRead)
{
    // The first chunk holds two samples and the second one. The sizes are packed in half bytes: 3,
    // 1, 2 and a filler. Offset 18 is the "a" in the data and 8 its start, so the second chunk
    // lies before the first in the file.
    const QByteArray tables = BoxOf("stts", Words({0, 1, 3, 1})) + BoxOf("stsc", Words({0, 2, 1, 2, 1, 2, 1, 1})) +
                              BoxOf("stz2", Words({0, 4, 3}) + Hex("3120")) + BoxOf("stco", Words({0, 2, 18, 8}));
    // Qt puts the unpacked size first, as the box does.
    const QByteArray packed = qCompress(BoxOf("moov", Track("vide", Visual("divx"), tables)));
    EXPECT_THAT(Play(BoxOf("cmov", BoxOf("dcom", "zlib") + BoxOf("cmvd", packed))), ElementsAre("abc", "d", "01"));
}

TEST(Mp4Track, SoundListedInSingleBytesIsJoined)
{
    // The words after the entry give 1 sample and 2 bytes a packet, then 4 bytes a frame. Four
    // listed bytes at a time scale of 4000 therefore last one frame at 1000 Hz.
    const QByteArray framesOfFour = Sound("twos", Words({1, 2, 4, 2}), 1);
    const QByteArray bytesOfFrames = Tables(8, 1, 1);
    EXPECT_THAT(Play(Track("soun", framesOfFour, bytesOfFrames, 1, 4000)), ElementsAre("0123", "4567"));
    // Two channels of one byte make a frame of 2 bytes, so the eight listed are four frames,
    // joined in one sample.
    EXPECT_THAT(Play(Track("soun", Sound("ulaw"), bytesOfFrames, 1, 2000)), ElementsAre("01234567"));
    // Here a "byte" lasts a whole frame, so it stands for one.
    EXPECT_THAT(Play(Track("soun", Sound("twos"), Tables(3, 1, 1))), ElementsAre("0123456789ab"));
    // A packet covers 64 frames and takes 6 bytes for both channels, so 128 entries stand for two
    // packets and 12 bytes.
    EXPECT_THAT(Play(Track("soun", Sound("ima4", Words({64, 3, 6, 2}), 1), Tables(128, 1, 1))),
                ElementsAre("012345", "6789ab"));
}

TEST(Mp4Track, ASeekLeavesAShorterTrackAtItsEnd)
{
    // The pictures last 4 * 500 ms and the sound 2 * 500 ms. A seek to 1.5 s finds the fourth
    // picture, bytes 12 to 15 of the data, while the sound has nothing left and must end without a
    // sample.
    const QByteArray movie = Track("vide", Visual("divx"), Tables(4)) + Track("soun", Sound("samr"), Tables(2), 2);
    const auto streams = DemuxRun(MakeCom<CMP4SourceFilter>(), FileOf(movie)).Play(kUnitsPerSecond * 3 / 2);
    EXPECT_THAT(Texts(streams.at(0)), ElementsAre("cdef"));
    EXPECT_THAT(Texts(streams.at(1)), ElementsAre());
}

TEST(Mp4Track, SamplesPastFourGibibytesAreFound)
{
    // Has to stay a constant: the braces of Words accept a 64-bit value only when the compiler can
    // see that it fits in 32 bits.
    constexpr int64_t kFar = int64_t(5) << 30;
    const QByteArray tables = BoxOf("stts", Words({0, 1, 2, 1})) + BoxOf("stsc", Words({0, 1, 1, 1, 1})) +
                              BoxOf("stsz", Words({0, 4, 2})) +
                              BoxOf("co64", Words({0, 2, 0, 16, kFar >> 32, uint32_t(kFar)}));
    QFile file(ScratchPath("sparse.mp4"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A size of 1 says that the real size follows in 64 bits. That makes the header 16 bytes long,
    // which is why the first sample lies at 16. The box ends just behind "far!", where the movie
    // follows.
    file.write(Words({1}) + "mdat" + Words({kFar >> 32, uint32_t(kFar + 4)}) + "near");
    // Seeking past the end leaves a gap that is never written, so the test needn't hold or write
    // five gibibytes.
    file.seek(kFar);
    file.write("far!" + BoxOf("moov", Track("vide", Visual("divx"), tables)));
    file.close();
    EXPECT_THAT(Texts(DemuxRun(MakeCom<CMP4SourceFilter>(), file.fileName()).Play().at(0)),
                ElementsAre("near", "far!"));
}
