/*
 * Feeds finished frames to two outlets: a memory section shared with reader processes, and an
 * optional loopback device. WriteVirtualCameraFrame decides from the camera settings whether a
 * frame is written or the picture blanked. The writer, under its lock, scales and mirrors a frame
 * at most once and gives the loopback device the same pixels as the readers. The section may be
 * null or no longer intact, so Write, Clear and the destructor test it first.
 */
#include "content/camera/VirtualCamera.h"

#include "content/ProductContext.h"
#include "content/frames/Scaling.h"

#include <algorithm>

#include <unistd.h>

using Field = VCamSharedSection::Field;

VirtualCameraWriter::VirtualCameraWriter(const VCamConfig& config, std::unique_ptr<LoopbackSink> loopback)
    : m_size(config.Size()),
      m_section(VCamSharedSection::OpenWith(config)),
      m_loopback(std::move(loopback)),
      m_scaled(config.FrameBytes())
{
    if (m_section)
        MarkPresent();
}

VirtualCameraWriter::~VirtualCameraWriter()
{
    if (m_section && m_section->IsIntact()) {
        m_section->Word(Field::WriterPresent) = 0;
        m_section->Word(Field::WriterProcess) = 0;
    }
}

void VirtualCameraWriter::MarkPresent()
{
    m_section->Word(Field::WriterProcess) = uint32_t(getpid());
    m_section->Word(Field::WriterPresent) = 1;
}

void VirtualCameraWriter::Write(ConstFrame frame, bool mirrored)
{
    std::lock_guard lock(m_mutex);
    const bool intact = m_section && m_section->IsIntact();
    // A second instance of the program clears the word when it leaves.
    if (intact)
        MarkPresent();
    const bool hasReader = intact && m_section->Word(Field::ReaderCount) != 0;
    // With neither a reader nor a loopback device, the frame is dropped before any scaling is paid
    // for.
    if (!hasReader && !m_loopback)
        return;

    // Scaled and turned once, into the section where it has readers; the loopback device takes it from there.
    if (hasReader || frame.Size() != m_size || mirrored) {
        const Frame target = Frame::Packed(hasReader ? m_section->Pixels().data() : m_scaled.data(), m_size);
        if (hasReader) {
            // The header goes first: readers show pixels without one as noise.
            m_section->SetBitmapHeader(RgbBitmapHeader(m_size));
        }
        ScaleBilinear(target, frame);
        if (mirrored)
            MirrorRows(target);
        frame = target;
    }
    // These are still the caller's own pixels if nobody reads the section and the frame already
    // fits unmirrored.
    if (m_loopback)
        m_loopback->Write(frame);
}

void VirtualCameraWriter::Clear()
{
    std::lock_guard lock(m_mutex);
    if (m_section && m_section->IsIntact()) {
        std::ranges::fill(m_section->Pixels(), 0);
        m_section->SetBitmapHeader({});
    }
    if (m_loopback) {
        // Write keeps nothing in m_scaled between frames, so it can serve as the black picture.
        std::ranges::fill(m_scaled, 0);
        m_loopback->Write(Frame::Packed(m_scaled.data(), m_size));
    }
}

void WriteVirtualCameraFrame(ConstFrame frame)
{
    if (!Product().Camera.outputOn)
        return;
    // A blackened camera is cleared, not skipped; otherwise the last picture would stay visible.
    if (frame.pixels && !frame.Size().isEmpty() && !Product().Camera.blackened)
        Product().VirtualCamera().Write(frame, Product().Camera.horizontalFix);
    else
        Product().VirtualCamera().Clear();
}

void MirrorRows(Frame frame)
{
    for (int y = 0; y < frame.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(frame.Row(y));
        std::reverse(row, row + frame.width);
    }
}
