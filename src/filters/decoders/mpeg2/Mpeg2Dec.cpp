/*
 * Turns a stream of start codes into decoded frames in display order, as a state machine that can
 * pause wherever the input runs out. An element is read once the next start code has been found;
 * that code first closes the current section if it does not belong there, which may report a
 * state, and then opens its own element. Sequence and picture headers are gathered apart and take
 * effect when their section closes, since extensions may still change them. Three frames serve as
 * older reference, newer reference and B picture, and outside low-delay sequences a reference is
 * held back until the next one is decoded or the sequence ends.
 */
#include "filters/decoders/mpeg2/Mpeg2Dec.h"

using namespace mpeg2;

namespace {

enum StartCode : uint8_t {
    kPictureStart = 0x00,
    kFirstSlice = 0x01,
    kLastSlice = 0xAF,
    kUserData = 0xB2,
    kSequenceHeader = 0xB3,
    kExtension = 0xB5,
    kSequenceEnd = 0xB7,
    kGopHeader = 0xB8,
    kPadding = 0xBE,
};

/// The bit of each extension identifier.
enum Extension : uint32_t {
    // The shift is the 4-bit identifier from the stream, so ReadExtension can test it against the
    // set of expected ones.
    kSequenceExtension = 1 << 1,
    kSequenceDisplayExtension = 1 << 2,
    kQuantMatrixExtension = 1 << 3,
    kPictureDisplayExtension = 1 << 7,
    kPictureCodingExtension = 1 << 8,
};

// Indices into m_frames. The frames change places while the indices keep their meaning.
enum FrameRole { kOlder, kNewer, kBidirectional, kFrameCount };

/// Far beyond every level of the standard; a damaged header could ask for gigabytes.
constexpr int kLargestPictureArea = 4096 * 4096;

bool IsSlice(uint8_t code)
{
    return code >= kFirstSlice && code <= kLastSlice;
}

bool IsDecodable(const Sequence& sequence)
{
    const QSize size = sequence.codedSize;
    // Sizes have 14 bits, so the product is at most 16384 * 16384 after rounding and fits an int.
    return sequence.chromaFormat == ChromaFormat::Yuv420 && size.width() * size.height() <= kLargestPictureArea;
}

bool IsSecondField(const PictureCoding& first, const PictureCoding& next)
{
    return next.structure != Structure::Frame && next.structure != first.structure &&
           (next.type == CodingType::B) == (first.type == CodingType::B);
}

template <class T>
bool Take(T& to, const std::optional<T>& from)
{
    if (from)
        to = *from;
    return from.has_value();
}

} // namespace

void CMpeg2Dec::FeedEnd()
{
    // Static, because the bytes are read in place after this function has returned.
    static constexpr uint8_t kEnd[] = {0, 0, 1, kSequenceEnd};
    Feed(kEnd);
}

CMpeg2Dec::State CMpeg2Dec::Parse()
{
    // A frame is on offer only until the next call, which may overwrite or discard its buffer.
    m_info.display = nullptr;
    for (;;) {
        if (m_insideElement) {
            const std::optional<uint8_t> next = m_scanner.FindNextCode();
            if (!next)
                return State::Buffer;
            // Has to run before m_code moves on, as m_code still names the element that has just
            // ended.
            const bool sound = !m_elementWanted || ReadElement();
            m_code = *next;
            m_insideElement = false;
            if (!sound) {
                // A slice that cannot be taken costs only itself and the picture goes on, while a
                // bad header drops its whole section.
                if (m_section != Section::Slices)
                    m_section = Section::None;
                return State::Invalid;
            }
        }
        // After a state is returned here m_insideElement is still false, so the next call comes
        // back with the same start code and carries on from there.
        if (const std::optional<State> state = CloseSection())
            return *state;

        m_elementWanted = false;
        const std::optional<State> state = OpenElement();
        // Must come before the return of a state, because the next call goes straight on to search
        // for the end of this element.
        m_scanner.StartElement(m_elementWanted);
        m_insideElement = true;
        if (state)
            return *state;
    }
}

