/*
 * Plays an FLI or FLC file by keeping one decoded picture and moving it to the frame that is asked
 * for. `Open` reads the header and indexes all frames, which fixes the duration and tells
 * `DecodeUpTo` where decoding may start. For each sample `FillFrame` takes over a changed type,
 * brings the picture up to date and lets `WritePicture` turn palette indices into 32-bit pixels.
 * `m_lastDecoded` says which frame the picture shows and must move together with it.
 */
#include "filters/containers/flic/FLICSource.h"

#include "platform/graph/MediaGuids.h"
#include "util/MediaTypes.h"

using namespace flic;

namespace {

constexpr int kOutputBits = 32;

} // namespace

HRESULT CFLICStream::Open(const QString& path)
{
    Result<std::shared_ptr<ReadableFile>> file = OpenFileForReading(path);
    if (!file)
        return E_FAIL;
    Bytes bytes(kFileHeaderBytes);
    const Result<size_t> read = (*file)->ReadAt(0, bytes);
    if (!read)
        return E_FAIL;
    bytes.resize(*read);
    const std::optional<FileHeader> header = ReadFileHeader(bytes);
    if (!header)
        return E_FAIL;
    std::vector<FrameEntry> frames = IndexFrames(**file, (*file)->Size());
    if (frames.empty())
        return E_FAIL;
    // Reached only when header and index are both good, so a refused file leaves the members
    // untouched.
    m_file = *std::move(file);
    m_header = header;
    m_frames = std::move(frames);
    m_picture.emplace(header->width, header->height);
    SetTiming(header->frameDuration, MulDiv(int64_t(m_frames.size()), header->frameDuration, 1));
    return S_OK;
}

std::vector<CMediaType> CFLICStream::EnumMediaTypes()
{
    std::lock_guard lock(m_lock);
    if (!m_header)
        return {};
    const uint32_t imageSize = uint32_t(m_header->width * m_header->height * kOutputBits / 8);
    VIDEOINFOHEADER info{.AvgTimePerFrame = m_header->frameDuration};
    // The negative height marks the rows as top-down; `WritePicture` reads the same sign.
    info.bmiHeader = {.biWidth = m_header->width,
                      .biHeight = -m_header->height,
                      .biPlanes = 1,
                      .biBitCount = kOutputBits,
                      .biSizeImage = imageSize};
    CMediaType type{.majortype = MEDIATYPE_Video, .subtype = MEDIASUBTYPE_RGB32};
    type.SetFormat(info);
    type.bTemporalCompression = true;
    type.SetSampleSize(imageSize);
    return {type};
}

// The size is not compared with the animation's, since `WritePicture` crops to whichever of the
// two is smaller.
HRESULT CFLICStream::CheckMediaType(const CMediaType& type)
{
    const BITMAPINFOHEADER* bitmap = PictureBitmapHeader(type);
    const bool fits = bitmap && bitmap->biBitCount == kOutputBits && bitmap->biWidth > 0 && bitmap->biHeight != 0;
    return type.majortype == MEDIATYPE_Video && type.subtype == MEDIASUBTYPE_RGB32 && fits ? S_OK : E_INVALIDARG;
}

AllocatorProperties CFLICStream::DecideBufferSize()
{
    std::lock_guard lock(m_lock);
    // For a 320x200 picture this is 256000 bytes; a connected type 384 pixels wide and 200 high
    // raises it to 307200. Heights are widened before `abs`, as the lowest 32-bit value has no
    // positive counterpart.
    size_t size = m_header ? size_t(m_header->width) * size_t(m_header->height) * kOutputBits / 8 : 0;
    // The connected type's rows may be wider than the picture's.
    if (const BITMAPINFOHEADER* bitmap = PictureBitmapHeader(CurrentMediaType()); bitmap && bitmap->biWidth > 0)
        size = std::max(size, size_t(bitmap->biWidth) * kOutputBits / 8 * size_t(std::abs(int64_t(bitmap->biHeight))));
    return {.bufferCount = 1, .bufferSize = size};
}

void CFLICStream::DecodeUpTo(int64_t target)
{
    // The picture already shows this frame, and applying its deltas again could change it.
    if (target == m_lastDecoded)
        return;
    // Deltas cannot be undone, so going back forgets the position and leaves the search below to
    // find a start.
    if (target < m_lastDecoded)
        m_lastDecoded = -1;
    // Moves the start to the last key frame before the target, on a jump forward too. With frame
    // 50 decoded, target 20 and keys at 0 and 12, `m_lastDecoded` becomes 11 and frames 12 to 20
    // are decoded.
    for (int64_t i = m_lastDecoded + 1; i < target && i < std::ssize(m_frames); ++i) {
        if (m_frames[size_t(i)].isKey)
            m_lastDecoded = i - 1;
    }
    // Decoding from the first frame starts from nothing, as playing from the start does.
    if (m_lastDecoded < 0)
        m_picture->Clear();
    // The counter moves after each decoded frame, so a flush that breaks the loop leaves it true
    // and the next call goes on from there. A target past the end stops at the last frame.
    for (; m_lastDecoded < target && m_lastDecoded + 1 < std::ssize(m_frames) && !IsFlushing(); ++m_lastDecoded)
        m_picture->DecodeFrame(*m_file, m_frames[size_t(m_lastDecoded + 1)]);
}

HRESULT CFLICStream::WritePicture(const CMediaType& type, MutableByteSpan data, size_t& length) const
{
    const BITMAPINFOHEADER* bitmap = PictureBitmapHeader(type);
    if (!bitmap || bitmap->biBitCount != kOutputBits || bitmap->biWidth <= 0)
        return S_FALSE;
    // Pixels of 4 bytes need no padding at the end of a row.
    const int64_t pitch = int64_t(bitmap->biWidth) * kOutputBits / 8;
    const int64_t outputRows = std::abs(int64_t(bitmap->biHeight));
    const int rows = int(std::min<int64_t>(outputRows, m_picture->Height()));
    const int columns = int(std::min<int64_t>(bitmap->biWidth, m_picture->Width()));
    // Bottom-up rows fill the whole height, top-down ones only the picture's.
    const int64_t needed = pitch * (bitmap->biHeight < 0 ? rows : outputRows);
    if (int64_t(data.size()) < needed)
        return E_FAIL;
    const ByteSpan indices = m_picture->Indices();
    const auto& palette = m_picture->Palette();
    for (int y = 0; y < rows; ++y) {
        // In a bottom-up output of 240 rows the picture's row 0 lands in row 239, the last in
        // memory.
        const int64_t outputRow = bitmap->biHeight < 0 ? y : outputRows - 1 - y;
        uint8_t* out = data.data() + outputRow * pitch;
        const uint8_t* in = indices.data() + size_t(y) * size_t(m_picture->Width());
        for (int x = 0; x < columns; ++x) {
            const uint32_t colour = palette[in[x]];
            // The entry is 0x00RRGGBB, which a little-endian machine stores as blue, green, red,
            // zero, the order of RGB32. Copying bytes asks no alignment of `out`.
            std::memcpy(out + 4 * x, &colour, sizeof colour);
        }
    }
    length = size_t(needed);
    return S_OK;
}

HRESULT CFLICStream::FillFrame(IMediaSample& sample, int64_t index, MutableByteSpan data, size_t& length)
{
    if (!m_picture)
        return S_FALSE;
    // Must come before the picture is written, because `CurrentMediaType` below has to describe
    // this very buffer.
    if (const std::optional<CMediaType>& changed = sample.Properties().mediaType)
        SetMediaType(*changed);
    DecodeUpTo(index);
    return WritePicture(CurrentMediaType(), data, length);
}
