// VobSub settings, files and streams, on packets made here.

#include "subtitles/subpic/MemSubPic.h"
#include "subtitles/subpic/SubPicImpl.h"
#include "subtitles/subpic/SubPicQueue.h"
#include "subtitles/text/SubtitleMessages.h"
#include "subtitles/vobsub/VobSubFile.h"
#include "subtitles/vobsub/VobSubResync.h"
#include "subtitles/vobsub/VobSubStream.h"
#include "support/Archives.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gmock/gmock.h>

#include <sys/resource.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <fstream>
#include <thread>

namespace {

/// A packet of a `width` by `height` picture in colour slot 1, at (x, y), shown for `stopTicks` / 90 ms when given.
Bytes Packet(int x, int y, int width, int height, std::optional<int> stopDelay = std::nullopt)
{
    // Run-length data, two bytes a line: a run of length zero, which in the DVD subpicture format
    // reaches to the end of the line. The even lines come first and the odd ones after them,
    // because a subpicture is stored as two interlaced fields.
    Bytes lines;
    lines.reserve(size_t(height) * 2);
    for (int field = 0; field < 2; ++field) {
        for (int line = field; line < height; line += 2)
            lines.insert(lines.end(), {0x00, 0x01}); // the rest of the line in slot 1
    }
    // The first field has the extra line when the height is odd, so the height is rounded up: 10
    // gives 5 lines in 10 bytes, 11 gives 6 lines in 12. The odd lines start this far after the
    // 4-byte head.
    const size_t secondField = size_t((height + 1) / 2) * 2;
    // The head, made of the total size and the offset of the control sequence, stays zero until
    // the end, when both are known.
    Bytes packet(4, 0);
    packet.reserve(4 + lines.size() + 64);
    std::copy(lines.begin(), lines.end(), std::back_inserter(packet));
    const size_t control = packet.size();
    // The first sequence takes 23 bytes: 2 of delay, 2 of link, 3 each for commands 3 and 4, 7 for
    // command 5, 5 for command 6 and the closing 0xFF. A command added to it must be counted here
    // too, or the link to the stop sequence points into the wrong place.
    const size_t second = control + 23;
    const int right = x + width - 1, bottom = y + height - 1;
    // A sequence starts with its delay and the offset of the next one. The last links to itself,
    // so without a stop delay this one names its own start. The edges are inclusive and packed in
    // pairs of 12 bits: x 100 with width 40 has its right edge at 139, so 0x064 and 0x08B become
    // 0x06, 0x40, 0x8B.
    const Bytes sequence = {0x00,
                            0x00,
                            uint8_t((stopDelay ? second : control) >> 8),
                            uint8_t(stopDelay ? second : control),
                            0x03,
                            0x00,
                            0x10, // slot 1: palette index 1
                            0x04,
                            0x00,
                            0xF0, // slot 1 opaque
                            0x05,
                            uint8_t(x >> 4),
                            uint8_t((x & 0xF) << 4 | right >> 8),
                            uint8_t(right),
                            uint8_t(y >> 4),
                            uint8_t((y & 0xF) << 4 | bottom >> 8),
                            uint8_t(bottom),
                            0x06,
                            0x00,
                            0x04,
                            uint8_t((4 + secondField) >> 8),
                            uint8_t(4 + secondField)};
    std::copy(sequence.begin(), sequence.end(), std::back_inserter(packet));
    packet.push_back(0xFF);
    // The second sequence has nothing but the stop command, 2, and links to itself as the last
    // one. Its delay counts steps of 1024 / 90 ms: 90 of them make 1024 ms, a single one 11 ms.
    if (stopDelay)
        packet.insert(packet.end(), {uint8_t(*stopDelay >> 8), uint8_t(*stopDelay), uint8_t(second >> 8),
                                     uint8_t(second), 0x02, 0xFF});
    // Sizes and offsets in a packet are big-endian 16-bit numbers. For a height of 10 the picture
    // takes 20 bytes, so the control sequence starts at 24 and the packet is 47 bytes long, or 53
    // with a stop.
    packet[0] = uint8_t(packet.size() >> 8);
    packet[1] = uint8_t(packet.size());
    packet[2] = uint8_t(control >> 8);
    packet[3] = uint8_t(control);
    return packet;
}

/// One 2048-byte pack of stream `language` holding the packet, which must fit.
Bytes Pack(const Bytes& packet, int language = 0)
{
    // A 14-byte MPEG-2 pack header, then the start of a private stream 1 packet. Its length,
    // 0x07EC or 2028, is the pack's 2048 bytes less the 20 up to the end of the length field, so
    // it changes with the pack size. The last five bytes are a time stamp of zero.
    Bytes pack = {0x00, 0x00, 0x01, 0xBA, 0x44, 0,    4,    0,    4,    1,    1,    0x89, 0xC3, 0xF8,
                  0x00, 0x00, 0x01, 0xBD, 0x07, 0xEC, 0x81, 0x80, 0x05, 0x21, 0x00, 0x01, 0x00, 0x01};
    pack.reserve(CVobSubFile::kPackSize);
    // DVD subpicture streams are numbered from 0x20 to 0x3F, so a language must lie between 0 and
    // 31 to keep the bits apart.
    pack.push_back(uint8_t(0x20 | language));
    std::copy(packet.begin(), packet.end(), std::back_inserter(pack));
    // With 29 bytes in front, a packet has room for 2019. The resize pads a shorter one with 0xFF
    // and would cut the end off a longer one.
    pack.resize(CVobSubFile::kPackSize, 0xFF);
    return pack;
}

Bytes Text(const QByteArray& text)
{
    return Bytes(text.begin(), text.end());
}

const QByteArray kHeader = "# VobSub index file, v7 (do not modify this line!)\n"
                           "palette: 000000, ff0000, 00ff00, 0000ff, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0\n";

// The first picture has no stop command and the second stops after 1024 ms, which gives the tests
// one entry of each kind. The second pack starts at byte 2048, the 0x800 that the index of
// `TwoEntries` names.
Bytes TwoPacks()
{
    Bytes sub = Pack(Packet(100, 400, 40, 10));
    const Bytes second = Pack(Packet(200, 300, 20, 20, 90));
    sub.insert(sub.end(), second.begin(), second.end());
    return sub;
}

// The settings go before the `id` line, ahead of any language. File positions are hexadecimal, and
// the two entries fit any .sub whose second pack starts at 0x800.
QByteArray TwoEntries(const QByteArray& settings = {})
{
    return kHeader + settings +
           "id: en, index: 0\ntimestamp: 00:00:01:000, filepos: 000000000\n"
           "timestamp: 00:00:05:000, filepos: 000000800\n";
}

// The bytes are taken as they are, so that the carriage returns in a written file stay visible to
// the comparisons.
std::string TextOf(const QString& path)
{
    const Bytes bytes = FileContents(path);
    return std::string(bytes.begin(), bytes.end());
}

/// A new folder holding film.idx and film.sub of the two entries in `packs`; empty when they cannot be written.
QString SavedPair(const QString& name, const Bytes& packs = TwoPacks())
{
    // What an earlier run left is removed first, since the callers check the exact files in the
    // folder or what they hold.
    const QString folder = ScratchPath(name);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    CVobSubFile pair(nullptr);
    if (!pair.OpenFromMemory(Text(TwoEntries()), packs) || !pair.Save(folder + "/film", CVobSubFile::kIndexAndSub))
        return {};
    return folder;
}

// A 32-bit picture to draw on. It starts black with alpha 0xFF, which here stands for nothing
// drawn: an opaque pixel ends with alpha 0.
struct Target {
    explicit Target(int width = 720, int height = 480)
        : pixels(size_t(width) * size_t(height), 0xFF000000),
          desc{width, height, width * 4, reinterpret_cast<uint8_t*>(pixels.data())}
    {}
    // Declared before `desc`, which takes its address while being constructed. A copy of a
    // `Target` would still describe the pixels of the one it was copied from.
    std::vector<uint32_t> pixels;
    SubPicBufferDesc desc;
};

} // namespace

