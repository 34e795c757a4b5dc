/*
 * Holds subpictures in plain memory and blends them by the CPU onto a 32-bit buffer that the
 * caller passes in. Unlock records what was drawn as the dirty rectangle, which later limits
 * copying and clearing and gives the source of a blit. AlphaBlt goes straight from pixel to pixel
 * when the sizes match and through BlendStretched otherwise; both end in BlendOver. The arithmetic
 * handles two colour bytes at once, each in its own 16-bit half of a word.
 */
#include "subtitles/subpic/MemSubPic.h"

namespace {

constexpr int kMaxSide = 8192;
constexpr uint32_t kEvenBytes = 0x00FF00FF;
constexpr uint32_t kAlphaByte = 0xFF000000;

/// Two products of bytes, one in each half, divided by 255 and rounded.
uint32_t DividePairBy255(uint32_t pair)
{
    // Adding 128 rounds, and adding the high byte turns a division by 256 into one by 255: 65025
    // becomes 65153, plus 254 is 65407, and the shift gives 255. Each half stays below 65536, so
    // nothing carries into its neighbour.
    pair += 0x00800080;
    return (pair + (pair >> 8 & kEvenBytes)) >> 8 & kEvenBytes;
}

uint32_t SaturatePair(uint32_t pair)
{
    // A sum of two bytes above 255 has bit 8 set, which is spread over the low byte: 300 becomes
    // 255.
    return (pair | (pair >> 8 & 0x00010001) * 0xFF) & kEvenBytes;
}

void BlendOver(uint32_t source, uint32_t& target)
{
    if (source == kTransparentSubPixel)
        return;
    const uint32_t transparency = source >> 24;
    // The source colour is premultiplied, so only the target is scaled. With transparency 128,
    // source red 64 over target red 200 gives 64 + 100 = 164.
    const uint32_t redBlue = (source & kEvenBytes) + DividePairBy255((target & kEvenBytes) * transparency);
    const uint32_t green = (source >> 8 & 0xFF) + DividePairBy255((target >> 8 & 0xFF) * transparency);
    target = (target & kAlphaByte) | SaturatePair(redBlue) | SaturatePair(green) << 8;
}

/// `weight` is the share of `b` in 256ths.
uint32_t Mix(uint32_t a, uint32_t b, uint32_t weight)
{
    const auto pair = [&](int shift) {
        // The weights add up to 256, so each half is at most 255 * 256 and fits 16 bits. Bytes 100
        // and 200 with weight 64 give 32000 / 256 = 125.
        return ((a >> shift & kEvenBytes) * (256 - weight) + (b >> shift & kEvenBytes) * weight) >> 8 & kEvenBytes;
    };
    return a == b ? a : pair(0) | pair(8) << 8;
}

struct Tap {
    int first;
    int second;
    uint32_t weight;
};

/// The source pixels around the centre of output pixel `index`.
Tap FindTap(int index, int outputLength, int sourceStart, int sourceLength)
{
    // Positions are in 256ths of a source pixel, measured between pixel centres. For 2 pixels
    // stretched to 4, output 1 gives 192 - 128 = 64: pixels 0 and 1, with weight 64. The clamp
    // keeps both taps inside the source; at a whole position they are the same pixel.
    const int64_t centre = MulDiv(2 * int64_t(index) + 1, int64_t(sourceLength) * 128, outputLength) - 128;
    const int at = int(std::clamp<int64_t>(centre, 0, (sourceLength - 1) * 256));
    return {sourceStart + at / 256, sourceStart + (at + 255) / 256, uint32_t(at % 256)};
}

void BlendStretched(const SubPicBufferDesc& from, const QRect& source, const SubPicBufferDesc& to,
                    const QRect& destination)
{
    const QRect area = destination & to.Bounds();
    std::vector<Tap> columns;
    for (int x = area.left(); x <= area.right(); ++x)
        columns.push_back(FindTap(x - destination.x(), destination.width(), source.x(), source.width()));
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const Tap row = FindTap(y - destination.y(), destination.height(), source.y(), source.height());
        const uint32_t* upper = from.Row(row.first);
        const uint32_t* lower = from.Row(row.second);
        uint32_t* out = to.Row(y) + area.x();
        for (const auto& [left, right, weight] : columns) {
            const uint32_t above = Mix(upper[left], upper[right], weight);
            BlendOver(Mix(above, Mix(lower[left], lower[right], weight), row.weight), *out++);
        }
    }
}

} // namespace

