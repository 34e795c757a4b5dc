#pragma once

#include "content/VCamConfig.h"
#include "content/frames/Frame.h"
#include "platform/base/Result.h"

#include <atomic>
#include <memory>

/// The shared memory through which frames go from the main program to the camera's library in other programs. There
/// is one for each user and data folder, for as long as anybody has it open.
///
/// Nobody locks the contents, so a frame may be read while it is written, and whoever reads them must check them.
class VCamSharedSection {
public:
    /// The words of the header, by their offsets.
    enum class Field {
        FrameBytes = 0,
        HostIsBrowser = 4,
        ReaderCount = 8,
        WriterPresent = 12,
        /// The process of the writer that set `WriterPresent`, which a killed writer leaves set.
        WriterProcess = 16,
    };

    static constexpr size_t kConfigOffset = 272;
    static constexpr size_t kFileHeaderOffset = 288;
    static constexpr size_t kBitmapHeaderOffset = 302;
    static constexpr size_t kPixelsOffset = 344;

    /// The writer's way in: the section gets this configuration, and grows when it must.
    static std::unique_ptr<VCamSharedSection> OpenWith(const VCamConfig& config);
    /// A reader's way in: `config` is for a new section only. Null too when an existing one stays inconsistent.
    static std::unique_ptr<VCamSharedSection> Join(const VCamConfig& config);

    /// The name of the shared memory object.
    static QString Name();

    VCamSharedSection(const VCamSharedSection&) = delete;
    ~VCamSharedSection();

    /// As it was on opening. It is within the limits, and `Pixels` holds one such frame.
    const VCamConfig& Config() const { return m_config; }
    MutableByteSpan Pixels() const { return {m_view + kPixelsOffset, m_config.FrameBytes()}; }
    std::atomic_ref<uint32_t> Word(Field field) const;

    /// The configuration that the section has now, when it is whole and the object holds such a frame. Read it only
    /// after `Field::FrameBytes` changed: a writer that opens later may give the section another.
    std::optional<VCamConfig> ReadConfig() const;
    /// Room for a frame of a configuration that `ReadConfig` gave.
    MutableByteSpan PixelsOf(const VCamConfig& config) const { return {m_view + kPixelsOffset, config.FrameBytes()}; }

    BITMAPINFOHEADER BitmapHeader() const;
    /// Writes the file header that goes with it too.
    void SetBitmapHeader(const BITMAPINFOHEADER& header);

private:
    enum class Holders { None, Others };

    VCamSharedSection() = default;
    std::optional<Holders> Attach();
    bool Configure(const VCamConfig& config);
    bool AdoptConfig();
    size_t Size() const;

    const QByteArray m_name = Name().toUtf8();
    int m_file = -1;
    uint8_t* m_view = nullptr;
    VCamConfig m_config;
};
