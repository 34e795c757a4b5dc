/*
 * Checks the splitters' buffered file reader against contents that the tests know, through reads,
 * peeks, seeks, bit fields and start code searches. Some tests put the bytes behind a file reader,
 * others behind a stream that refuses or records reads, which shows how far and how often the
 * buffer reads ahead. In both cases the file has to be attached before it is read.
 */
#include "filters/splitters/base/AsyncFileReader.h"
#include "filters/splitters/base/BaseSplitterFile.h"
#include "filters/splitters/reader/AsyncReader.h"
#include "support/NotingStream.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The file comes back unattached, so the caller must call Attach with what it needs before
// reading.
CBaseSplitterFile FileOf(const Bytes& contents)
{
    return CBaseSplitterFile(*MakeCom<CAsyncFileReader>("", MakeFileFromBytes(contents)));
}

/// A download that has come half way.
class HalfStream final : public CAsyncStream {
public:
    static constexpr int64_t kAvailable = 300'000;

    HRESULT SetPosition(int64_t position) override
    {
        m_position = position;
        return S_OK;
    }

    // A read that goes even one byte past the downloaded half fails as a whole, which turns
    // reading too far ahead into a visible error. One that ends exactly at 300,000 succeeds. The
    // buffer is left unfilled, as the test looks only at success.
    Result<ReadOutcome> Read(MutableByteSpan buffer, bool) override
    {
        if (m_position + std::ssize(buffer) > kAvailable)
            return Failure{E_FAIL};
        return ReadOutcome{buffer.size()};
    }

    // 600,000 bytes in all, of which 300,000 have arrived.
    StreamLength GetSize() override { return {2 * kAvailable, kAvailable}; }

private:
    int64_t m_position = 0;
};

} // namespace