// The percentages place the origin in the frame: 50% of 720 is 360, and 90% of 576 is 518.4, cut
// to 518. Side 1 centres the 200-pixel width on it, from 260 to 460, and side 2 puts the bottom
// edge on it, from 478 to 518. Sides outside 0 to 2 are brought to the nearer end, and with the
// placement off the origin read from the file counts again.
TEST(VobSubSettings, AlignmentPlacesAroundTheOriginAndClampsItsSides)
{
    CVobSubSettings settings;
    EXPECT_EQ(settings.frameSize, QSize(720, 480));
    EXPECT_EQ(settings.fadeIn, 50);
    settings.frameSize = {720, 576};
    settings.image.rect = {0, 0, 200, 40};
    settings.SetAlignment(true, 50, 90, 1, 2);
    EXPECT_EQ(settings.origin, QPoint(360, 518));
    EXPECT_EQ(settings.GetDestRect(), (VobSubRect{260, 478, 460, 518}));
    settings.SetAlignment(true, 50, 90, -3, 7);
    EXPECT_EQ(settings.horizontalAlignment, 0);
    EXPECT_EQ(settings.verticalAlignment, 2);
    settings.originRead = {5, 6};
    settings.SetAlignment(false, 50, 90, 1, 1);
    EXPECT_EQ(settings.origin, QPoint(5, 6));
}

TEST(VobSubSettings, CustomPaletteMaskMakesColoursTransparent)
{
    CVobSubSettings settings;
    // The lowest bit of the mask belongs to the first colour. 0x9 is 1001 in binary, so the first
    // and last become transparent and the two between them opaque.
    settings.SetCustomPal({0x111111, 0x222222, 0x333333, 0x444444}, 0x9);
    EXPECT_EQ(settings.customColours[0] >> 24, 0u);
    EXPECT_EQ(settings.customColours[1] >> 24, 0xFFu);
    EXPECT_EQ(settings.customColours[2] >> 24, 0xFFu);
    EXPECT_EQ(settings.customColours[3] >> 24, 0u);
}

TEST(VobSubSettings, OpaqueImageAtItsOwnSizeKeepsItsColourTwiceWeighted)
{
    CVobSubSettings settings;
    settings.frameSize = {16, 8};
    // Ten by four pixels, hence the 40 assigned below. Two columns lie left of the frame, so the
    // drawn bounds start at 0 and are 8 wide.
    settings.image.rect = {-2, 0, 8, 4};
    settings.image.pixels.assign(40, 0xFF804020);
    Target target(16, 8);
    QRect bounds;
    EXPECT_EQ(settings.Render(target.desc, bounds), S_OK);
    EXPECT_EQ(bounds, QRect(0, 0, 8, 4));
    // The colour is weighted by 255 / 256 twice and cut to a whole number each time, so 0x80 goes
    // from 128 to 127 to 126, and 0x20 from 32 to 31 to 30. A single multiplication would not give
    // the same values for every colour.
    const auto twice = [](int c) { return c * 255 / 256 * 255 / 256; };
    const uint32_t pixel = target.pixels[size_t(1 * 16 + 3)];
    EXPECT_EQ(pixel >> 24, 0u);
    EXPECT_EQ(int(pixel >> 16 & 0xFF), twice(0x80));
    EXPECT_EQ(int(pixel & 0xFF), twice(0x20));

    // Wholly to the right of the 16-pixel frame: nothing is drawn, which is told by S_FALSE, and
    // the bounds of the last drawing must not linger.
    settings.image.rect = {800, 0, 810, 4};
    EXPECT_EQ(settings.Render(target.desc, bounds), S_FALSE);
    EXPECT_TRUE(bounds.isEmpty());
}

TEST(VobSubFile, ReadsAndDrawsEntriesWithTheirTimes)
{
    CVobSubFile file(nullptr);
    ASSERT_TRUE(file.OpenFromMemory(Text(TwoEntries()), TwoPacks())) << file.ErrorText().toStdString();
    ASSERT_EQ(file.GetStreamCount(), 1);
    EXPECT_EQ((*file.GetStreamInfo(0)).name, "English");
    ASSERT_EQ(file.SetStream(0), S_OK);
    // Times are in units of 100 ns, so this asks at 1.5 s and gets the entry that started at 1 s.
    const SubPosition first = file.GetStartPosition(15'000'000, 25);
    EXPECT_EQ(file.GetStart(first, 25), 10'000'000);
    EXPECT_EQ(file.GetStop(first, 25), 50'000'000); // until the next
    const SubPosition second = file.GetNextPosition(first);
    EXPECT_EQ(file.GetStart(second, 25), 50'000'000);
    EXPECT_EQ(file.GetStop(second, 25), 60'240'000); // its stop command: 90 × 1024 / 90 ms
    EXPECT_EQ(file.GetNextPosition(second), kNoSubPosition);

    Target target;
    QRect bounds;
    EXPECT_EQ(file.Render(target.desc, 20'000'000, 25, bounds), S_OK);
    EXPECT_EQ(bounds, QRect(100, 400, 40, 10));
    // Pixel (120, 405) lies inside the picture. Its red of 255 is weighted by 255 / 256 twice:
    // 0xFE is the value after the first time, and the second leaves 253. Green and blue stay zero.
    EXPECT_EQ(target.pixels[size_t(405 * 720 + 120)] & 0xFFFFFF, 0xFEu * 255 / 256 << 16);
    // At 7 s the second entry, which ended at 6.024 s, is no longer shown, and nothing follows it.
    EXPECT_EQ(file.Render(target.desc, 70'000'000, 25, bounds), E_FAIL);
}

