/*
 * Finds the video nodes in a folder and opens one by its path. Listing only matches names; the
 * kind of node is settled on opening, where a regular file goes to OpenFileCamera and a character
 * device becomes a SystemNode, which owns its descriptor until destroyed. Failures come back as
 * values: null, an empty span or list, or an errno.
 */
#include "platform/stock/capture/VideoNode.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>

namespace {

constexpr char kFolderVariable[] = "MELODRA_VIDEO_DEVICES";
constexpr char kSystemFolder[] = "/dev";
constexpr std::string_view kNodePrefix = "video";

/// A device node of the system's, opened without blocking.
class SystemNode final : public VideoNode {
public:
    explicit SystemNode(int descriptor) : m_descriptor(descriptor) {}
    ~SystemNode() override { close(m_descriptor); }

    // Gives 0 or the errno of the failure, not ioctl's own result. A call that a signal interrupts
    // is made again, so EINTR never reaches the caller.
    int Ioctl(unsigned long request, void* argument) override
    {
        int result = 0;
        do
            result = ioctl(m_descriptor, request, argument);
        while (result < 0 && errno == EINTR);
        return result < 0 ? errno : 0;
    }

    std::span<uint8_t> Map(size_t length, int64_t offset) override
    {
        void* mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, m_descriptor, off_t(offset));
        if (mapped == MAP_FAILED)
            return {};
        return {static_cast<uint8_t*>(mapped), length};
    }

    void Unmap(std::span<uint8_t> mapped) override
    {
        if (!mapped.empty())
            munmap(mapped.data(), mapped.size());
    }

    // A signal ends the wait early as TimedOut, so that may come before `longest` has passed. A
    // negative `longest` waits without limit, as poll does.
    Wait WaitFilled(std::chrono::milliseconds longest) override
    {
        pollfd watched{.fd = m_descriptor, .events = POLLIN};
        const int result = poll(&watched, 1, int(longest.count()));
        if (result < 0)
            return errno == EINTR ? Wait::TimedOut : Wait::Gone;
        if (result == 0)
            return Wait::TimedOut;
        // An error is told by the request that takes the buffer.
        return Wait::Ready;
    }

private:
    const int m_descriptor;
};

/// N of a name `videoN`; empty for any other name.
std::optional<int> NodeNumber(std::string_view name)
{
    if (!name.starts_with(kNodePrefix) || name.size() == kNodePrefix.size())
        return std::nullopt;
    const std::string_view digits = name.substr(kNodePrefix.size());
    int number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The whole rest must be a number that fits an int: "video12" gives 12, while "video1a" stops
    // at the "a" and is refused.
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return number;
}

} // namespace

std::string VideoDeviceFolder()
{
    const char* folder = std::getenv(kFolderVariable);
    // A variable that is set but empty counts as unset.
    return folder && *folder ? folder : kSystemFolder;
}

std::vector<std::string> VideoNodePaths()
{
    std::vector<std::pair<int, std::string>> found;
    std::error_code error;
    // With `error` passed, a folder that cannot be opened yields no entries instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(VideoDeviceFolder(), error)) {
        const std::string name = entry.path().filename().string();
        if (const std::optional<int> number = NodeNumber(name))
            found.emplace_back(*number, entry.path().string());
    }
    // Sorts by number first, so video2 comes before video10, which text order would reverse.
    std::ranges::sort(found);
    std::vector<std::string> paths;
    for (auto& [number, path] : found)
        paths.push_back(std::move(path));
    return paths;
}

std::unique_ptr<VideoNode> OpenVideoNode(const std::string& path)
{
    // stat follows links, so a link to a node is judged by its target.
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return nullptr;
    if (S_ISREG(status.st_mode))
        return OpenFileCamera(path);
    if (!S_ISCHR(status.st_mode))
        return nullptr;
    const int descriptor = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    return std::make_unique<SystemNode>(descriptor);
}
