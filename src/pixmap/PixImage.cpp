#include "pixmap/PixImage.h"

#include "pixmap/PixError.h"

#include <cstdint>

namespace {

constexpr int kAlignment = 16;

int AlignedPitch(PixPlaneSize plane)
{
    return (plane.rowBytes + kAlignment - 1) & -kAlignment;
}

size_t AlignedSize(PixPlaneSize plane)
{
    return size_t(AlignedPitch(plane)) * size_t(plane.rows);
}

void CopyPlane(uint8_t* to, int toPitch, const uint8_t* from, int fromPitch, PixPlaneSize plane)
{
    PixCopyRect(to, toPitch, from, fromPitch, size_t(plane.rowBytes), size_t(plane.rows));
}

/// Planes whose pitch a signed 32-bit number cannot hold, or whose bytes no size can, are more than memory holds.
void CheckSize(const PixFormatInfo& info, int width, int height)
{
    constexpr int64_t kLargestPitch = INT32_MAX - kAlignment;
    const int64_t mainRow = (int64_t(width) + info.blockWidth - 1) / info.blockWidth * info.bytesPerBlock;
    const int64_t chromaRow = -(-int64_t(width) >> info.chromaShiftX) * info.chromaBytes;
    if (width < 0 || height < 0 || mainRow > kLargestPitch || chromaRow > kLargestPitch)
        throw MyMemoryError();
}

} // namespace

PixImage PixSubImage(const PixImage& image, int x, int y)
{
    const PixFormatInfo& info = PixInfoOf(image.format);
    const ptrdiff_t column = info.BlocksFor(x);
    const ptrdiff_t row = y >> info.blockHeightShift;
    const auto chromaOffset = [&](int pitch) {
        return (row >> info.chromaShiftY) * pitch + (column >> info.chromaShiftX) * info.chromaBytes;
    };

    PixImage part = image;
    part.data += row * image.pitch + column * info.bytesPerBlock;
    if (info.auxPlanes >= 1)
        part.data2 += chromaOffset(image.pitch2);
    if (info.auxPlanes == 2)
        part.data3 += chromaOffset(image.pitch3);
    return part;
}

PixBuffer& PixBuffer::operator=(PixBuffer source) noexcept
{
    Swap(source);
    return *this;
}

void PixBuffer::Init(int width, int height, PixFormat pixelFormat)
{
    const PixFormatInfo& info = PixInfoOf(pixelFormat);
    CheckSize(info, width, height);
    const PixPlaneSize main = info.MainPlane(width, height);
    const PixPlaneSize chroma = info.ChromaPlane(width, height);
    const size_t planesSize = AlignedSize(main) + size_t(info.auxPlanes) * AlignedSize(chroma);
    const size_t total = planesSize + size_t(info.paletteEntries) * sizeof *palette;
    if (total != m_bufferSize) {
        *this = PixBuffer();
        m_buffer.reset(PixAlignedAlloc(total, kAlignment));
        if (!m_buffer)
            throw MyMemoryError();
        m_bufferSize = total;
    }

    PixImage& image = *this;
    image = {static_cast<uint8_t*>(m_buffer.get()), nullptr, width, height, AlignedPitch(main), pixelFormat};
    if (info.auxPlanes >= 1) {
        data2 = data + AlignedSize(main);
        pitch2 = AlignedPitch(chroma);
    }
    if (info.auxPlanes == 2) {
        data3 = data2 + AlignedSize(chroma);
        pitch3 = pitch2;
    }
    if (info.paletteEntries > 0)
        palette = reinterpret_cast<uint32_t*>(data + planesSize);
}

void PixBuffer::Assign(const PixImage& source)
{
    const PixFormatInfo& info = PixInfoOf(source.format);
    if (&info == &PixInfoOf(PixFormat::Null)) {
        *this = PixBuffer();
        return;
    }
    Init(source.w, source.h, source.format);
    std::copy_n(source.palette, info.paletteEntries, palette);
    if (info.auxPlanes == 2)
        CopyPlane(data3, pitch3, source.data3, source.pitch3, info.ChromaPlane(w, h));
    if (info.auxPlanes >= 1)
        CopyPlane(data2, pitch2, source.data2, source.pitch2, info.ChromaPlane(w, h));
    CopyPlane(data, pitch, source.data, source.pitch, info.MainPlane(w, h));
}

void PixBuffer::Swap(PixBuffer& other) noexcept
{
    std::swap<PixImage>(*this, other);
    std::swap(m_buffer, other.m_buffer);
    std::swap(m_bufferSize, other.m_bufferSize);
}

std::vector<PixPlane> PixPlanesOf(const PixImage& image)
{
    const PixFormatInfo& info = PixInfoOf(image.format);
    std::vector<PixPlane> planes{{image.data, image.pitch, info.MainPlane(image.w, image.h)}};
    if (info.auxPlanes >= 1)
        planes.push_back({image.data2, image.pitch2, info.ChromaPlane(image.w, image.h)});
    if (info.auxPlanes == 2)
        planes.push_back({image.data3, image.pitch3, info.ChromaPlane(image.w, image.h)});
    return planes;
}