TEST(VobSubFile, IndexLinesAndTheirErrors)
{
    struct Case {
        QByteArray lines;
        bool opens;
        QString error;
    };
    const Case cases[] = {
        {"# VobSub index file, v8\n", false, "Wrong file version!"},
        {kHeader + "scale: 90%\n", false, "index, line 3: scale: 90%"},
        {kHeader + "alt: nobody\n", false, "index, line 3: alt: nobody"},
        {kHeader + "# Settings: a comment with a colon\n# delay: 00:00:01:000\n", true, ""},
        {kHeader + "colour: red\n", false, "index, line 3: colour: red"},
        // Times and sums of delays that no film has, which would overflow as they add up.
        {kHeader + "id: en, index: 0\ndelay: 2000000000:00:00:000\n", false,
         "index, line 4: delay: 2000000000:00:00:000"},
        {kHeader + "id: en, index: 0\ndelay: -200000:00:00:000\ndelay: -200000:00:00:000\n", false,
         "index, line 5: delay: -200000:00:00:000"},
        // A field that 32 bits do not hold, which would otherwise be cut to 1 s, and an offset beyond its 32 bits.
        {kHeader + "id: en, index: 0\ntimestamp: 00:00:4294967297:000, filepos: 0\n", false,
         "index, line 4: timestamp: 00:00:4294967297:000, filepos: 0"},
        {kHeader + "time offset: 3000000000\n", false, "index, line 3: time offset: 3000000000"},
        {kHeader + "time offset: 00:10:00:000\ntime offset: 600:00:00:000\n", false,
         "index, line 4: time offset: 600:00:00:000"},
        {kHeader + "time offset: -2147483647\n", true, ""},
    };
    // A version that is not read says so in a box; the rest of the faults are the caller's to tell.
    const SubtitleMessages usual = CurrentSubtitleMessages();
    QStringList boxes;
    // The handler writes to the local `boxes` by reference, so the usual messages must be put back
    // before this test ends. The warning handler stays the one in use.
    SetSubtitleMessages({[&](const QString& text) { boxes << text; }, usual.showWarning});
    for (const Case& c : cases) {
        CVobSubFile file(nullptr);
        // An index is read here without any .sub data, so whether it opens depends on its lines
        // alone.
        EXPECT_EQ(file.OpenFromMemory(Text(c.lines), {}), c.opens) << c.lines.toStdString();
        EXPECT_EQ(file.ErrorText(), c.error) << c.lines.toStdString();
    }
    // Put back before the check below, so that a failure there does not leave the handler behind.
    SetSubtitleMessages(usual);
    EXPECT_EQ(boxes, QStringList{"Wrong file version!"});

    CVobSubFile file(nullptr);
    ASSERT_TRUE(file.OpenFromMemory(Text(kHeader +
                                         "size: 0x0\nscale: 90%, 80%\nalign: ON at RIGHT BOTTOM\n"
                                         "custom colors: ON, tridx: 1000, colors: ff0000, 00ff00, 0000ff, ffffff\n"
                                         "id: cc, index: 3\ndelay: -00:00:01:000\ntimestamp: 00:01:02:500, filepos: 0\n"
                                         "timestamp: 00:01:01:000, filepos: 0\nid: xx, index: 0\n"),
                                    {}));
    // A size of zero is passed over and the default frame is kept.
    EXPECT_EQ(file.frameSize, QSize(720, 480));
    EXPECT_EQ(file.scaleX, 90);
    EXPECT_EQ(file.scaleY, 80);
    EXPECT_TRUE(file.alignmentOn);
    EXPECT_EQ(file.horizontalAlignment, 2);
    EXPECT_EQ(file.verticalAlignment, 2);
    EXPECT_TRUE(file.customPaletteOn);
    // The digits of `tridx` run from the first colour to the last, so 1000 sets bit 0 and gives 1,
    // not 8.
    EXPECT_EQ(file.transparencyMask, 1);
    const auto& languages = file.Languages();
    EXPECT_EQ(languages[3].name, "Closed Caption");
    // A language code that is not known still opens; only its name tells that it was not
    // recognised.
    EXPECT_EQ(languages[0].name, "(Not detected)");
    ASSERT_EQ(languages[3].entries.size(), 2u);
    // The delay of -1 s applies to the timestamps after it: 62500 becomes 61500. The second would
    // come to 60000, before its predecessor, and is held at 61500 so that starts never run
    // backwards.
    EXPECT_EQ(languages[3].entries[0].start, 61500);
    EXPECT_EQ(languages[3].entries[1].start, 61500);
}

TEST(VobSubFile, ArchiveSetsAsideNoMoreThanItsDataForAnEntrysStatedSize)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // With address space already reserved by a checker, the limit set below would say nothing
    // about the reader's own use.
    GTEST_SKIP() << "The checkers reserve address space of their own";