/// Reports the current section when the new start code does not belong to it.
std::optional<CMpeg2Dec::State> CMpeg2Dec::CloseSection()
{
    const bool attachment = m_code == kUserData || m_code == kExtension;
    switch (m_section) {
    case Section::None:
        break;
    case Section::Sequence:
        if (!attachment)
            return FinishSequence();
        break;
    case Section::Gop:
        if (m_code == kUserData)
            break;
        // The picture start code opens its own section in the next call, once the GOP has been
        // reported.
        m_section = Section::None;
        return m_code == kPictureStart ? State::Gop : State::Invalid;
    case Section::PictureHeaders:
        if (!attachment)
            return FinishPictureHeaders();
        break;
    case Section::PictureAnnounced:
        // Waits for the call after the picture was announced, so that the caller can first set its
        // start time and choose whether to skip it.
        StartSlices();
        break;
    case Section::Slices:
        if (m_code == kPictureStart || m_code == kSequenceHeader || m_code == kGopHeader || m_code == kSequenceEnd)
            return FinishSlices();
        break;
    }
    return std::nullopt;
}

/// Decides what becomes of the element that the new start code begins.
std::optional<CMpeg2Dec::State> CMpeg2Dec::OpenElement()
{
    if (m_section == Section::Slices) {
        if (!IsSlice(m_code))
            return m_code == kPadding ? State::Padding : State::Invalid;
        // Slices of a skipped picture are passed over unread, but the picture still ends with its
        // usual state.
        m_elementWanted = !m_picture.picture.skipped;
        return std::nullopt;
    }
    if (m_section == Section::None) {
        // Until a usable sequence is known, all codes but a sequence header are passed over
        // without a report.
        if (m_code == kSequenceHeader)
            m_section = Section::Sequence;
        else if (m_sequenceKnown && m_code == kGopHeader)
            m_section = Section::Gop;
        else if (m_sequenceKnown && m_code == kPictureStart)
            m_section = Section::PictureHeaders;
        else if (m_sequenceKnown && m_code == kSequenceEnd)
            m_sequenceKnown = false;
        else
            return std::nullopt;

        m_info.userData.clear();
        if (m_code == kSequenceEnd)
            return EndSequence();
    }
    m_elementWanted = true;
    return std::nullopt;
}

bool CMpeg2Dec::ReadElement()
{
    const std::optional<ByteSpan> element = m_scanner.TakeElement(IsSlice(m_code) ? SliceBits::kPadding : 0);
    if (!element)
        return false;
    BitReader in(*element);
    switch (m_code) {
    case kSequenceHeader:
        m_expectedExtensions = kSequenceExtension;
        return Take(m_newSequence, ReadSequenceHeader(in));
    case kGopHeader:
        return Take(m_info.gop, ReadGopHeader(in));
    case kPictureStart:
        m_expectedExtensions = kPictureCodingExtension;
        return Take(m_picture, ReadPictureHeader(in));
    case kExtension:
        return ReadExtension(in);
    case kUserData:
        AddUserData(*element);
        return true;
    default:
        // Only slices get here, since no other code is marked as wanted.
        m_slices.DecodeSlice(m_code, *element);
        return true;
    }
}

bool CMpeg2Dec::ReadExtension(BitReader& in)
{
    // The shift binds tighter than the `&`, so this is the identifier's bit if it is expected and
    // 0 if not. Unexpected and repeated extensions thus reach the default case and are ignored.
    const uint32_t extension = m_expectedExtensions & 1u << in.Bits(4);
    m_expectedExtensions &= ~extension;
    switch (extension) {
    case kSequenceExtension:
        m_expectedExtensions = kSequenceDisplayExtension;
        return ReadSequenceExtension(in, m_newSequence.sequence);
    case kSequenceDisplayExtension:
        return ReadSequenceDisplayExtension(in, m_newSequence);
    case kPictureCodingExtension:
        m_expectedExtensions = kQuantMatrixExtension | kPictureDisplayExtension;
        // Starts with the last offset of the previous picture, which stays in force when no
        // display extension follows.
        m_picture.picture.centreOffsets.fill(m_centreOffset);
        return m_info.sequence.mpeg2 && ReadPictureCodingExtension(in, m_info.sequence, m_picture);
    case kQuantMatrixExtension:
        return ReadQuantMatrixExtension(in, m_matrices);
    case kPictureDisplayExtension:
        return ReadPictureDisplayExtension(in, m_info.sequence, m_picture.picture);
    default:
        return true;
    }
}

void CMpeg2Dec::AddUserData(ByteSpan data)
{
    static constexpr uint8_t kSeparator[] = {0, 0, 1, kUserData};
    // An element that would exceed the limit is dropped whole, and the earlier ones are kept.
    if (m_info.userData.size() + data.size() > ElementScanner::kLargestElement)
        return;
    if (!m_info.userData.empty())
        Append(m_info.userData, kSeparator);
    Append(m_info.userData, data);
}

