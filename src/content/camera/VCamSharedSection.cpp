#include "content/camera/VCamSharedSection.h"

#include "platform/base/Notice.h"
#include "platform/base/Paths.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// Every holder keeps a read lock on the object. So the one who gets a write lock is alone, and may start it afresh or
// remove it, however the earlier holders ended.

namespace {

using namespace std::chrono_literals;

/// The view always has room for the largest frame, so it stays where it is when the object grows.
constexpr size_t kViewBytes = VCamSharedSection::kPixelsOffset +
                              size_t(VCamConfig::kLargest.width()) * VCamConfig::kLargest.height() * kFramePixelBytes;

bool SetLock(int file, short type)
{
    struct flock lock = {.l_type = type, .l_whence = SEEK_SET};
    return fcntl(file, F_OFD_SETLK, &lock) == 0;
}

/// Waits for another process to finish what takes it microseconds, unless it has been stopped. Tries once at least.
bool PollBriefly(const std::function<bool()>& condition, std::chrono::milliseconds wait = 1s)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

/// False for an object that somebody else has put under our name, or that others may open.
bool IsOurs(int file)
{
    struct stat status;
    return fstat(file, &status) == 0 && status.st_uid == geteuid() && !(status.st_mode & (S_IRWXG | S_IRWXO));
}

/// False too for one that its last holder has just removed.
bool IsOursAndNamed(int file)
{
    struct stat status;
    return IsOurs(file) && fstat(file, &status) == 0 && status.st_nlink > 0;
}

QString ObjectPath(const QByteArray& name)
{
    return "/dev/shm" + QString::fromUtf8(name);
}

/// Opens the object that exists, or makes it, never taking over one made by somebody else. -1 with errno EPERM for a
/// foreign one.
int OpenOwnObject(const QByteArray& name)
{
    const int made = shm_open(name, O_RDWR | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
    if (made >= 0 || errno != EEXIST)
        return made;
    const int existing = shm_open(name, O_RDWR, 0);
    if (existing < 0) {
        if (errno == EACCES)
            errno = EPERM;
        return -1;
    }
    if (!IsOurs(existing)) {
        close(existing);
        errno = EPERM;
        return -1;
    }
    return existing;
}

} // namespace

QString VCamSharedSection::Name()
{
    const QByteArray folder = QFileInfo(UserDataFolder()).canonicalFilePath().toUtf8();
    const QByteArray digest = QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(16);
    return QString("/{A26BAECC-8AEB-457c-A377-1ACE75F8C518}-%1-%2").arg(geteuid()).arg(QLatin1String(digest));
}

std::unique_ptr<VCamSharedSection> VCamSharedSection::OpenWith(const VCamConfig& config)
{
    std::unique_ptr<VCamSharedSection> section(new VCamSharedSection);
    return section->Attach() && section->Configure(config) ? std::move(section) : nullptr;
}

std::unique_ptr<VCamSharedSection> VCamSharedSection::Join(const VCamConfig& config, std::chrono::milliseconds wait)
{
    std::unique_ptr<VCamSharedSection> section(new VCamSharedSection);
    const std::optional<Holders> holders = section->Attach();
    if (!holders)
        return nullptr;
    const bool ready = holders == Holders::None ? section->Configure(config)
                                                : PollBriefly([&] { return section->AdoptConfig(); }, wait);
    return ready ? std::move(section) : nullptr;
}

VCamSharedSection::~VCamSharedSection()
{
    if (m_view)
        munmap(m_view, kViewBytes);
    if (m_file < 0)
        return;
    // Letting go first makes sure that one of two who leave together finds itself alone.
    if (SetLock(m_file, F_UNLCK) && SetLock(m_file, F_WRLCK) && IsOursAndNamed(m_file))
        shm_unlink(m_name);
    close(m_file);
}

/// When there are no other holders, the object is empty and stays locked against them until `Configure`.
std::optional<VCamSharedSection::Holders> VCamSharedSection::Attach()
{
    bool alone = false;
    bool foreign = false;
    PollBriefly([&] {
        m_file = OpenOwnObject(m_name);
        // One that was removed between the two opens is made again on the next try.
        if (m_file < 0 && errno == ENOENT)
            return false;
        foreign = m_file < 0 && errno == EPERM;
        if (m_file < 0)
            return true;
        alone = SetLock(m_file, F_WRLCK);
        if ((alone || SetLock(m_file, F_RDLCK)) && IsOursAndNamed(m_file))
            return true;
        close(std::exchange(m_file, -1));
        return false;
    });
    if (foreign)
        NoticeOnce(Tr(kCameraSectionForeignText).arg(ObjectPath(m_name)));
    if (m_file < 0 || (alone && ftruncate(m_file, 0) != 0))
        return std::nullopt;

    void* view = mmap(nullptr, kViewBytes, PROT_READ | PROT_WRITE, MAP_SHARED, m_file, 0);
    if (view == MAP_FAILED)
        return std::nullopt;
    m_view = static_cast<uint8_t*>(view);
    return alone ? Holders::None : Holders::Others;
}

bool VCamSharedSection::Configure(const VCamConfig& config)
{
    m_config = config.Limited();
    // This never shrinks the object under a reader, and a full file system fails here rather than at some later write.
    if (posix_fallocate(m_file, 0, off_t(kPixelsOffset + m_config.FrameBytes())) != 0)
        return false;
    Word(Field::FrameBytes) = 0;
    std::ranges::copy(BytesOf(m_config), m_view + kConfigOffset);
    Word(Field::FrameBytes) = uint32_t(m_config.FrameBytes());
    return SetLock(m_file, F_RDLCK);
}

bool VCamSharedSection::AdoptConfig()
{
    const std::optional<VCamConfig> config = ReadConfig();
    if (config)
        m_config = *config;
    return config.has_value();
}

std::optional<VCamConfig> VCamSharedSection::ReadConfig() const
{
    if (Size() < kPixelsOffset)
        return std::nullopt;
    VCamConfig config;
    std::memcpy(&config, m_view + kConfigOffset, sizeof config);
    if (config == config.Limited() && Word(Field::FrameBytes) == config.FrameBytes() &&
        Size() >= kPixelsOffset + config.FrameBytes())
        return config;
    return std::nullopt;
}

bool VCamSharedSection::IsIntact(size_t frameBytes)
{
    if (m_lost)
        return false;
    if (Size() >= kPixelsOffset + std::max(frameBytes, m_config.FrameBytes()))
        return true;
    m_lost = true;
    NoticeOnce(Tr(kCameraSectionShrunkText).arg(ObjectPath(m_name)));
    return false;
}

bool VCamSharedSection::ReadAt(size_t offset, MutableByteSpan to) const
{
    for (size_t done = 0; done < to.size();) {
        const ssize_t read = pread(m_file, to.data() + done, to.size() - done, off_t(offset + done));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            return false;
        done += size_t(read);
    }
    return true;
}

size_t VCamSharedSection::Size() const
{
    struct stat status;
    return fstat(m_file, &status) == 0 ? size_t(status.st_size) : 0;
}

std::atomic_ref<uint32_t> VCamSharedSection::Word(Field field) const
{
    return std::atomic_ref(*reinterpret_cast<uint32_t*>(m_view + int(field)));
}

BITMAPINFOHEADER VCamSharedSection::BitmapHeader() const
{
    BITMAPINFOHEADER header;
    if (!ReadAt(kBitmapHeaderOffset, {reinterpret_cast<uint8_t*>(&header), sizeof header}))
        return {};
    return header;
}

void VCamSharedSection::SetBitmapHeader(const BITMAPINFOHEADER& header)
{
    struct [[gnu::packed]] BITMAPFILEHEADER {
        uint16_t bfType = 'B' | 'M' << 8;
        uint32_t bfSize = 0;
        uint32_t bfReserved = 0;
        uint32_t bfOffBits = kPixelsOffset - kFileHeaderOffset;
    } file;
    static_assert(sizeof file == kBitmapHeaderOffset - kFileHeaderOffset);

    file.bfSize = file.bfOffBits + header.biSizeImage;
    std::ranges::copy(BytesOf(file), m_view + kFileHeaderOffset);
    std::ranges::copy(BytesOf(header), m_view + kBitmapHeaderOffset);
}
