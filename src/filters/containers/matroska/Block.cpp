/*
 * Turns the payload of a SimpleBlock or a BlockGroup into a Block. ParseBlock finds the payload,
 * ParseBlockData reads the track, time code and flags, and SplitFrames picks the splitter that the
 * lacing calls for. A splitter whose sizes do not fit gives an empty list, and that fails the
 * whole block. The frames are spans into the element's data, not copies.
 */
#include "filters/containers/matroska/Block.h"

namespace matroska {
namespace {

// The order counts: ParseBlockData casts two bits of the flags to this type.
enum class Lacing { None, Xiph, Fixed, Ebml };

constexpr uint8_t kKeyFrameFlag = 0x80;

/// The frames of the given sizes, and a last one of all that is left.
std::vector<ByteSpan> TakeFrames(ByteReader& in, const std::vector<uint64_t>& sizes)
{
    std::vector<ByteSpan> frames;
    for (const uint64_t size : sizes)
        frames.push_back(in.Take(size));
    frames.push_back(in.Rest());
    return in.Overrun() ? std::vector<ByteSpan>() : frames;
}

std::vector<ByteSpan> SplitFixedLace(ByteSpan data)
{
    ByteReader in(data);
    // There is at least one frame, so the division below never has a zero divisor. With 3 frames
    // and 10 bytes left, each frame gets 3 and the last byte is ignored.
    std::vector<ByteSpan> frames(in.U8() + 1u);
    const size_t size = in.Remaining() / frames.size();
    for (ByteSpan& frame : frames)
        frame = in.Take(size);
    return in.Overrun() ? std::vector<ByteSpan>() : frames;
}

// The first size is stored as it is, each later one as a signed difference from the one before:
// 0x85, 0xC1 give 5 and 5 + 2 = 7.
std::vector<ByteSpan> SplitEbmlLace(ByteSpan data)
{
    ByteReader in(data);
    std::vector<uint64_t> sizes;
    for (int left = in.U8(); left > 0; --left) {
        const std::optional<VarInt> coded = ReadVarInt(in);
        if (!coded)
            return {};
        // A size below zero wraps round, and then does not fit.
        sizes.push_back(sizes.empty() ? coded->value : sizes.back() + uint64_t(coded->Signed()));
    }
    return TakeFrames(in, sizes);
}

std::vector<ByteSpan> SplitFrames(ByteSpan data, Lacing lacing)
{
    switch (lacing) {
    case Lacing::Xiph:
        return SplitXiphLace(data);
    case Lacing::Fixed:
        return SplitFixedLace(data);
    case Lacing::Ebml:
        return SplitEbmlLace(data);
    case Lacing::None:
        break;
    }
    return {data};
}

std::optional<Block> ParseBlockData(ByteSpan data)
{
    ByteReader in(data);
    const std::optional<VarInt> track = ReadVarInt(in);
    const auto timecode = int16_t(in.U16BE());
    const uint8_t flags = in.U8();
    if (!track || in.Overrun())
        return std::nullopt;
    Block block{uint32_t(track->value), timecode, (flags & kKeyFrameFlag) != 0};
    // Flags of 0x86 give 3 here, which is Ebml.
    block.frames = SplitFrames(in.Rest(), Lacing(flags >> 1 & 3));
    if (block.frames.empty())
        return std::nullopt;
    return block;
}

} // namespace

std::vector<ByteSpan> SplitXiphLace(ByteSpan data)
{
    constexpr uint8_t kRunGoesOn = 255;
    ByteReader in(data);
    std::vector<uint64_t> sizes(in.U8());
    // A size is the sum of its bytes up to the first below 255: 255, 10 make 265, and exactly 255
    // is stored as 255, 0.
    for (uint64_t& size : sizes) {
        for (uint8_t part = kRunGoesOn; part == kRunGoesOn; size += part)
            part = in.U8();
    }
    return TakeFrames(in, sizes);
}

std::optional<Block> ParseBlock(const Element& element)
{
    if (element.GetId() == Id::SimpleBlock)
        return ParseBlockData(element.Data());

    std::optional<Block> block = ParseBlockData(element.Child(Id::Block).Data());
    if (!block)
        return std::nullopt;
    // In a group the absence of a reference decides, and replaces what the flags gave.
    block->isKeyFrame = !element.Find(Id::ReferenceBlock);
    if (const std::optional<Element> duration = element.Find(Id::BlockDuration))
        block->duration = duration->AsUInt();
    for (const Element& more : element.Child(Id::BlockAdditions).Children(Id::BlockMore))
        block->additions.push_back(more.Child(Id::BlockAdditional).Data());
    return block;
}

} // namespace matroska
