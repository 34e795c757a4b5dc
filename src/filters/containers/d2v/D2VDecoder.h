#pragma once

#include "filters/containers/d2v/D2VProject.h"
#include "filters/containers/d2v/D2VReader.h"
#include "filters/containers/d2v/D2VTransforms.h"
#include "filters/decoders/mpeg2/Kernels.h"

#include <memory>

namespace d2v {

/// The MPEG-2 video decoder of a D2V project, with the project's index and a cache of the decoded pictures of the
/// last GOP that was reached at random, so that any output frame can be had by number.
///
/// Damage ends the slice that holds it, and the rest of the picture keeps what the store held: bits that are no
/// code, a macroblock beyond the picture and a vector that leaves the frame stores alike.
class CD2VDecoder {
public:
    CD2VDecoder();
    ~CD2VDecoder();

    /// Refuses a project whose first sequence header is not found in one pass, is 4:4:4 or larger than 1920 x 1152,
    /// whose transform or crops the picture cannot take, or whose longest GOP would fill more than 512 MiB of cache.
    bool Open(Project project, std::vector<std::shared_ptr<ReadableFile>> files);

    int OutputWidth() const { return m_output.width; }
    int OutputHeight() const { return m_output.height; }
    size_t OutputRowBytes() const { return m_output.RowBytes(); }
    const Project& Index() const { return m_project; }

    /// Writes output frame `n` as YUY2, rows `pitch` bytes apart. False once the stream has run dry.
    bool GetFrame(uint32_t n, uint8_t* to, ptrdiff_t pitch);

private:
    struct Store;
    struct SequenceState;
    struct PictureState;
    class Slices;

    // Headers
    bool FindFirstSequence();
    bool NextPicture();
    void ReadSequenceHeader();
    void ReadExtension();
    void ReadPictureHeader();

    // Pictures
    void DecodePicture(bool output, uint8_t* to, ptrdiff_t pitch);
    /// Decodes the current picture and, for field pictures, the next one too.
    bool DecodeFrame(bool output, uint8_t* to, ptrdiff_t pitch);
    void WriteStore(const Store& store, bool progressive, uint8_t* to, ptrdiff_t pitch);

    // The cache
    bool DecodeInto(uint8_t* to, ptrdiff_t pitch);
    bool RandomAccess(size_t gop, uint32_t offset, uint32_t length, uint8_t* to, ptrdiff_t pitch);
    bool ContinueAcrossGop(int mixing, const FrameEntry& entry, uint8_t* to, ptrdiff_t pitch);
    void CopyToSlot(uint32_t slot, const uint8_t* from, ptrdiff_t pitch);
    void CopyRows(const uint8_t* from, ptrdiff_t fromPitch, uint8_t* to, ptrdiff_t toPitch, int parity);

    Project m_project;
    std::unique_ptr<StreamReader> m_reader;
    std::unique_ptr<StreamBits> m_bits;
    std::unique_ptr<SequenceState> m_sequence;
    std::unique_ptr<PictureState> m_picture;
    std::unique_ptr<Slices> m_slices;
    std::unique_ptr<Store> m_stores[3];    ///< Forward, backward, B.
    std::optional<uint32_t> m_pendingCode; ///< A start code read where a slice was expected.
    Idct m_idct = Idct::FixedPoint;
    OutputGeometry m_output;
    std::unique_ptr<PictureWriter> m_writer;
    bool m_secondField = false;
    bool m_forwardProgressive = false;
    bool m_backwardProgressive = false;

    size_t m_cachedGop = 0;
    uint32_t m_cachedCount = 0;
    std::vector<std::vector<uint8_t>> m_cache;
    std::vector<uint8_t> m_merge;
    uint32_t m_lastRequest = 0;
};

} // namespace d2v
