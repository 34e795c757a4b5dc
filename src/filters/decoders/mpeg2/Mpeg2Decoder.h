#pragma once

#include "filters/decoders/mpeg2/Frame.h"
#include "filters/decoders/mpeg2/Kernels.h"
#include "filters/decoders/mpeg2/Scans.h"
#include "filters/decoders/mpeg2/SliceBits.h"

/// Decodes the slices of a 4:2:0 picture.
///
/// Damage is not concealed: bits that are no code end the slice, and the macroblocks that it did not reach keep what
/// the frame held before. Vectors that leave the reference are pulled back to its edge.
class CMpeg2Decoder {
public:
    explicit CMpeg2Decoder(const mpeg2::Kernels& kernels = mpeg2::FastestKernels()) : m_kernels(kernels) {}

    void SetParameters(const mpeg2::Sequence& sequence, const mpeg2::PictureCoding& coding,
                       const mpeg2::QuantiserMatrices& matrices);
    /// Follows `SetParameters`. The frames have the sequence's coded size and outlive the picture's slices.
    void SetPictureBuffers(mpeg2::Frame& current, const mpeg2::Frame& forward, const mpeg2::Frame& backward);
    /// `padded` starts after the start code and ends with `SliceBits::kPadding` zero bytes.
    void DecodeSlice(int code, ByteSpan padded);

private:
    enum class MotionType { Frame, Field, TwoHalves, DualPrime };

    /// In half pels.
    struct Vector {
        int x = 0;
        int y = 0;
    };

    /// The lines of the current macroblock that one vector predicts.
    struct Target {
        int top; ///< In lines of the frame, or of the field.
        int lines;
        bool inField;
        int parity; ///< 1 for the bottom field.
    };

    /// What a picture's blocks of one kind are read with.
    struct BlockCoding {
        const mpeg2::CoefficientTable* table = nullptr;
        mpeg2::QuantiserMatrix weights{}; ///< In the order of transmission.
    };

    bool IsFieldPicture() const { return m_coding.structure != mpeg2::Structure::Frame; }
    Target WholeMacroblock() const { return {m_y, mpeg2::kMacroblockSize, IsFieldPicture(), m_parity}; }

    bool StartSlice(int code);
    int ReadAddressIncrement();
    bool Advance();
    void ReadQuantiserScale();
    void ResetDcPredictors();
    void ResetVectorPredictors();

    bool DecodeMacroblock();
    void SkipMacroblock();
    std::optional<MotionType> ReadMotionType();
    template <bool kIsIntra>
    bool DecodeBlocks(int pattern, bool fieldDct);
    bool DecodeIntraBlock(int plane, uint8_t* to, ptrdiff_t stride);
    bool DecodeNonIntraBlock(uint8_t* to, ptrdiff_t stride);
    template <bool kIsIntra, bool kIsMpeg2>
    int ReadCoefficients();

    bool ReadConcealmentVector();
    bool DecodeMotion(MotionType type, int direction, bool average);
    bool DecodeDualPrime();
    bool ReadVectorComponent(int& predictor, int residualBits);
    std::optional<Vector> ReadVector(int direction, int index, bool halfHeight, Vector* differential = nullptr);
    void Predict(int direction, int sourceParity, Vector vector, Target target, bool average);

    const mpeg2::Kernels& m_kernels;

    // The picture
    mpeg2::PictureCoding m_coding;
    bool m_mpeg2 = false;
    bool m_rowExtension = false;
    int m_width = 0;
    int m_frameHeight = 0;
    int m_pictureHeight = 0; ///< The frame's, or a field's.
    int m_parity = 0;
    const mpeg2::Scan* m_scan = nullptr;
    BlockCoding m_intra;
    BlockCoding m_nonIntra;
    uint8_t* m_current = nullptr;
    const uint8_t* m_references[2][2] = {}; ///< The frame that holds each direction's field of each parity.
    ptrdiff_t m_planeOffsets[3] = {};

    // The slice
    mpeg2::SliceBits m_bits{kNoSlice};
    int m_x = 0;
    int m_y = 0;
    int m_quantiserScale = 0;
    int m_lastDirections = 0;
    int m_dcPredictors[3] = {};
    Vector m_vectorPredictors[2][2]; ///< By direction, then first and second vector.
    mpeg2::Block m_block{};          ///< Zero between blocks.

    static constexpr uint8_t kNoSlice[mpeg2::SliceBits::kPadding] = {};
};
