/*
 * Writes an MPEG-2 video stream bit by bit, with the choices left open by the syntax made by a
 * seeded generator. Stream writes the sequence headers and twelve coded frames, each as one frame
 * picture or as two field pictures. Control goes from there down through pictures, slices and
 * macroblocks to vectors and coefficients. The members set for a picture decide which fields the
 * lower levels write, so they must be set before its slices.
 */
#include "RandomStream.h"

#include "filters/decoders/mpeg2/Records.h"

#include <random>

using mpeg2::CodingType;
using mpeg2::Structure;

namespace {

class Writer {
public:
    explicit Writer(uint32_t seed) : m_random(seed) {}

    Bytes Stream()
    {
        StartCode(0xB3);
        Put(kRandomStreamSize.width() << 12 | kRandomStreamSize.height(), 24);
        Put("0010 0011 000011111111111111 1 0001110000 0 0 0");
        StartCode(0xB5);
        Put("0001 01001000 0 01 00 00 000000000000 1 00000000 0 00 00000");
        for (const char letter : std::string_view("IPPBBPBPPBBP")) {
            m_type = CodingType(std::string_view(" IPB").find(letter));
            m_topFirst = Below(2);
            if (Below(3) == 0) {
                Picture(Structure::Frame);
                continue;
            }
            Picture(m_topFirst ? Structure::TopField : Structure::BottomField);
            Picture(m_topFirst ? Structure::BottomField : Structure::TopField);
        }
        return m_bytes;
    }

private:
    // A plain modulo keeps streams the same with every standard library, which the standard's
    // distributions would not.
    int Below(int limit) { return int(m_random() % unsigned(limit)); }

    void Put(int value, int count)
    {
        // Highest bit first, with a new zero byte begun at each multiple of eight. Put(5, 3) on an
        // empty stream gives the byte 0xA0. A count of 0 writes nothing, which callers use for
        // fields that are absent.
        while (count-- > 0) {
            if (m_bitCount % 8 == 0)
                m_bytes.push_back(0);
            m_bytes.back() |= uint8_t((value >> count & 1) << (7 - m_bitCount++ % 8));
        }
    }

    void Put(std::string_view digits)
    {
        // A space has a count of 0, so it only separates the fields for the reader.
        for (const char digit : digits)
            Put(digit == '1', digit != ' ');
    }

    void PutOneOf(std::initializer_list<std::string_view> codes) { Put(codes.begin()[Below(int(codes.size()))]); }

    void StartCode(int code)
    {
        // Start codes must be byte-aligned. Resetting the count makes the next bit open a new
        // byte, and the unused bits of the last one stay zero.
        m_bitCount = 0;
        Put(0x100 | code, 32);
    }

    void Picture(Structure structure)
    {
        m_isFrame = structure == Structure::Frame;
        m_concealment = Below(2);
        StartCode(0);
        // Ten bits of temporal reference, left at 0, and three of coding type.
        Put(int(m_type), 13);
        Put(0xFFFF, 16);
        // One group for P and two for B: the old MPEG-1 vector fields, which MPEG-2 fills with
        // fixed values.
        for (int direction = int(CodingType::I); direction < int(m_type); ++direction)
            Put("0111");
        Put("0");
        StartCode(0xB5);
        Put("1000 0001 0001 0001 0001 00"); // Vectors wrap round within 8 pixels.
        Put(int(structure), 2);
        Put(m_isFrame && m_topFirst, 1);
        // Two fields in one: frame_pred_frame_dct, which stays 0 so that macroblocks state their
        // motion and DCT types, and then the concealment flag.
        Put(m_concealment, 2);
        Put(0, 7);

        // 16 rows of macroblocks in a frame picture and 8 in a field. The margins leave 12 and 4
        // of them for prediction.
        const int rows = kRandomStreamSize.height() / (m_isFrame ? 16 : 32);
        for (int row = 0; row < rows; ++row)
            Slice(row, row < kMargin || row >= rows - kMargin);
    }

    void Slice(int row, bool inMargin)
    {
        StartCode(row + 1);
        Put("00100 0");
        const int columns = kRandomStreamSize.width() / 16;
        bool maySkip = false;
        for (int column = 0; column < columns; ++column) {
            // Skipping is possible only after a predicted macroblock. The last of these is in
            // column 8 of 0 to 10, so at most column 9 is skipped, and the slice ends with a coded
            // macroblock as it must.
            const bool skip = maySkip && Below(4) == 0;
            column += skip;
            Put(skip ? "011" : "1");
            maySkip =
                !inMargin && m_type != CodingType::I && column >= kMargin && column < columns - kMargin && Below(8);
            maySkip ? PredictedMacroblock() : IntraMacroblock();
        }
    }

    void IntraMacroblock()
    {
        Put(m_type == CodingType::I ? "1" : "00011");
        // Only frame pictures have this bit. The random number is drawn in either case.
        Put(Below(2), m_isFrame); // dct_type
        if (m_concealment) {
            Vector(!m_isFrame);
            Put("1");
        }
        for (int block = 0; block < 6; ++block) {
            // Both codes announce a DC difference of three bits, for luma and for chroma.
            Put(block < 4 ? "101" : "110");
            Put(Below(8), 3);
            Coefficients();
        }
    }

    /// With the first luma block coded.
    void PredictedMacroblock()
    {
        const int directions = m_type == CodingType::P ? 1 : 1 + Below(2);
        if (m_type == CodingType::P)
            Put("1");
        else
            directions == 2 ? Put("11") : PutOneOf({"011", "0011"});
        // Type 3, dual prime, is left to P pictures.
        const int motionType = 1 + Below(m_type == CodingType::P ? 3 : 2);
        Put(motionType, 2);
        Put(Below(2), m_isFrame); // dct_type

        const bool dualPrime = motionType == 3;
        const bool twoVectors = motionType == (m_isFrame ? 1 : 2);
        // Field prediction in a frame and 16 x 8 prediction in a field need two vectors per
        // direction, so a B macroblock has up to 2 << 1 = 4.
        for (int i = 0; i < directions << twoVectors; ++i)
            Vector(!dualPrime && (twoVectors || !m_isFrame), dualPrime);
        Put("1010");
        Coefficients();
    }

    void Vector(bool selectsField, bool dualPrime = false)
    {
        Put(Below(2), selectsField);
        for (int component = 0; component < 2; ++component) {
            // No zero: after one, ffmpeg does not wrap a predictor that a field vector has doubled.
            PutOneOf({"010", "011", "0010", "00011", "00001010", "00000111"});
            if (dualPrime)
                PutOneOf({"0", "10", "11"});
        }
    }

    void Coefficients()
    {
        for (int i = 0; i < 4; ++i) {
            Put("000001"); // Escape
            Put(Below(6), 6);
            // The level is 1 to 12 with either sign, never 0, which an escape may not carry. With
            // runs of at most 5, four coefficients advance by 24 places at most and stay within
            // the block's 64.
            Put((1 + Below(12)) * (Below(2) ? 1 : -1), 12);
        }
        Put("10");
    }

    /// The macroblocks along the edges have no vectors, which could leave the picture.
    static constexpr int kMargin = 2;

    std::mt19937 m_random;
    Bytes m_bytes;
    int m_bitCount = 0;
    CodingType m_type = CodingType::I;
    bool m_topFirst = false;
    bool m_isFrame = false;
    bool m_concealment = false;
};

} // namespace

Bytes RandomInterlacedStream(uint32_t seed)
{
    return Writer(seed).Stream();
}