CMpeg2Dec::State CMpeg2Dec::FinishSequence()
{
    const Sequence& sequence = m_newSequence.sequence;
    const bool repeated = m_sequenceKnown && sequence == m_info.sequence;
    // The section stays open, so the next call comes here again once the old sequence's last picture is out.
    if (!repeated && m_referenceHeld)
        return EndSequence();

    // Where only a rate has changed, the first B pictures may still refer to the old sequence.
    if (!m_sequenceKnown || sequence.codedSize != m_info.sequence.codedSize)
        m_frames.clear();
    m_section = Section::None;
    m_loneField.reset();
    // An unsupported sequence leaves this false, so OpenElement passes over its pictures up to the
    // next sequence header.
    m_sequenceKnown = IsDecodable(sequence);
    if (!m_sequenceKnown)
        return State::Invalid;
    m_info.sequence = sequence;
    m_info.colour = m_newSequence.colour;
    // Happens for a repeated header too, which ends the effect of earlier quantiser extensions.
    m_matrices = m_newSequence.matrices;
    m_centreOffset = {};
    return repeated ? State::SequenceRepeated : State::Sequence;
}

CMpeg2Dec::State CMpeg2Dec::FinishPictureHeaders()
{
    // Reading the coding extension removes its bit, so a bit that is still set means that the
    // extension never came.
    const bool complete = !m_info.sequence.mpeg2 || !(m_expectedExtensions & kPictureCodingExtension);
    if (m_code != kFirstSlice || !complete) {
        m_section = Section::None;
        return State::Invalid;
    }
    m_section = Section::PictureAnnounced;
    m_centreOffset = m_picture.picture.centreOffsets.back();
    m_picture.coding.secondField = m_loneField && IsSecondField(*m_loneField, m_picture.coding);
    // Once headers are accepted, a waiting first field has either found its partner or is
    // forgotten.
    m_loneField.reset();
    return m_picture.coding.secondField ? State::SecondField : State::Picture;
}

void CMpeg2Dec::StartSlices()
{
    m_section = Section::Slices;
    m_info.userData.clear();
    // Frames are made when the first picture needs them; after a change of size the list is empty
    // and is filled at the new size.
    while (m_frames.size() < kFrameCount)
        m_frames.emplace_back(m_info.sequence.codedSize);

    auto& [picture, coding] = m_picture;
    picture.skipped = m_skip;
    const bool isReference = coding.type != CodingType::B;
    Frame& frame = m_frames[isReference ? kNewer : kBidirectional];
    if (coding.secondField) {
        frame.secondField = picture;
    } else {
        if (isReference) {
            // The newer reference becomes the older one, and the oldest buffer is reused. In the
            // stream I0 P3 B1 B2 P6, P3 makes I0 due, the B pictures go out at once, and P6 makes
            // P3 due. A second field skips this, as it completes the same frame.
            std::swap(m_frames[kOlder], m_frames[kNewer]);
            m_olderIsDue = std::exchange(m_referenceHeld, !m_info.sequence.lowDelay);
        }
        frame.picture = picture;
        frame.secondField.reset();
    }
    m_slices.SetParameters(m_info.sequence, coding, m_matrices);
    m_slices.SetPictureBuffers(frame, m_frames[kOlder], m_frames[kNewer]);
}

CMpeg2Dec::State CMpeg2Dec::FinishSlices()
{
    m_section = Section::None;
    const PictureCoding& coding = m_picture.coding;
    // A first field shows nothing yet, and it waits for a partner only if another picture follows
    // directly.
    if (coding.structure != Structure::Frame && !coding.secondField) {
        if (m_code != kPictureStart)
            return State::Invalid;
        m_loneField = coding;
        return State::FirstSlice;
    }

    // `display` stays null after the first reference of a sequence without low delay, because
    // nothing older is due.
    if (coding.type == CodingType::B)
        m_info.display = &m_frames[kBidirectional];
    else if (m_info.sequence.lowDelay)
        m_info.display = &m_frames[kNewer];
    else if (m_olderIsDue)
        m_info.display = &m_frames[kOlder];
    return State::Slice;
}

CMpeg2Dec::State CMpeg2Dec::EndSequence()
{
    // The exchange lets a held frame out just once. The index is valid while one is held, because
    // FinishSequence clears m_frames only after the held frame has gone out.
    if (std::exchange(m_referenceHeld, false))
        m_info.display = &m_frames[kNewer];
    return State::End;
}
