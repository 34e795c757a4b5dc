#pragma once

#include "platform/gfx/Pixels.h"
#include "platform/stock/ffmpeg/PictureFormat.h"

/// A presented picture. It shares its sample, which goes back to its pool with the last copy.
struct VideoFrame {
    /// Null when there is no picture; otherwise it holds at least `format.ByteCount()`.
    ComPtr<IMediaSample> sample;
    ffmpeg::PictureFormat format;

    /// The types that the render device takes as they are.
    static std::vector<MediaTypePair> TypePairs();
    static bool IsDrawable(const GUID& subtype);

    ffmpeg::PictureView View() const { return format.ViewOf(sample->Data()); }
    gfx::Pixels Pixels() const;
};
