#include "SectionReader.h"

#include "content/frames/Scaling.h"
#include "platform/base/Random.h"

#include <csignal>

using Field = VCamSharedSection::Field;

SectionReader::SectionReader(std::chrono::milliseconds joinWait)
    : m_section(VCamSharedSection::Join(m_storedConfig, joinWait)),
      m_scratch(RgbBitmapHeader(m_frameConfig.Size(), 24).biSizeImage),
      m_shared(m_frameConfig.FrameBytes())
{
    if (!m_section || !m_section->IsIntact())
        return;
    ++m_section->Word(Field::ReaderCount);
    // A killed writer's last frame stays.
    if (m_section->Word(Field::WriterPresent) == 0)
        std::ranges::fill(m_section->Pixels(), 0);
}

SectionReader::~SectionReader()
{
    if (m_section && m_section->IsIntact())
        --m_section->Word(Field::ReaderCount);
}

bool SectionReader::HasWriter() const
{
    if (!m_section || !m_section->IsIntact() || m_section->Word(Field::WriterPresent) == 0)
        return false;
    const auto process = pid_t(uint32_t(m_section->Word(Field::WriterProcess)));
    return process <= 0 || kill(process, 0) == 0 || errno == EPERM;
}

void SectionReader::SetHostIsBrowser(bool browser)
{
    if (m_section && m_section->IsIntact())
        m_section->Word(Field::HostIsBrowser) = browser;
}

void SectionReader::CopySharedFrame(Frame destination, int bitCount)
{
    const MutableByteSpan bytes(destination.pixels, size_t(destination.pitch) * destination.height);
    // Checked before every frame, since a process of this user may shrink it at any time, and again once the words
    // that any of them may write have named the configuration to read; a short one is a missing one. What is read of
    // it then is copied out through the descriptor, which comes short where it was cut during the copy.
    bool intact = m_section && m_section->IsIntact(m_frameConfig.FrameBytes());
    if (intact) {
        FollowWriter();
        intact = m_section->IsIntact(m_frameConfig.FrameBytes());
    }
    const BITMAPINFOHEADER header = intact ? m_section->BitmapHeader() : BITMAPINFOHEADER();
    if (intact && header.biBitCount != 32)
        return FillFromRandomBlocks(bytes);

    const std::optional<ConstFrame> shared = intact ? ReadSharedFrame({header.biWidth, header.biHeight}) : std::nullopt;
    if (!shared) {
        std::ranges::fill(bytes, 0);
        return;
    }
    if (bitCount == 32) {
        ScaleRgb32(destination, *shared);
    } else if (destination.Size() == shared->Size()) {
        PackRgb32ToRgb24(destination, *shared);
    } else {
        const Frame packed = Frame::Packed(m_scratch.data(), shared->Size(), 24);
        PackRgb32ToRgb24(packed, *shared);
        ScaleRgb24(destination, packed);
    }
}

std::optional<ConstFrame> SectionReader::ReadSharedFrame(QSize size)
{
    if (size.isEmpty() || size.boundedTo(m_frameConfig.Size()) != size)
        return std::nullopt;
    const MutableByteSpan pixels(m_shared.data(), size_t(size.width()) * size_t(size.height()) * kFramePixelBytes);
    if (!m_section->ReadAt(VCamSharedSection::kPixelsOffset, pixels))
        return std::nullopt;
    return ConstFrame::Packed(pixels.data(), size);
}

void SectionReader::FollowWriter()
{
    // The word is 0 while a writer rewrites the configuration, which is read only once the word is set again.
    const uint32_t frameBytes = m_section ? uint32_t(m_section->Word(Field::FrameBytes)) : 0;
    if (frameBytes == 0 || frameBytes == m_frameConfig.FrameBytes())
        return;
    if (const std::optional<VCamConfig> config = m_section->ReadConfig()) {
        m_frameConfig = *config;
        m_scratch.resize(RgbBitmapHeader(m_frameConfig.Size(), 24).biSizeImage);
        m_shared.resize(m_frameConfig.FrameBytes());
    }
}

/// Pixels that no header describes are shown as noise; a cleared section gives black.
void SectionReader::FillFromRandomBlocks(MutableByteSpan destination) const
{
    constexpr size_t kBlockBytes = 1024;
    const size_t blocks = m_section->Config().FrameBytes() / kBlockBytes;
    for (size_t done = 0; done < destination.size(); done += kBlockBytes) {
        const size_t block = size_t(RandomGenerator::Shared().Next()) % blocks;
        const MutableByteSpan piece = destination.subspan(done, std::min(kBlockBytes, destination.size() - done));
        if (!m_section->ReadAt(VCamSharedSection::kPixelsOffset + block * kBlockBytes, piece)) {
            std::ranges::fill(destination, 0);
            return;
        }
    }
}