#else
    // A few bytes whose header says a gigabyte, read where the process has far less to give.
    const QByteArray archive = StoredRar("film.sub", QByteArray(64, 'x'), (1u << 30) - 1);
    // Run in a child process, so that the limit does not touch the other tests. The room is 512 MB
    // above what the process already uses, the first number in statm, counted in pages. Setting
    // aside the stated gigabyte would fail there, and the child would not reach its exit with 0.
    // What was read does not matter, only that the call returns.
    EXPECT_EXIT(
        {
            constexpr rlim_t kRoom = rlim_t(512) << 20;
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            std::ifstream status("/proc/self/statm");
            rlim_t pages = 0;
            status >> pages;
            limit.rlim_cur = pages * rlim_t(sysconf(_SC_PAGESIZE)) + kRoom;
            setrlimit(RLIMIT_AS, &limit);
            (void)ReadSubFromArchive(AsBytes(archive));
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
#endif
}

TEST(VobSubFile, OldIndexNeedsAPaletteFromAnIfoLongEnoughToHoldIt)
{
    const Bytes index = Text("# VobSub index file, v5\nid: en, index: 0\ntimestamp: 00:00:01:000, filepos: 0\n");
    CVobSubFile file(nullptr);
    // The palette's 4-byte colours start at 0xA4, so sixteen of them end at 0xE4, beyond the 0xD0
    // bytes given here.
    EXPECT_FALSE(file.OpenFromMemory(index, TwoPacks(), Bytes(0xD0, 0)));
    Bytes ifo(0x200, 0);
    // Each colour has an unused byte before Y, Cr and Cb. Entry 1 is written because entry 0 would
    // not show whether the step of four bytes is right. 235 is the brightest luma of video range
    // and must come out as full white.
    ifo[0xA4 + 4 * 1 + 1] = 235; // white: Y 235, Cr and Cb 128
    ifo[0xA4 + 4 * 1 + 2] = 128;
    ifo[0xA4 + 4 * 1 + 3] = 128;
    ASSERT_TRUE(file.OpenFromMemory(index, TwoPacks(), ifo));
    EXPECT_EQ(file.dvdPalette[1], 0xFFFFFFu);
}

TEST(VobSubFile, LanguageOutsideTheTableGivesNoPacketAndNoFrame)
{
    // The index opens although its chosen language does not exist. Calls that rely on the choice
    // give nothing, one past the end and one before the start alike, while a call that names
    // language 0 itself still gets its packet.
    for (const QByteArray& langidx : {QByteArray("langidx: 40\n"), QByteArray("langidx: -1\n")}) {
        CVobSubFile file(nullptr);
        ASSERT_TRUE(file.OpenFromMemory(Text(TwoEntries(langidx)), TwoPacks()));
        EXPECT_FALSE(file.GetPacket(0));
        EXPECT_FALSE(file.GetFrame(0));
        EXPECT_EQ(file.GetStartPosition(20'000'000, 25), kNoSubPosition);
        EXPECT_TRUE(file.GetPacket(0, 0));
    }
}

TEST(VobSubFile, ForcedOnlyShowsNoUnforcedEntry)
{
    CVobSubFile file(nullptr);
    ASSERT_TRUE(file.OpenFromMemory(Text(TwoEntries("forced subs: ON\n")), TwoPacks()));
    // `Packet` writes no forced-start command, so neither picture counts as forced and at 2 s,
    // where the first would show, there is none.
    file.SetStream(0);
    EXPECT_EQ(file.GetStartPosition(20'000'000, 25), kNoSubPosition);
}

TEST(VobSubFile, SavedPairReadsBackWithItsSettingsAndEntries)
{
    const QString folder = ScratchPath("vobsub-save");
    QDir().mkpath(folder);
    CVobSubFile file(nullptr);
    ASSERT_TRUE(file.OpenFromMemory(
        Text(TwoEntries("org: 10, 20\ncustom colors: OFF, tridx: 1001, colors: 010203, 0, 0, ffffff\n")), TwoPacks()));
    // Set directly, because a negative start must survive the way through the text: the sign is
    // written in front of the whole time.
    file.Languages()[0].entries[0].start = -1500;
    ASSERT_TRUE(file.Save(folder + "/copy.idx", CVobSubFile::kIndexAndSub));

    CVobSubFile again(nullptr);
    ASSERT_TRUE(again.Open(folder + "/copy.idx")) << again.ErrorText().toStdString();
    EXPECT_EQ(again.originRead, QPoint(10, 20));
    // The digits 1001 read the same from both ends, so this shows that the mask is kept, not the
    // order of its bits.
    EXPECT_EQ(again.transparencyMask, 0x9);
    EXPECT_EQ(again.customColours[0] & 0xFFFFFF, 0x010203u);
    ASSERT_EQ(again.Languages()[0].entries.size(), 2u);
    EXPECT_EQ(again.Languages()[0].entries[0].start, -1500);
    EXPECT_EQ(again.Languages()[0].entries[1].filePosition, 2048);
    EXPECT_EQ(again.SubImage(), TwoPacks());
    QFile index(folder + "/copy.idx");
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    // The lines of a written index end in a carriage return and a line feed, whatever the
    // platform.
    EXPECT_THAT(index.readAll().toStdString(), testing::HasSubstr("timestamp: -00:00:01:500, filepos: 000000000\r\n"));
}

TEST(VobSubFile, OpensAPairWhateverTheCaseOfEachExtension)
{
    const QString folder = ScratchPath("vobsub-case");
    CVobSubFile source(nullptr);
    ASSERT_TRUE(source.OpenFromMemory(Text(TwoEntries()), TwoPacks()));
    struct Case {
        QString index, sub, opened;
    };
    // Either file of the pair may be the one opened, and the other must be found from it even if
    // the two extensions differ in case.
    const Case cases[] = {
        {"FILM.IDX", "FILM.SUB", "FILM.IDX"},
        {"FILM.IDX", "FILM.SUB", "FILM.SUB"},
        {"FILM.idx", "FILM.SUB", "FILM.idx"},
        {"FILM.Idx", "FILM.sub", "FILM.sub"},
    };
    for (const Case& c : cases) {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        // Written under a plain name and then renamed, since a save over an existing pair would
        // choose the names itself.
        ASSERT_TRUE(source.Save(folder + "/written", CVobSubFile::kIndexAndSub));
        ASSERT_TRUE(QFile::rename(folder + "/written.idx", folder + '/' + c.index));
        ASSERT_TRUE(QFile::rename(folder + "/written.sub", folder + '/' + c.sub));
        CVobSubFile file(nullptr);
        EXPECT_TRUE(file.Open(folder + '/' + c.opened))
            << c.opened.toStdString() << ": " << file.ErrorText().toStdString();
        EXPECT_EQ(file.SubImage(), TwoPacks()) << c.opened.toStdString();
        EXPECT_EQ(file.Reload(), S_OK) << c.opened.toStdString();
        // Saved again, the pair replaces itself rather than gaining a twin in lower case.
        EXPECT_TRUE(file.Save(folder + "/FILM.idx", CVobSubFile::kIndexAndSub));
        // The folder must hold exactly the two names it started with. They are sorted because the
        // listing is.
        QStringList pair{c.index, c.sub};
        pair.sort();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name).join(' ').toStdString(),
                  pair.join(' ').toStdString());
    }
    // The base name keeps its case: "film" is another set.
    CVobSubFile other(nullptr);
    EXPECT_FALSE(other.Open(folder + "/film.idx"));
}

