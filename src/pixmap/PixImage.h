#pragma once

#include "pixmap/PixFormat.h"
#include "pixmap/PixMemory.h"

#include <memory>
#include <vector>

/// Describes pixels that belong to someone else. Pitches are negative for a bottom-up image. In YUV formats the planes
/// are Y, Cb and Cr; those that a format lacks are null.
struct PixImage {
    uint8_t* data = nullptr;
    uint32_t* palette = nullptr;
    int w = 0;
    int h = 0;
    int pitch = 0;
    PixFormat format = PixFormat::Null;
    uint8_t* data2 = nullptr;
    int pitch2 = 0;
    uint8_t* data3 = nullptr;
    int pitch3 = 0;
};

/// One plane of an image: where its first row lies in memory, its pitch and its size.
struct PixPlane {
    uint8_t* data;
    int pitch;
    PixPlaneSize size;
};

/// The image's planes in order: the main plane, then Cb and Cr where the format has them.
std::vector<PixPlane> PixPlanesOf(const PixImage& image);

/// The same image with its planes starting at a pixel, or at the next whole block. Its size is the caller's to reduce.
PixImage PixSubImage(const PixImage& image, int x, int y);

/// An image that owns its planes and palette. Every row starts on a multiple of 16 bytes.
class PixBuffer : public PixImage {
public:
    PixBuffer() = default;
    PixBuffer(int width, int height, PixFormat pixelFormat) { Init(width, height, pixelFormat); }
    explicit PixBuffer(const PixImage& source) { Assign(source); }
    PixBuffer(const PixBuffer& source) : PixBuffer(static_cast<const PixImage&>(source)) {}
    PixBuffer(PixBuffer&& source) noexcept { Swap(source); }
    PixBuffer& operator=(PixBuffer source) noexcept;

    /// Lays the planes out one after another, without clearing them. Memory of exactly the size needed is kept, with
    /// its bytes. Throws `MyMemoryError`, and is empty then.
    void Init(int width, int height, PixFormat pixelFormat);
    /// Copies an image that lies elsewhere. One of the null format empties the buffer.
    void Assign(const PixImage& source);

    size_t BufferSize() const { return m_bufferSize; }

private:
    void Swap(PixBuffer& other) noexcept;

    std::unique_ptr<void, decltype(&PixAlignedFree)> m_buffer{nullptr, PixAlignedFree};
    size_t m_bufferSize = 0;
};
