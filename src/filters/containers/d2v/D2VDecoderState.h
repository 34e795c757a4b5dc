#pragma once

// The decoder's state between its headers and its slices.

#include "filters/containers/d2v/D2VDecoder.h"

namespace d2v {

enum class ChromaFormat { Yuv420 = 1, Yuv422 = 2, Yuv444 = 3 };
enum class PictureType { I = 1, P = 2, B = 3 };
enum class PictureStructure { TopField = 1, BottomField = 2, Frame = 3 };

/// Three planes of the coded size.
struct CD2VDecoder::Store {
    Store(int width, int height, int chromaWidth, int chromaHeight)
        : y(size_t(width) * size_t(height), 16), cb(size_t(chromaWidth) * size_t(chromaHeight), 128), cr(cb)
    {}

    uint8_t* Plane(int plane) { return plane == 0 ? y.data() : plane == 1 ? cb.data() : cr.data(); }

    std::vector<uint8_t> y;
    std::vector<uint8_t> cb;
    std::vector<uint8_t> cr;
};

struct CD2VDecoder::SequenceState {
    int horizontalSize = 0;
    int verticalSize = 0;
    bool progressive = true;
    ChromaFormat chroma = ChromaFormat::Yuv420;
    int mbWidth = 0;
    int mbHeight = 0;
    int codedWidth = 0;
    int codedHeight = 0;
    int chromaWidth = 0;
    int chromaHeight = 0;
    int blockCount = 6;
    /// Raster order: intra and non-intra for luma, then for chroma.
    std::array<std::array<uint8_t, 64>, 4> matrices{};
    bool sized = false;
};

struct CD2VDecoder::PictureState {
    PictureType type = PictureType::I;
    int fCode[2][2] = {{15, 15}, {15, 15}};
    int intraDcPrecision = 0;
    PictureStructure structure = PictureStructure::Frame;
    bool topFieldFirst = false;
    bool framePredFrameDct = true;
    bool concealmentVectors = false;
    bool qScaleType = false;
    bool intraVlcFormat = false;
    bool alternateScan = false;
    bool repeatFirstField = false;
    bool progressiveFrame = true;

    bool IsField() const { return structure != PictureStructure::Frame; }
};

/// Decodes the slices of one picture into its store.
class CD2VDecoder::Slices {
public:
    struct Target {
        Store* current;
        const Store* forward;
        const Store* backward;
        bool secondField;
    };

    Slices(StreamBits& bits, const SequenceState& sequence, const PictureState& picture, Idct& idct);

    /// Decodes slices until the picture's macroblocks are all reached, or a start code that is no slice's comes,
    /// which is handed back.
    std::optional<uint32_t> DecodePicture(const Target& target, std::optional<uint32_t> firstCode);

private:
    struct Vector {
        int x = 0;
        int y = 0;
    };

    bool DecodeSlice(uint32_t code);
    bool DecodeMacroblock(int address);
    bool SkipMacroblock(int address);
    int ReadAddressIncrement();
    void ReadQuantiserScale();
    bool ReadCoefficients(int block, bool intra, bool& empty);
    bool ReadVectors(int direction, int count, int motionType, bool dualPrime, Vector& dmv);
    bool ReadVector(int direction, int index, bool fieldInFrame);
    bool PredictMacroblock(int directions, int motionType, const Vector& dmv);
    bool Predict(int direction, int sourceParity, Vector vector, int top, int lines, bool fieldLines, int parity,
                 bool average);
    void AddBlocks(int pattern, bool intra, bool fieldDct);
    void ResetDc();

    StreamBits& m_bits;
    const SequenceState& m_sequence;
    const PictureState& m_picture;
    Idct& m_idct;
    const mpeg2::Kernels& m_kernels;
    Target m_target{};

    int m_mbx = 0;
    int m_mby = 0;
    int m_quantiserScale = 0;
    int m_dc[3] = {};
    Vector m_pmv[2][2];           ///< By vector, then direction.
    int m_fieldSelect[2][2] = {}; ///< By vector, then direction.
    Vector m_vectors[2][2];
    int m_lastDirections = 0;
    int m_lastMotionType = 0;
    std::array<Block, 8> m_blocks{};
};

} // namespace d2v