TEST(VobSubFile, ReloadsWhileTheQueueDrawsFromIt)
{
    // The queue's worker draws under the owner's lock, and a reload frees the image and entries it draws from.
    // Pictures over the whole frame, so that the worker spends its time decoding them.
    Bytes packs = Pack(Packet(0, 0, 720, 470));
    // Two bytes a line keep even a picture of 470 lines within a pack: 4 + 940 + 23 + 6 is 973
    // bytes of the 2019 there is room for.
    const Bytes second = Pack(Packet(0, 0, 720, 470, 90));
    packs.insert(packs.end(), second.begin(), second.end());
    const QString folder = SavedPair("vobsub-reload", packs);
    ASSERT_FALSE(folder.isEmpty());
    // From an archive, each reload reads the .sub into a new buffer and frees the one before it.
    QFile archive(folder + "/film.rar");
    ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
    archive.write(
        StoredRar("film.sub", QByteArray(reinterpret_cast<const char*>(packs.data()), qsizetype(packs.size()))));
    archive.close();
    // With the loose .sub gone, opening and reloading have to take the data from the archive.
    ASSERT_TRUE(QFile::remove(folder + "/film.sub"));
    CCritSec lock;
    const auto file = MakeCom<CVobSubFile>(&lock);
    ASSERT_TRUE(file->Open(folder + "/film.idx"));
    ASSERT_EQ(file->SetStream(0), S_OK);
    CMemSubPicAllocator allocator({720, 480});
    CSubPicQueue queue(2, allocator);
    queue.SetFPS(25);
    queue.SetTime(20'000'000);
    queue.SetSubPicProvider(file.Get());
    // Waits up to 5 s for the worker, 500 times 10 ms, and then looks once more, so a slow machine
    // does not fail the test early.
    const auto drawn = [&] {
        for (int wait = 0; wait < 500 && !queue.LookupSubPic(20'000'000); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return bool(queue.LookupSubPic(20'000'000));
    };
    // Seeing one picture first makes sure that the worker is running and drawing from the file
    // before the reloads begin.
    ASSERT_TRUE(drawn());
    const std::vector<ComPtr<ISubStream>> providers{ComPtr<ISubStream>(file.Get())};
    for (int i = 0; i < 1000; ++i) {
        // The pictures are dropped before each reload, so that the worker has something to draw
        // while the data is being replaced. Without this it could sit idle with the pictures it
        // already has, and the two would hardly meet.
        queue.Invalidate();
        ReloadSubtitleStreams(providers, lock);
    }
    // The worker must let go of the file before the check below, which reads the image without
    // holding the lock.
    queue.SetSubPicProvider(nullptr);
    EXPECT_EQ(file->SubImage(), packs);
}

TEST(VobSubFile, SavingOverThePairLeavesItWholeWhenTheSubCannotBeWritten)
{
    const QString folder = SavedPair("vobsub-save-failing");
    ASSERT_FALSE(folder.isEmpty());
    const Bytes index = FileContents(folder + "/film.idx");
    const Bytes sub = FileContents(folder + "/film.sub");

    // Sixteen entries of a pack each: an index of a few kilobytes, a .sub of 32.
    QByteArray entries = kHeader + "id: en, index: 0\n";
    Bytes packs;
    for (int i = 0; i < 16; ++i) {
        // The file position is hexadecimal, padded to nine digits: the last entry, 15 times 2048,
        // is written as 000007800.
        entries += QString::asprintf("timestamp: 00:00:%02d:000, filepos: %09x\n", i, i * 2048).toLatin1();
        const Bytes pack = Pack(Packet(100, 400, 40, 10));
        packs.insert(packs.end(), pack.begin(), pack.end());
    }
    CVobSubFile large(nullptr);
    ASSERT_TRUE(large.OpenFromMemory(Text(entries), packs));
    // The index alone must fit below the limit. The save then fails on the .sub, at a point where
    // a careless order could already have replaced the index.
    ASSERT_LT(large.IndexText().size(), 8 << 10);

    // No file of this process may grow past 8 kB, as on a full disc.
    const auto formerSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit former{};
    getrlimit(RLIMIT_FSIZE, &former);
    rlimit limit = former;
    // Only the soft limit is lowered. The hard one stays, so the former value can be set again
    // without special rights.
    limit.rlim_cur = 8 << 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const bool saved = large.Save(folder + "/film.sub", CVobSubFile::kIndexAndSub);
    // The limit is lifted before the signal gets its handler back, so that no write in between can
    // end the process. The result is checked only after both, since a report of the tests that
    // goes to a file falls under the same limit.
    setrlimit(RLIMIT_FSIZE, &former);
    std::signal(SIGXFSZ, formerSignal);

    EXPECT_FALSE(saved);
    EXPECT_EQ(FileContents(folder + "/film.idx"), index);
    EXPECT_EQ(FileContents(folder + "/film.sub"), sub);
    // Hidden files are listed too, so a temporary file left by the failed save would show.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name).join(' ').toStdString(),
              "film.idx film.sub");

    // The same save goes through once there is room, which shows that the limit was what made it
    // fail.
    ASSERT_TRUE(large.Save(folder + "/film.sub", CVobSubFile::kIndexAndSub));
    CVobSubFile again(nullptr);
    ASSERT_TRUE(again.Open(folder + "/film.idx"));
    EXPECT_EQ(again.Languages()[0].entries.size(), 16u);
}

TEST(VobSubFile, TimingListNeverReplacesThePairsOwnSub)
{
    const QString folder = ScratchPath("vobsub-export");
    QDir().mkpath(folder);
    CVobSubFile file(nullptr);
    ASSERT_TRUE(file.OpenFromMemory(Text(TwoEntries()), TwoPacks()));
    ASSERT_TRUE(file.Save(folder + "/film.idx", CVobSubFile::kIndexAndSub));
    CVobSubFile opened(nullptr);
    ASSERT_TRUE(opened.Open(folder + "/film.idx"));
    opened.SetStream(0);
    // A timing list is itself a file with the extension .sub, so this name would put it in place
    // of the pictures that the open pair reads.
    EXPECT_FALSE(opened.Save(folder + "/film", CVobSubFile::kTimingList));
    // Nor by another way to the same file: a link to it, or to its folder.
    QFile::remove(folder + "/link.sub");
    // A link is not made over an existing one, so those of an earlier run go first.
    QFile::remove(folder + "/linked");
    ASSERT_TRUE(QFile::link(folder + "/film.sub", folder + "/link.sub"));
    ASSERT_TRUE(QFile::link(folder, folder + "/linked"));
    EXPECT_FALSE(opened.Save(folder + "/link", CVobSubFile::kTimingList));
    EXPECT_FALSE(opened.Save(folder + "/linked/film", CVobSubFile::kTimingList));
    EXPECT_EQ(FileContents(folder + "/film.sub"), TwoPacks());

    ASSERT_TRUE(opened.Save(folder + "/list", CVobSubFile::kTimingList));
    QFile list(folder + "/list.sub");
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    // The list gives the first entry's end as 5 s, where the second starts, unlike the scripts,
    // which end it a frame earlier.
    EXPECT_THAT(list.readAll().toStdString(), testing::HasSubstr("\t00:00:01:00 00:00:05:00\t"));
    EXPECT_TRUE(QFile::exists(folder + "/list_000001.bmp"));
    EXPECT_TRUE(opened.Save(folder + "/script", CVobSubFile::kSonScript));
    EXPECT_TRUE(QFile::exists(folder + "/script.son"));

    // A picture that cannot be written fails the export, though its list is written.
    ASSERT_TRUE(QDir().mkpath(folder + "/blocked_000001.bmp"));
    // A folder bearing the bitmap's name keeps a file from being created there, whatever rights
    // the test runs with. The list numbers its bitmaps with six digits and the scripts with four,
    // so each kind needs its own folder in the way.
    EXPECT_FALSE(opened.Save(folder + "/blocked", CVobSubFile::kTimingList));
    EXPECT_TRUE(QFile::exists(folder + "/blocked.sub"));
    ASSERT_TRUE(QDir().mkpath(folder + "/blocked_0001.bmp"));
    EXPECT_FALSE(opened.Save(folder + "/blocked", CVobSubFile::kSonScript));
}

