// The RoQ decoders' arithmetic, and what they make of chunks that reach outside their pictures and payloads.

#include "filters/decoders/roq/RoQPictures.h"

#include <gmock/gmock.h>

using roq::DecodeSound;
using roq::PictureDecoder;
using testing::ElementsAre;

TEST(RoQSound, SquaresItsDeltasAndWrapsAtSixteenBits)
{
    // Stereo predictors start from the argument's two bytes, the high one for the first channel.
    EXPECT_THAT(DecodeSound(2, 0x10F0, Bytes{0x00, 0x00, 0x02, 0x83}), ElementsAre(4096, -4096, 4100, -4105));
    EXPECT_THAT(DecodeSound(1, 0x7FFF, Bytes{0x01, 0x81}), ElementsAre(-32768, 32767));
    // Half a pair at the end is left out.
    EXPECT_THAT(DecodeSound(2, 0, Bytes{0x01, 0x02, 0x03}), ElementsAre(1, 4));
    EXPECT_TRUE(DecodeSound(3, 0, Bytes{1, 2, 3}).empty());
}

TEST(RoQPictures, DrawVectorsAndKeepMotionInsideThePicture)
{
    PictureDecoder decoder(16, 16);
    // One 2x2 vector and one 4x4 vector made of it.
    Bytes codebook{10, 20, 30, 40, 100, 200, 0, 0, 0, 0};
    decoder.ReadCodebook(0x0101, codebook);
    // Top-left block: vector 0 doubled. Top-right: a motion that would copy from beyond the right edge. The others
    // skip. Codes 2, 1, 0, 0 from the top of the first word, then the arguments.
    const Bytes frame{0x00, 0x90, 0x00, 0x00};
    decoder.DecodeFrame(0x0000, frame, true);
    const roq::Planes& picture = decoder.Picture();
    EXPECT_EQ(picture.Y()[0], 10);
    EXPECT_EQ(picture.Y()[1], 10);
    EXPECT_EQ(picture.Y()[2], 20);
    EXPECT_EQ(picture.Y()[16 * 2], 30);
    EXPECT_EQ(picture.Y()[16 * 7 + 7], 40);
    EXPECT_EQ(picture.U()[0], 100);
    EXPECT_EQ(picture.V()[3], 200);
    EXPECT_EQ(picture.Y()[8], 0);
    EXPECT_EQ(picture.U()[4], 128);
}

TEST(RoQPictures, ReadOnlyTheVectorsThatTheCodebookHolds)
{
    PictureDecoder decoder(16, 16);
    // It claims 256 vectors of each size but holds one 2x2 vector and half of another.
    decoder.ReadCodebook(0x0000, Bytes{50, 60, 70, 80, 1, 2, 9, 9, 9});
    // Codes 3 and 3 split the first block and its first 4x4 part into 2x2 vectors: 0, 0, 0, then the half one.
    decoder.DecodeFrame(0x0000, Bytes{0x00, 0xF0, 0, 0, 0, 1, 0x00, 0x00}, true);
    const roq::Planes& picture = decoder.Picture();
    EXPECT_EQ(picture.Y()[0], 50);
    EXPECT_EQ(picture.Y()[2], 50);
    EXPECT_EQ(picture.Y()[16 * 2 + 1], 60);
    EXPECT_EQ(picture.Y()[16 * 2 + 2], 0);
    EXPECT_EQ(picture.U()[8 + 1], 0);
    EXPECT_EQ(picture.U()[0], 1);
}

namespace {

/// Two 2x2 vectors of luma 1 and 2, U 50 and 70, and one 4x4 vector of them side by side.
PictureDecoder DecoderWithTwoColumns()
{
    PictureDecoder decoder(16, 16);
    decoder.ReadCodebook(0x0201, Bytes{1, 1, 1, 1, 50, 60, 2, 2, 2, 2, 70, 80, 0, 1, 0, 1});
    return decoder;
}

} // namespace

TEST(RoQPictures, AMotionFromAnOddColumnTakesTheChromaOfTheColumnItStartsIn)
{
    PictureDecoder decoder = DecoderWithTwoColumns();
    // The top-left block drawn from the 4x4 vector: chroma row 0 is 50 50 70 70, then black.
    decoder.DecodeFrame(0x0000, Bytes{0x00, 0x80, 0x00}, true);
    ASSERT_EQ(decoder.Picture().U()[2], 70);
    // The top-right block moved from (1, 0): motion 0xF8 is 15 columns and 8 rows back from 8 beyond it.
    decoder.DecodeFrame(0x0000, Bytes{0x00, 0x10, 0xF8}, false);
    const roq::Planes& picture = decoder.Picture();
    EXPECT_EQ(picture.Y()[8], 1);
    EXPECT_EQ(picture.Y()[11], 2);
    EXPECT_THAT(std::vector(picture.U() + 4, picture.U() + 8), ElementsAre(50, 50, 70, 70));
}

TEST(RoQPictures, ABlockThatThePayloadCutsOffDrawsNothing)
{
    // Codes for a vector and for a split into four 2x2 vectors, each without its arguments.
    for (const Bytes& frame : {Bytes{0x00, 0x80}, Bytes{0x00, 0xF0, 0x00, 0x01}}) {
        PictureDecoder decoder = DecoderWithTwoColumns();
        decoder.DecodeFrame(0x0000, frame, true);
        EXPECT_EQ(decoder.Picture().Y()[0], 0) << frame.size();
        EXPECT_EQ(decoder.Picture().U()[0], 128) << frame.size();
    }
}