CMemSubPic::CMemSubPic(QSize maxSize)
    : ISubPicImpl(maxSize), m_pixels(size_t(maxSize.width()) * size_t(maxSize.height()), kTransparentSubPixel)
{}

SubPicBufferDesc CMemSubPic::Buffer()
{
    SubPicBufferDesc buffer = GetDesc();
    buffer.pitch = GetMaxSize().width() * int(sizeof(uint32_t));
    buffer.bits = reinterpret_cast<uint8_t*>(m_pixels.data());
    return buffer;
}

HRESULT CMemSubPic::CopyTo(ISubPic& target)
{
    ISubPicImpl::CopyTo(target);
    const QRect area = DirtyPixels() & QRect(QPoint(), target.GetMaxSize());
    if (area.isEmpty())
        return S_FALSE;
    const Result<SubPicBufferDesc> to = target.Lock();
    if (!to)
        return to.Code();
    const SubPicBufferDesc from = Buffer();
    for (int y = area.top(); y <= area.bottom(); ++y)
        std::copy_n(from.Row(y) + area.x(), area.width(), to->Row(y) + area.x());
    target.Unlock(area);
    target.SetDirtyRect(GetDirtyRect());
    return S_OK;
}

HRESULT CMemSubPic::ClearDirtyRect(uint32_t color)
{
    const QRect area = DirtyPixels();
    if (area.isEmpty())
        return S_FALSE;
    const SubPicBufferDesc buffer = Buffer();
    for (int y = area.top(); y <= area.bottom(); ++y)
        std::fill_n(buffer.Row(y) + area.x(), area.width(), color);
    SetDirtyRect({});
    return S_OK;
}

void CMemSubPic::Unlock(std::optional<QRect> drawn)
{
    const QRect whole = GetDesc().Bounds();
    const QRect area = drawn.value_or(whole) & whole;
    // An empty area must stay empty, as the rim would turn a default QRect into one of 2 by 2
    // pixels. A full 640 by 480 drawing gives 642 by 482 from (-1, -1).
    SetDirtyRect(area.isEmpty() ? QRect() : area.adjusted(-1, -1, 1, 1));
}

HRESULT CMemSubPic::AlphaBlt(const QRect& source, const QRect& destination, const SubPicBufferDesc* target)
{
    if (!target || !target->bits)
        return E_POINTER;
    if (source.isEmpty() || destination.isEmpty())
        return S_OK;
    const SubPicBufferDesc from = Buffer();
    // The target is clipped below but the source is not, so a source rectangle past the current
    // size has to be refused here.
    if (!from.Bounds().contains(source))
        return E_INVALIDARG;
    if (source.size() != destination.size()) {
        BlendStretched(from, source, *target, destination);
        return S_OK;
    }
    const QRect area = destination & target->Bounds();
    // Added to a target position, this gives the source position, also where the target is
    // clipped: with source x 5 and destination x -10 the shift is 15, so target column 0 reads
    // column 15.
    const QPoint shift = source.topLeft() - destination.topLeft();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uint32_t* in = from.Row(y + shift.y()) + area.x() + shift.x();
        uint32_t* out = target->Row(y) + area.x();
        for (int x = 0, width = area.width(); x < width; ++x)
            BlendOver(in[x], out[x]);
    }
    return S_OK;
}

HRESULT CMemSubPicAllocator::SetMaxTextureSize(QSize size)
{
    const CAutoLock lock(m_lock);
    // The static picture has the old size.
    if (std::exchange(m_maxSize, size) != size)
        ChangeDevice(nullptr);
    SetCurrentSize(size);
    return S_OK;
}

ComPtr<ISubPic> CMemSubPicAllocator::Alloc(bool)
{
    if (m_maxSize.isEmpty() || std::max(m_maxSize.width(), m_maxSize.height()) > kMaxSide)
        return nullptr;
    return MakeCom<CMemSubPic>(SurfaceSize(m_maxSize));
}