TEST(VobSubStream, PacketsTheirTimesAndPositions)
{
    CVobSubStream stream(nullptr);
    // The size has a space after the x, one line has no colon, and the palette has only four
    // colours. None of them may keep the settings on the other lines from being read.
    stream.Open("Subtitle", AsBytes(std::string_view("size: 720x 480\nalign: ON at RIGHT BOTTOM\nno colon here\n"
                                                     "palette: 0, ff0000, 0, 0\n")));
    EXPECT_TRUE(stream.alignmentOn);
    EXPECT_EQ(stream.horizontalAlignment, 2);
    EXPECT_EQ(stream.verticalAlignment, 2);

    // Without its last byte the packet is one shorter than the size in its head says.
    Bytes shortened = Packet(0, 0, 10, 10);
    shortened.pop_back();
    stream.Add(0, 10'000'000, shortened);
    Bytes overlong = Packet(0, 0, 10, 10);
    overlong[2] = 0x7F; // its pictures would run past its end
    stream.Add(0, 10'000'000, overlong);
    // Neither faulty packet was added: the list is still empty.
    EXPECT_EQ(stream.GetStartPosition(0, 25), kNoSubPosition);

    stream.Add(100'000'000, 990'000'000, Packet(0, 0, 10, 10, 90));
    stream.Add(200'000'000, 300'000'000, Packet(0, 0, 10, 10));
    const SubPosition first = stream.GetStartPosition(100'000'000, 25);
    // The packet's own stop command, 1.024 s after the start at 10 s, wins over the 99 s passed to
    // `Add`.
    EXPECT_EQ(stream.GetStop(first, 25), 110'240'000);
    // At 15 s the first is over and the search leads on to the one that starts at 20 s. At 5 s,
    // before the first starts, there is none to give.
    EXPECT_EQ(stream.GetStart(stream.GetStartPosition(150'000'000, 25), 25), 200'000'000);
    EXPECT_EQ(stream.GetStartPosition(50'000'000, 25), kNoSubPosition);
    Target target;
    QRect bounds;
    EXPECT_EQ(stream.Render(target.desc, 250'000'000, 25, bounds), S_FALSE); // placed left of and above the frame
    stream.SetAlignment(false, 0, 0, 0, 0);
    EXPECT_EQ(stream.Render(target.desc, 250'000'000, 25, bounds), S_OK);
    EXPECT_EQ(bounds, QRect(0, 0, 10, 10));

    // A position that the list no longer holds names nothing.
    stream.Add(150'000'000, 160'000'000, Packet(0, 0, 10, 10));
    EXPECT_EQ(stream.GetStart(first, 25), 100'000'000);
    // The later one took the place of the one at 20 s, and is the last.
    const SubPosition next = stream.GetNextPosition(first);
    EXPECT_EQ(stream.GetStart(next, 25), 150'000'000);
    EXPECT_EQ(stream.GetNextPosition(next), kNoSubPosition);
    stream.RemoveAll();
    // `first` names nothing now. Asking for its start gives 0 and asking for the one after it
    // gives none, so a caller that kept a position across the removal gets an answer and not an
    // old entry.
    EXPECT_EQ(stream.GetStart(first, 25), 0);
    EXPECT_EQ(stream.GetNextPosition(first), kNoSubPosition);
    EXPECT_EQ(stream.SetStream(1), E_FAIL);
    EXPECT_EQ(stream.GetStreamCount(), 1);
}

// The short picture from 2 s to 3 s lies within the time of the long one from 1 s to 9 s. While
// both are due the later one is drawn, and at 5 s, after it has ended, the earlier one shows
// again.
TEST(VobSubStream, DrawsTheLastPictureThatShowsAtTheTime)
{
    CVobSubStream stream(nullptr);
    stream.Add(10'000'000, 90'000'000, Packet(0, 0, 10, 10));
    stream.Add(20'000'000, 30'000'000, Packet(20, 20, 6, 6));
    const std::pair<REFERENCE_TIME, std::optional<QRect>> cases[] = {
        {5'000'000, std::nullopt},         {15'000'000, QRect(0, 0, 10, 10)}, {25'000'000, QRect(20, 20, 6, 6)},
        {50'000'000, QRect(0, 0, 10, 10)}, {95'000'000, std::nullopt},
    };
    for (const auto& [time, drawn] : cases) {
        Target target;
        QRect bounds;
        EXPECT_EQ(stream.Render(target.desc, time, 25, bounds), drawn ? S_OK : E_FAIL) << time;
        // When nothing is due the bounds must be empty, as a default `QRect` is.
        EXPECT_EQ(bounds, drawn.value_or(QRect())) << time;
    }
}

TEST(VobSubResync, EntriesCarryTheSubpicturesAndGiveThemTheirNewTimes)
{
    CVobSubFile file(nullptr);
    ASSERT_TRUE(file.OpenFromMemory(Text(TwoEntries("forced subs: ON\n")), TwoPacks()));
    file.SetStream(0);
    // The file is set to forced pictures only, and neither is forced. Listing the entries turns
    // that setting off, so both appear.
    std::vector<STSEntry> entries = VobSubResyncEntries(file);
    EXPECT_FALSE(file.forcedOnly);
    ASSERT_EQ(entries.size(), 2u);
    // The text ties an entry to its picture: it starts with the vob and cell ids, -1 where the
    // index gave none, and ends with the picture's number in the language. The times are in
    // milliseconds.
    EXPECT_EQ(entries[1].text, "-1,-1,0,1");
    EXPECT_EQ(entries[1].start, 5000);
    EXPECT_EQ(entries[1].end, 6024);

    entries[1].start = 7000;
    entries[1].end = 8000;
    entries.erase(entries.begin());
    entries.push_back({.text = "not a subpicture"});
    CCritSec lock;
    // Pictures are matched by the text and not by their place in the list. The one whose entry was
    // erased becomes invalid, the second gets its new times although its entry now stands first,
    // and a text that does not name a picture is passed over.
    ApplyVobSubResync(file, entries, lock);
    const auto& pictures = file.Languages()[0].entries;
    EXPECT_FALSE(pictures[0].valid);
    EXPECT_TRUE(pictures[1].valid);
    EXPECT_EQ(pictures[1].start, 7000);
    EXPECT_EQ(pictures[1].stop, 8000);
}

// 200 and 131 are both above 127, so they would turn negative in a signed byte.
TEST(VobSubFile, VobAndCellIdsKeepTheirEightBitsAndAreSavedAsRead)
{
    const QString folder = ScratchPath("vobsub-ids");
    QDir().mkpath(folder);
    CVobSubFile file(nullptr);
    ASSERT_TRUE(file.OpenFromMemory(Text(kHeader + "id: en, index: 0\ntimestamp: 00:00:01:000, filepos: 000000000\n"
                                                   "# Vob/Cell ID: 200, 131 (PTS: 5)\n"
                                                   "timestamp: 00:00:05:000, filepos: 000000800\n"),
                                    TwoPacks()));
    const auto& read = file.Languages()[0].entries;
    ASSERT_EQ(read.size(), 2u);
    // The line of ids applies to the timestamp after it, though it starts like a comment. The
    // entry before it has none, and this is kept apart from an id of 0.
    EXPECT_EQ(read[0].vobId, std::nullopt);
    EXPECT_EQ(read[1].vobId, 200);
    EXPECT_EQ(read[1].cellId, 131);
    ASSERT_TRUE(file.Save(folder + "/ids", CVobSubFile::kIndexAndSub));

    const QString index = QString::fromStdString(TextOf(folder + "/ids.idx"));
    // One line only: the entry without ids must not gain a line of made-up ones.
    EXPECT_EQ(index.count("Vob/Cell ID"), 1) << index.toStdString();
    EXPECT_THAT(index.toStdString(), testing::HasSubstr("# Vob/Cell ID: 200, 131 (PTS: 5)\r\n"));
    CVobSubFile again(nullptr);
    ASSERT_TRUE(again.Open(folder + "/ids.idx"));
    EXPECT_EQ(again.Languages()[0].entries[0].vobId, std::nullopt);
    EXPECT_EQ(again.Languages()[0].entries[1].vobId, 200);
    EXPECT_EQ(again.Languages()[0].entries[1].cellId, 131);
    again.SetStream(0);
    const std::vector<STSEntry> resync = VobSubResyncEntries(again);
    ASSERT_EQ(resync.size(), 2u);
    EXPECT_EQ(resync[0].text, "-1,-1,0,0");
    EXPECT_EQ(resync[1].text, "200,131,0,1");
}

