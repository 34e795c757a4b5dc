#pragma once

#include "filters/decoders/mpeg2/ElementScanner.h"
#include "filters/decoders/mpeg2/Headers.h"
#include "filters/decoders/mpeg2/Mpeg2Decoder.h"

/// What the decoder has found, as of the state that it last reported.
struct CMpeg2Info {
    mpeg2::Sequence sequence;
    mpeg2::ColourDescription colour;
    mpeg2::Gop gop;
    /// The user data after the last header. Several elements are joined with their start codes between them.
    Bytes userData;
    /// After `Slice` and `End`: the frame whose turn it is to be shown, or null.
    const mpeg2::Frame* display = nullptr;
};

/// Decodes an MPEG-1 or MPEG-2 video elementary stream, and puts its pictures into display order.
///
/// The caller feeds a piece of any size and calls `Parse` until that asks for the next. Decoding starts at a sequence
/// header; after damage it resumes at the next picture.
class CMpeg2Dec {
public:
    enum class State {
        Buffer,           ///< All input is used up.
        Sequence,         ///< A new sequence begins.
        SequenceRepeated, ///< A sequence header equal to the current one.
        Gop,
        Picture,     ///< The headers of a frame picture or a first field.
        FirstSlice,  ///< A first field is decoded.
        SecondField, ///< The headers of a second field.
        Slice,       ///< A frame is decoded.
        End,         ///< The sequence is over, and its last reference picture is to be shown.
        Invalid,     ///< Something damaged or unsupported was passed over.
        Padding,
    };

    explicit CMpeg2Dec(const mpeg2::Kernels& kernels = mpeg2::FastestKernels()) : m_slices(kernels) {}

    /// The bytes are read in place until `Parse` gives `Buffer`.
    void Feed(ByteSpan bytes) { m_scanner.Feed(bytes); }
    /// Feeds a sequence end code, which brings out the pictures that are still held.
    void FeedEnd();
    State Parse();

    const CMpeg2Info& Info() const { return m_info; }
    /// After `Picture`: the time that the picture is to come out with.
    void SetPictureStart(std::optional<REFERENCE_TIME> start) { m_picture.picture.start = start; }
    /// After `Picture` and `SecondField`.
    const mpeg2::Picture& CurrentPicture() const { return m_picture.picture; }
    /// Whether the slices of the pictures from the current one on are left undecoded.
    void Skip(bool skip) { m_skip = skip; }

private:
    /// The run of elements that is being read.
    enum class Section { None, Sequence, Gop, PictureHeaders, PictureAnnounced, Slices };

    std::optional<State> CloseSection();
    std::optional<State> OpenElement();
    bool ReadElement();
    bool ReadExtension(BitReader& in);
    void AddUserData(ByteSpan data);

    State FinishSequence();
    State FinishPictureHeaders();
    void StartSlices();
    State FinishSlices();
    State EndSequence();

    mpeg2::ElementScanner m_scanner;
    CMpeg2Decoder m_slices;
    CMpeg2Info m_info;

    Section m_section = Section::None;
    uint8_t m_code = 0; ///< The start code of the current element.
    bool m_insideElement = true;
    bool m_elementWanted = false;
    uint32_t m_expectedExtensions = 0; ///< A bit for each identifier.
    bool m_sequenceKnown = false;
    bool m_skip = false;

    mpeg2::SequenceHeaders m_newSequence;
    mpeg2::PictureHeaders m_picture;
    mpeg2::QuantiserMatrices m_matrices;
    QPoint m_centreOffset;

    /// The older reference, the newer one and the frame for B pictures; none before a sequence's first picture.
    std::vector<mpeg2::Frame> m_frames;
    bool m_referenceHeld = false; ///< The newer reference has not been shown yet.
    bool m_olderIsDue = false;    ///< The older one is to be shown once the current frame is decoded.
    std::optional<mpeg2::PictureCoding> m_loneField; ///< A decoded first field that waits for its second.
};
