/*
 * Turns an applied effect into a record of fixed size and reads a run of such records back. Writer
 * and reader must agree on the order and width of the fields, since nothing in the bytes names
 * them. What is read passes through WithinRanges, so damaged numbers do not reach the placement.
 */
#include "effects/EffectApplyQueue.h"

#include "platform/base/ByteReader.h"
#include "platform/base/ByteWriter.h"

#include <cmath>

namespace {

constexpr size_t kPathBytes = 520;

} // namespace

float FiniteWithin(float value, float lowest, float highest, float fallback)
{
    // Both limits are allowed. A value outside them gives the fallback, not the nearer limit: a
    // scale that is too large becomes 1.
    return std::isfinite(value) && value >= lowest && value <= highest ? value : fallback;
}

EffectPlacement WithinRanges(EffectPlacement placement)
{
    placement.x = FiniteWithin(placement.x, -kLargestEffectOffset, kLargestEffectOffset, 0);
    placement.y = FiniteWithin(placement.y, -kLargestEffectOffset, kLargestEffectOffset, 0);
    placement.scale = FiniteWithin(placement.scale, kSmallestEffectScale, kLargestEffectScale, 1);
    return placement;
}

Bytes StoreAppliedEffect(const AppliedEffect& effect)
{
    Bytes out;
    ByteWriter writer(out);
    writer.Put(BytesOf(effect.x.load()));
    writer.Put(BytesOf(effect.y.load()));
    writer.Put(BytesOf(effect.scale.load()));
    writer.U8(effect.opacity);
    writer.U8(0);
    const QString path = effect.path.left(kStoredPathCharacters);
    for (const QChar c : path)
        writer.U16LE(c.unicode());
    // Pads the path to its fixed width: 10 characters take 20 bytes and leave 500.
    // kStoredPathCharacters must not exceed 260, or the subtraction would wrap.
    out.resize(out.size() + kPathBytes - 2 * size_t(path.size()));
    writer.U16LE(0);
    writer.U32LE(0);
    return out;
}

std::vector<StoredEffect> ReadStoredEffects(ByteSpan stored)
{
    std::vector<StoredEffect> effects;
    // A size that is not a whole number of records gives an empty list, not the records that would
    // fit.
    if (stored.size() % kStoredEffectBytes != 0)
        return effects;
    for (size_t at = 0; at < stored.size(); at += kStoredEffectBytes) {
        ByteReader in(stored.subspan(at, kStoredEffectBytes));
        StoredEffect effect;
        effect.placement.x = std::bit_cast<float>(in.U32LE());
        effect.placement.y = std::bit_cast<float>(in.U32LE());
        effect.placement.scale = std::bit_cast<float>(in.U32LE());
        effect.placement.opacity = in.U8();
        in.Skip(1);
        for (int i = 0; i < kStoredPathCharacters; ++i) {
            const uint16_t c = in.U16LE();
            // The padding ends the path; the next record has a reader of its own, so the unread
            // rest does not matter.
            if (c == 0)
                break;
            effect.path += QChar(c);
        }
        effect.placement = WithinRanges(effect.placement);
        effects.push_back(std::move(effect));
    }
    return effects;
}