namespace {

/// The three entries of the scripts' edges on a PAL frame: one that runs until the next starts, at 5 s; one of 1024 ms;
/// and one of 11 ms, shorter than a frame, from the last frame of a second.
QByteArray ScriptEntries()
{
    return kHeader + "size: 720x576\nid: en, index: 0\ntimestamp: 00:00:01:000, filepos: 000000000\n"
                     "timestamp: 00:00:05:000, filepos: 000000800\ntimestamp: 00:00:09:960, filepos: 000001000\n";
}

// The third pack starts at 4096, the 0x1000 of the third entry. Its stop delay of 1 is the
// shortest above zero, 11 ms.
Bytes ScriptPacks()
{
    Bytes sub = TwoPacks();
    const Bytes third = Pack(Packet(300, 200, 16, 8, 1));
    sub.insert(sub.end(), third.begin(), third.end());
    return sub;
}

/// A picture as ffmpeg decodes it, in 24-bit RGB.
QImage DecodedByFfmpeg(const QString& path, QSize size)
{
    const QByteArray rgb = OutputOf({"ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    // A different size, or no output because ffmpeg failed, gives a null image, which the callers
    // check before they look at pixels.
    if (rgb.size() != size.width() * size.height() * 3)
        return {};
    // The rows are packed without padding, hence the explicit length of a row. This image only
    // refers to the bytes of `rgb`, which are gone when the function returns, so it has to be
    // copied.
    return QImage(reinterpret_cast<const uchar*>(rgb.constData()), size.width(), size.height(), size.width() * 3,
                  QImage::Format_RGB888)
        .copy();
}

} // namespace

TEST(VobSubFile, ScriptsEndAFrameBeforeTheNextStartAndLastAtLeastAFrame)
{
    const QString folder = ScratchPath("vobsub-scripts");
    QDir().mkpath(folder);
    CVobSubFile file(nullptr);
    ASSERT_TRUE(file.OpenFromMemory(Text(ScriptEntries()), ScriptPacks()));
    file.SetStream(0);
    // The first ends where the second starts, so a frame before it, borrowing a second; the third gets a frame,
    // carrying into the next second.
    const std::string times = "0001\t00:00:01:00\t00:00:04:24\tfilm_0001.bmp\r\n"
                              "0002\t00:00:05:00\t00:00:06:00\tfilm_0002.bmp\r\n"
                              "0003\t00:00:09:24\t00:00:10:00\tfilm_0003.bmp\r\n";
    // Both kinds of script must give the same table, at 25 frames a second. The second entry ends
    // at 6.024 s, and 24 ms are less than a frame of 40, so it ends at 06:00. The third starts at
    // 9.960 s, 24 frames into its second.
    for (const auto kind : {CVobSubFile::kSstScript, CVobSubFile::kSonScript}) {
        const QString base = folder + (kind == CVobSubFile::kSstScript ? "/sst" : "/son");
        QDir().mkpath(base);
        ASSERT_TRUE(file.Save(base + "/film", kind));
        const std::string script = TextOf(base + (kind == CVobSubFile::kSstScript ? "/film.sst" : "/film.son"));
        std::string numbered;
        // Only the lines of the table start with a digit. Splitting at the line feed leaves the
        // carriage return in place, as the expected text has it.
        for (const QString& line : QString::fromStdString(script).split(u'\n'))
            if (!line.isEmpty() && line[0].isDigit())
                numbered += line.toStdString() + "\n";
        EXPECT_EQ(numbered, times) << script;
        // The custom palette that the export borrowed is given back.
        EXPECT_FALSE(file.customPaletteOn);
    }

    const std::string sst = TextOf(folder + "/sst/film.sst");
    for (const char* line :
         {"st_format\t2\r\n", "Display_Start\tnon_forced\r\n", "TV_Type\t\tPAL\r\n", "Pixel_Area\t(0 573)\r\n",
          "Directory\t", "/sst\r\nSubtitle\tfilm\r\n", "Display_Area\t(0 2 719 574)\r\n", "PA\t(0 0 255 - - - )\r\n",
          "BG\t(255 255 255 - - - )\r\n"})
        EXPECT_THAT(sst, testing::HasSubstr(line));
    // Slot 1 shows palette colour 1, red, the table's second colour, opaque; the others black, its third, and clear.
    // Slots in the order 2, 1, 0, 3.
    EXPECT_THAT(sst,
                testing::HasSubstr("SP_NUMBER\tSTART\tEND\tFILE_NAME\r\nColor\t (3 2 3 3)\r\nContrast (0 15 0 0)\r\n"));

    // Each bitmap is the whole frame without two rows, the picture within its one-pixel border in the marker red on
    // the transparent slot's blue.
    const QImage first = DecodedByFfmpeg(folder + "/sst/film_0001.bmp", {720, 574});
    ASSERT_FALSE(first.isNull());
    QRect red;
    // The count and the bounding rectangle together show a solid block: 38 by 8 is the 40 by 10
    // picture without its border, and its left edge is one past the picture's 100.
    int reds = 0;
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x) {
            const QRgb pixel = first.pixel(x, y);
            if (pixel == qRgb(255, 0, 0)) {
                red |= QRect(x, y, 1, 1);
                ++reds;
            } else {
                // Stops the test at the first wrong pixel, which would otherwise be reported many
                // thousand times.
                ASSERT_EQ(pixel, qRgb(0, 0, 255)) << x << ", " << y;
            }
        }
    EXPECT_EQ(reds, 38 * 8);
    EXPECT_EQ(red.size(), QSize(38, 8));
    EXPECT_EQ(red.left(), 101);
}

TEST(VobSubFile, ScriptsAreAsWideAsTheFrameAndFailWhereTheirPaletteIsNotWritten)
{
    const QString folder = ScratchPath("vobsub-wide-scripts");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    CVobSubFile file(nullptr);
    const QByteArray index = kHeader + "size: 1280x720\nid: en, index: 0\ntimestamp: 00:00:01:000, filepos: 0\n";
    ASSERT_TRUE(file.OpenFromMemory(Text(index), Pack(Packet(1100, 600, 40, 10))));
    file.SetStream(0);
    ASSERT_TRUE(file.Save(folder + "/wide", CVobSubFile::kSstScript));
    EXPECT_THAT(TextOf(folder + "/wide.sst"), testing::HasSubstr("Display_Area\t(0 2 1279 574)\r\n"));
    // The picture right of the 720th column is drawn where it stands, the bitmap's rows starting at the frame's third.
    const QImage bitmap = DecodedByFfmpeg(folder + "/wide_0001.bmp", {1280, 718});
    ASSERT_FALSE(bitmap.isNull());
    QRect red;
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x)
            if (bitmap.pixel(x, y) == qRgb(255, 0, 0))
                red |= QRect(x, y, 1, 1);
    // The border moves the corner in by one pixel, to 1101 and 601, and the two rows missing at
    // the top move it up to 599. The bitmap therefore has 718 rows for a frame of 720.
    EXPECT_EQ(red, QRect(1101, 600 + 1 - 2, 38, 8));

