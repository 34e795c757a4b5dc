#pragma once

// A camera's device node, as the camera code speaks to it: the system's ioctls, the mapping of its buffers and the
// wait for a filled one. A node is either the system's own or a file camera that answers the same requests from a
// Y4M stream, so that the camera code runs the same with both.

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class VideoNode {
public:
    virtual ~VideoNode() = default;

    /// 0, or the errno of the request; ENODEV once the device is gone. Callable from any thread.
    virtual int Ioctl(unsigned long request, void* argument) = 0;
    /// The buffer at `offset` that a VIDIOC_QUERYBUF gave; empty when it cannot be mapped.
    virtual std::span<uint8_t> Map(size_t length, int64_t offset) = 0;
    virtual void Unmap(std::span<uint8_t> mapped) = 0;

    enum class Wait {
        Ready, ///< A filled buffer can be taken.
        TimedOut,
        Gone, ///< The device was unplugged or failed.
    };
    /// Waits at most `longest` for a filled buffer.
    virtual Wait WaitFilled(std::chrono::milliseconds longest) = 0;
};

/// The folder whose `videoN` entries are the cameras: $MELODRA_VIDEO_DEVICES when it is set, else /dev.
std::string VideoDeviceFolder();

/// The paths of the `videoN` entries of the folder, in the order of N.
std::vector<std::string> VideoNodePaths();

/// Opens the node: a regular file is a file camera, anything else the system's device. Null when it cannot be opened.
std::unique_ptr<VideoNode> OpenVideoNode(const std::string& path);

/// Unlike the system's ioctl, the file camera's never blocks and never waits: a VIDIOC_DQBUF without a filled buffer
/// gives EAGAIN, as the system's does for a node opened without blocking.
std::unique_ptr<VideoNode> OpenFileCamera(const std::string& path);
