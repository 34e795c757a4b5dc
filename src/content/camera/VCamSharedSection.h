#pragma once

#include "content/VCamConfig.h"
#include "content/frames/Frame.h"
#include "platform/base/Result.h"
#include "platform/ui/UiString.h"

#include <atomic>
#include <chrono>
#include <memory>

/// Why the camera is off; %1 is the shared memory's path.
inline constexpr UiString kCameraSectionForeignText{
    "The virtual camera is off: %1 belongs to another user or is open to others.",
    "虚拟摄像头已关闭：%1 属于其他用户，或其他用户可以打开。",
    "虛擬攝影機已關閉：%1 屬於其他使用者，或其他使用者可以開啟。"};
inline constexpr UiString kCameraSectionShrunkText{"The virtual camera is off: another program cut %1 short.",
                                                   "虚拟摄像头已关闭：另一个程序截短了 %1。",
                                                   "虛擬攝影機已關閉：另一個程式截短了 %1。"};

/// The shared memory through which frames go from the main program to the camera's library in other programs. There
/// is one for each user and data folder, for as long as anybody has it open.
///
/// Nobody locks the contents, so a frame may be read while it is written, and whoever reads them must check them.
/// The object is made by its first holder alone and is this user's, private; one that somebody else made under its
/// name is refused. A holder that shrinks it would make every other holder's access past its end fault, so each
/// checks `IsIntact` before it touches the section for a frame, and treats a section found short as gone.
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
    /// How long a reader waits for a writer that is halfway through the header.
    static constexpr std::chrono::milliseconds kJoinWait{1000};
    /// A reader's way in: `config` is for a new section only. Null too when an existing one stays inconsistent for
    /// `wait`.
    static std::unique_ptr<VCamSharedSection> Join(const VCamConfig& config,
                                                   std::chrono::milliseconds wait = kJoinWait);

    /// The name of the shared memory object.
    static QString Name();

    /// Whether the object still holds the header and a frame of the configuration in force, or of `frameBytes` when
    /// that is more. A section once found short stays lost: it is said once why, and nothing of it is touched again.
    bool IsIntact(size_t frameBytes = 0);

    VCamSharedSection(const VCamSharedSection&) = delete;
    ~VCamSharedSection();

    /// As it was on opening. It is within the limits, and `Pixels` holds one such frame.
    const VCamConfig& Config() const { return m_config; }
    MutableByteSpan Pixels() const { return {m_view + kPixelsOffset, m_config.FrameBytes()}; }
    std::atomic_ref<uint32_t> Word(Field field) const;

    /// The configuration that the section has now, when it is whole and the object holds such a frame. Read it only
    /// after `Field::FrameBytes` changed: a writer that opens later may give the section another.
    std::optional<VCamConfig> ReadConfig() const;
    /// Copies bytes of the object from `offset` on through its descriptor, which, unlike the view, never faults where
    /// a holder cuts the object short meanwhile. False when they did not all come.
    bool ReadAt(size_t offset, MutableByteSpan to) const;

    /// Read through the descriptor too; all zero when the object ends before it.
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
    bool m_lost = false;
};
