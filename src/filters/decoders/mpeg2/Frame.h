#pragma once

#include "filters/decoders/mpeg2/Records.h"

#include <vector>

namespace mpeg2 {

/// A 4:2:0 picture of the coded size, black at first, whose planes follow each other without gaps: Y, Cb, Cr.
class Frame {
public:
    explicit Frame(QSize size) : m_size(size), m_lines((ByteCount() + sizeof(CacheLine) - 1) / sizeof(CacheLine))
    {
        constexpr uint8_t kBlack = 16;
        constexpr uint8_t kNeutral = 128;
        std::fill(Plane(0), Plane(1), kBlack);
        std::fill(Plane(1), Plane(0) + ByteCount(), kNeutral);
    }

    QSize Size() const { return m_size; }
    int Pitch(int plane) const { return plane ? m_size.width() / 2 : m_size.width(); }
    uint8_t* Plane(int plane) { return reinterpret_cast<uint8_t*>(m_lines.data()) + PlaneOffset(plane); }
    const uint8_t* Plane(int plane) const
    {
        return reinterpret_cast<const uint8_t*>(m_lines.data()) + PlaneOffset(plane);
    }

    Picture picture; ///< The frame picture, or the first field.
    std::optional<Picture> secondField;

private:
    struct alignas(64) CacheLine {
        uint8_t bytes[64];
    };

    size_t LumaBytes() const { return size_t(m_size.width()) * size_t(m_size.height()); }
    size_t ByteCount() const { return LumaBytes() * 3 / 2; }
    size_t PlaneOffset(int plane) const { return plane ? LumaBytes() / 4 * size_t(3 + plane) : 0; }

    QSize m_size;
    std::vector<CacheLine> m_lines;
};

} // namespace mpeg2
