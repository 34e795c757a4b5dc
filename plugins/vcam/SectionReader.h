#pragma once

#include "content/camera/VCamSharedSection.h"

/// One camera's place among the readers of the section. Without a section its frames are black.
class SectionReader {
public:
    /// `joinWait` is how long it waits for a writer that is halfway through the section's header.
    explicit SectionReader(std::chrono::milliseconds joinWait = VCamSharedSection::kJoinWait);
    ~SectionReader();

    /// The section's as it was on joining, else the stored one.
    const VCamConfig& Config() const { return m_section ? m_section->Config() : m_storedConfig; }
    /// Whether a writer is present and its process alive.
    bool HasWriter() const;
    void SetHostIsBrowser(bool browser);

    /// Fills a packed frame of 24 or 32 bits with the current picture. For one thread at a time.
    void CopySharedFrame(Frame destination, int bitCount);

private:
    void FillFromRandomBlocks(MutableByteSpan destination) const;
    /// Copies the current frame out of the section; empty when it holds none that fits the configuration.
    std::optional<ConstFrame> ReadSharedFrame(QSize size);
    /// Takes the configuration that a writer which opened later gave the section.
    void FollowWriter();

    const VCamConfig m_storedConfig = VCamConfig::Load();
    const std::unique_ptr<VCamSharedSection> m_section;
    /// The configuration that the section's frames have; on the copying thread.
    VCamConfig m_frameConfig = Config();
    /// A 24-bit frame of that size.
    Bytes m_scratch;
    /// Room for a frame of that size as the section holds it, copied out before it is read.
    Bytes m_shared;
};