TEST(BaseSplitterFile, AnyMixOfReadsAndSeeksGivesTheFilesBytes)
{
    std::mt19937 random(1);
    Bytes contents(500'000);
    // std::ref lets the filling advance this generator; a copy would make the choices below repeat
    // the numbers in the contents.
    std::ranges::generate(contents, std::ref(random));
    CBaseSplitterFile file = FileOf(contents);
    ASSERT_EQ(file.Attach(SourceNeed::WholeFile), S_OK);
    Bytes reused; // Still holds an earlier read.

    for (int i = 0; i < 3000; ++i) {
        // Targets run from -50,000 to 549,999, past both ends of the file. The subspan below
        // relies on the position staying within 0 to 500,000 all the same.
        if (random() % 4 == 0)
            file.Seek(int64_t(random() % 600'000) - 50'000);
        const ByteSpan rest = ByteSpan(contents).subspan(size_t(file.GetPos()));
        // Seven times in eight the count is below 3000; otherwise it may reach 199,999, to go
        // through large reads as well.
        const size_t count = random() % (random() % 8 ? 3000 : 200'000);
        const Bytes expected = ToBytes(rest.first(std::min(count, rest.size())));
        // Peeking must not move the position, since the read after it expects the same bytes.
        if (random() % 2) {
            ASSERT_EQ(ToBytes(file.Peek(count)), expected);
        }
        if (random() % 3 == 0) {
            // This read is all or nothing: asking for more than is left fails. The old buffer is
            // handed over with its stale contents, none of which may show up in the result.
            Result<Bytes> read = file.ReadBytes(count, std::move(reused));
            ASSERT_EQ(bool(read), count <= rest.size());
            if (read) {
                ASSERT_EQ(*read, expected);
                reused = *std::move(read);
            }
            continue;
        }
        Bytes read(count);
        // Unlike ReadBytes, a read past the end fills in what there is and returns S_FALSE, so
        // only that much is compared.
        ASSERT_EQ(file.ByteRead(read), count <= rest.size() ? S_OK : S_FALSE);
        read.resize(expected.size());
        ASSERT_EQ(read, expected);
    }
}

TEST(BaseSplitterFile, BitsAndGolombCodesEndWithTheData)
{
    // 00111 is two zeros, a one and the bits 11: 4 - 1 + 3 = 6. The next code, 011, has the number
    // 2, which stands for -1 when signed. The single bit is the top of 0x81, and the 64 bits after
    // it run up to the top bit of 0x80.
    CBaseSplitterFile file = FileOf({0b00111'011, 0x81, 2, 3, 4, 5, 6, 7, 8, 0x80, 0, 0});
    file.Attach(SourceNeed::WholeFile);
    EXPECT_EQ(file.ReadUnsignedGolomb(), 6u);
    EXPECT_EQ(file.ReadSignedGolomb(), -1);
    EXPECT_EQ(file.ReadBits(1), 1u);
    EXPECT_EQ(file.ReadBits(64), 0x0102030405060708u << 1 | 1);
    // Only one bit of the byte at 9 has been used, but the position already counts it as read.
    EXPECT_EQ(file.GetPos(), 10);
    EXPECT_FALSE(file.Overrun());
    // 23 zero bits remain without a one to end the prefix, so the code gives 0 and the overrun is
    // noted.
    EXPECT_EQ(file.ReadUnsignedGolomb(), 0u);
    EXPECT_TRUE(file.Overrun());
    EXPECT_FALSE(file.ReadBytes(uint64_t(1) << 40));
}

TEST(BaseSplitterFile, FindsStartCodesAcrossItsBufferAndWithinTheLimit)
{
    // Moves the four bytes of the code from before offset 2048, across it, to behind it. The
    // filling of ones can't form a code by itself.
    for (size_t at = 2040; at < 2052; ++at) {
        Bytes contents(3000, 1);
        std::ranges::copy(Bytes{0, 0, 1, 0xBA}, &contents[at]);
        CBaseSplitterFile file = FileOf(contents);
        file.Attach(SourceNeed::WholeFile);
        // The limit counts the code's last byte too: at + 3 stops just before 0xBA, while at + 4
        // takes it in.
        EXPECT_FALSE(file.NextStartCode(int64_t(at) + 3));
        file.Seek(0);
        EXPECT_EQ(file.NextStartCode(int64_t(at) + 4), 0xBA);
        EXPECT_EQ(file.GetPos(), int64_t(at) + 4);
        // A limit beyond the end is allowed; the failed search uses up the rest of the file.
        EXPECT_FALSE(file.NextStartCode(1 << 20));
        EXPECT_EQ(file.GetRemaining(), 0);
    }
}

TEST(BaseSplitterFile, ReadsAheadOnlyInWhatHasBeenDownloaded)
{
    HalfStream stream;
    const auto reader = MakeCom<CAsyncReader>(GUID_NULL, stream);
    CBaseSplitterFile file(*ComQuery<IAsyncReader>(reader->Pins().front()));
    ASSERT_EQ(file.Attach(SourceNeed::KnownLength), S_OK);
    // 300 reads end exactly where the download does, so one that fetched any further ahead would
    // fail.
    while (file.GetPos() < HalfStream::kAvailable)
        ASSERT_TRUE(file.ReadBytes(1000)) << file.GetPos();
}

TEST(BaseSplitterFile, StreamsThatLieApartAndAreReadInTurnEachReadOn)
{
    constexpr size_t kSecondStream = 2 << 20;
    constexpr size_t kPacket = 1000;
    constexpr int kPackets = 1000;
    std::mt19937 random(2);
    Bytes contents(2 * kSecondStream);
    std::ranges::generate(contents, std::ref(random));
    NotingStream stream(contents);
    const auto reader = MakeCom<CAsyncReader>(GUID_NULL, stream);
    CBaseSplitterFile file(*ComQuery<IAsyncReader>(reader->Pins().front()));
    ASSERT_EQ(file.Attach(SourceNeed::WholeFile), S_OK);
    // Taken after Attach, so that reads made while attaching don't count.
    const size_t readsBefore = stream.readsFrom.size();

    for (int packet = 0; packet < kPackets; ++packet) {
        for (const size_t streamStart : {size_t(0), kSecondStream}) {
            const size_t at = streamStart + size_t(packet) * kPacket;
            file.Seek(int64_t(at));
            const Result<Bytes> read = file.ReadBytes(kPacket);
            ASSERT_TRUE(read);
            ASSERT_TRUE(std::ranges::equal(*read, ByteSpan(contents).subspan(at, kPacket))) << at;
        }
    }
    // Each stream reads ahead twice as far each time, up to its window's most: some tens of reads, not one a packet.
    EXPECT_LT(stream.readsFrom.size() - readsBefore, 50u);
}

TEST(BaseSplitterFile, StreamsReadInTurnALittleApartReadTheFileOnce)
{
    // Pictures and sound packed in turn, the sound read some pictures ahead, as times that pictures show lead it.
    constexpr size_t kPicture = 20'000;
    constexpr size_t kSound = 400;
    constexpr size_t kPairs = 150;
    constexpr size_t kSoundLead = 6;
    std::mt19937 random(3);
    Bytes contents(kPairs * (kPicture + kSound));
    std::ranges::generate(contents, std::ref(random));
    NotingStream stream(contents);
    const auto reader = MakeCom<CAsyncReader>(GUID_NULL, stream);
    CBaseSplitterFile file(*ComQuery<IAsyncReader>(reader->Pins().front()));
    ASSERT_EQ(file.Attach(SourceNeed::WholeFile), S_OK);
    const size_t givenBefore = stream.bytesGiven;
    const size_t readsBefore = stream.readsFrom.size();

    // ASSERT returns only from this lambda, so after a failure the loop below goes on.
    const auto read = [&](size_t at, size_t size) {
        file.Seek(int64_t(at));
        const Result<Bytes> bytes = file.ReadBytes(size);
        ASSERT_TRUE(bytes);
        ASSERT_TRUE(std::ranges::equal(*bytes, ByteSpan(contents).subspan(at, size))) << at;
    };
    // Steps 0 to 5 read sound alone, 6 to 149 both, and 150 to 155 pictures alone. At step 6 the
    // sound lies at 6 * 20,400 + 20,000 = 142,400 and the picture at 0.
    for (size_t step = 0; step < kPairs + kSoundLead; ++step) {
        if (step < kPairs)
            read(step * (kPicture + kSound) + kPicture, kSound);
        if (step >= kSoundLead)
            read((step - kSoundLead) * (kPicture + kSound), kPicture);
    }
    // Of 3,060,000 bytes at most a twentieth may be fetched twice, and it must take fewer than 46
    // reads, so they average more than 64 KiB.
    EXPECT_LE(stream.bytesGiven - givenBefore, contents.size() * 21 / 20);
    EXPECT_LT(stream.readsFrom.size() - readsBefore, contents.size() / (64 << 10));
}