    // The .son script's palette file is part of what it writes.
    ASSERT_TRUE(QDir().mkpath(folder + "/blocked.spf"));
    EXPECT_FALSE(file.Save(folder + "/blocked", CVobSubFile::kSonScript));
    ASSERT_TRUE(file.Save(folder + "/open", CVobSubFile::kSonScript));
    EXPECT_EQ(QFileInfo(folder + "/open.spf").size(), 64);
}

TEST(VobSubStream, HeaderSettingsReadAsAnIndexReadsThem)
{
    // What an index written by the save holds, and what such a header holds in a Matroska file, in any case.
    const QByteArray settings = "size: 640x480\norg: 30, 40\nscale: 50%, 60%\nalpha: 80%\nsmooth: OLD\n"
                                "fadein/out: 10, 20\nALIGN: ON at RIGHT BOTTOM\ntime offset: 00:00:01:500\n"
                                "forced subs: ON\ncustom colors: ON, tridx: 1010, colors: 000001, 000002, 000003, "
                                "000004\n# fadein/out: 90, 90\n";
    CVobSubFile file(nullptr);
    ASSERT_TRUE(file.OpenFromMemory(Text(kHeader + settings), {})) << file.ErrorText().toStdString();
    CVobSubStream stream(nullptr);
    stream.Open("Subtitle", AsBytes(std::string_view(kHeader + settings)));
    // Gathers the settings to compare, copied by value. A setting that is not listed here is not
    // compared, so a new one has to be added.
    const auto fields = [](const CVobSubSettings& s) {
        return std::tuple(s.frameSize, s.origin, s.scaleX, s.scaleY, s.alpha, s.smoothing, s.fadeIn, s.fadeOut,
                          s.alignmentOn, s.horizontalAlignment, s.verticalAlignment, s.timeOffset, s.forcedOnly,
                          s.customPaletteOn, s.transparencyMask, s.customColours, s.dvdPalette);
    };
    // Agreement alone could also mean that both left a line unread, so some values are spelled out
    // below. The commented line of 90s must not count, and the digits 1010 set bits 0 and 2 of the
    // mask.
    EXPECT_EQ(fields(stream), fields(file));
    EXPECT_EQ(stream.fadeIn, 10);
    EXPECT_EQ(stream.timeOffset, 1500);
    EXPECT_EQ(stream.transparencyMask, 0b0101);
}

TEST(VobSubStream, HeaderOriginOutlivesThePlacementAppliedAgain)
{
    CVobSubStream stream(nullptr);
    stream.Open("Subtitle", AsBytes(std::string_view("size: 720x 480\norg: 30, 40\ntime offset: 99999999999\n")));
    // An offset too large for 32 bits leaves the default in place, without keeping the stream from
    // using its other lines.
    EXPECT_EQ(stream.timeOffset, 0);
    stream.Add(0, 10'000'000, Packet(0, 0, 10, 10));
    Target target;
    QRect bounds;
    // The subtitle options applied with the placement off, once more, and again after it was on for a while.
    for (const bool on : {false, false, true, false}) {
        // With the placement on, half of 720 is 360 and 90% of 480 is 432, and centring 10 by 10
        // pixels there gives (355, 427). The origin from the header must not be overwritten by
        // this, or the last round would not find (30, 40) again.
        stream.SetAlignment(on, 50, 90, 1, 1);
        ASSERT_EQ(stream.Render(target.desc, 5'000'000, 25, bounds), S_OK);
        EXPECT_EQ(bounds, on ? QRect(355, 427, 10, 10) : QRect(30, 40, 10, 10));
    }
}

TEST(VobSubFile, ExportsNameTheirBitmapsByTheBytesOfTheirFileNames)
{
    // Names outside Latin-1 and inside it, outside a UTF-8 locale too.
    const std::string locale = setlocale(LC_ALL, nullptr);
    // The name of the former locale was copied first, since the string that `setlocale` returns
    // may change with the next call.
    setlocale(LC_ALL, "C");
    // A `shared_ptr` runs its deleter even for a null pointer, so the locale is put back on each
    // way out, also when an assertion ends the test early.
    const std::shared_ptr<void> restore(nullptr, [&](void*) { setlocale(LC_ALL, locale.c_str()); });
    const QString folder = ScratchPath(QStringLiteral("vobsub-字幕-é"));
    QDir().mkpath(folder);
    CVobSubFile file(nullptr);
    ASSERT_TRUE(file.OpenFromMemory(Text(ScriptEntries()), ScriptPacks()));
    file.SetStream(0);
    // Asks the system with the very bytes found in the file. `QFile` would encode the name itself
    // and could hide a wrong encoding in the text.
    const auto exists = [](const std::string& bytes) { return ::access(bytes.c_str(), F_OK) == 0; };
    const auto lines = [](const std::string& text) { return QByteArray::fromStdString(text).split('\n'); };

    ASSERT_TRUE(file.Save(folder + "/片", CVobSubFile::kTimingList));
    const QList<QByteArray> list = lines(TextOf(folder + "/片.sub"));
    ASSERT_FALSE(list.empty());
    const std::string listed = list[0].split('\t')[0].toStdString();
    // The first field of a line in the list is the bitmap's whole path, while a script gives the
    // folder once and then bare names.
    EXPECT_EQ(listed, QFile::encodeName(folder + "/片_000001.bmp").toStdString());
    EXPECT_TRUE(exists(listed)) << listed;

    ASSERT_TRUE(file.Save(folder + "/片", CVobSubFile::kSonScript));
    std::string directory, subtitle, first;
    for (const QByteArray& line : lines(TextOf(folder + "/片.son"))) {
        // Some keywords are followed by more than one tab, so the value is taken from the last
        // field. Trimming removes the carriage return, which would otherwise end up in the file
        // name.
        const QList<QByteArray> fields = line.trimmed().split('\t');
        if (fields[0] == "Directory")
            directory = fields.last().toStdString();
        else if (fields[0] == "Subtitle")
            subtitle = fields.last().toStdString();
        else if (fields[0] == "0001")
            first = fields.last().toStdString();
    }
    EXPECT_EQ(subtitle, QFile::encodeName("片").toStdString());
    EXPECT_EQ(first, QFile::encodeName("片_0001.bmp").toStdString());
    // The folder and the name, joined as a reader of the script would join them, must lead to the
    // bitmap.
    EXPECT_TRUE(exists(directory + "/" + first)) << directory << "/" << first;
}
