// A file camera as the camera code asks it: its capabilities, formats, sizes, intervals, inputs and controls, and a
// frame streamed at each of its sizes. The input is the camera's Y4M stream, held in memory.

#include "harness/FuzzHarness.h"
#include "platform/stock/capture/VideoCapture.h"
#include "platform/stock/capture/VideoNode.h"

#include <linux/videodev2.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

/// Streams one frame at the size the node has now.
void StreamOneFrame(VideoNode& node)
{
    // The driver may grant a different count than the two asked for and writes it back into the
    // request, so the loop below goes by request.count.
    v4l2_requestbuffers request{.count = 2, .type = V4L2_BUF_TYPE_VIDEO_CAPTURE, .memory = V4L2_MEMORY_MMAP};
    if (node.Ioctl(VIDIOC_REQBUFS, &request) != 0)
        return;
    for (uint32_t index = 0; index < request.count; ++index) {
        v4l2_buffer buffer{.index = index, .type = V4L2_BUF_TYPE_VIDEO_CAPTURE, .memory = V4L2_MEMORY_MMAP};
        if (node.Ioctl(VIDIOC_QUERYBUF, &buffer) != 0 || node.Map(buffer.length, buffer.m.offset).empty())
            return;
        node.Ioctl(VIDIOC_QBUF, &buffer);
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    node.Ioctl(VIDIOC_STREAMON, &type);
    // The wait is bounded and its result is ignored: whether a frame came is decided by the
    // dequeue below, which then hands the buffer straight back.
    node.WaitFilled(std::chrono::milliseconds(5));
    v4l2_buffer buffer{.type = V4L2_BUF_TYPE_VIDEO_CAPTURE, .memory = V4L2_MEMORY_MMAP};
    if (node.Ioctl(VIDIOC_DQBUF, &buffer) == 0)
        node.Ioctl(VIDIOC_QBUF, &buffer);
    node.Ioctl(VIDIOC_STREAMOFF, &type);
    // In V4L2 a request for zero buffers frees those held; while they exist, a driver may refuse
    // the next size's format.
    request.count = 0;
    node.Ioctl(VIDIOC_REQBUFS, &request);
}

void Ask(VideoNode& node)
{
    v4l2_capability capability{};
    node.Ioctl(VIDIOC_QUERYCAP, &capability);
    for (const StreamCapability& offered : ReadCapabilities(node)) {
        v4l2_format format{.type = V4L2_BUF_TYPE_VIDEO_CAPTURE};
        format.fmt.pix.width = uint32_t(offered.limits.MaxOutputSize.width());
        format.fmt.pix.height = uint32_t(offered.limits.MaxOutputSize.height());
        if (node.Ioctl(VIDIOC_S_FMT, &format) == 0)
            StreamOneFrame(node);
    }
    v4l2_streamparm parameters{.type = V4L2_BUF_TYPE_VIDEO_CAPTURE};
    node.Ioctl(VIDIOC_G_PARM, &parameters);
    v4l2_input input{};
    node.Ioctl(VIDIOC_ENUMINPUT, &input);
    // With this flag the query returns the first control whose id is above the given one. The
    // answer overwrites the id, so the flag is set again on each turn; the loop ends when no
    // higher control is left.
    v4l2_queryctrl control{.id = V4L2_CTRL_FLAG_NEXT_CTRL};
    while (node.Ioctl(VIDIOC_QUERYCTRL, &control) == 0) {
        // One above the range that the control states: a maximum of 255 makes this 256.
        v4l2_control value{.id = control.id, .value = control.maximum + 1};
        node.Ioctl(VIDIOC_S_CTRL, &value);
        control.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartApplication();
    const int memory = memfd_create("file-camera", MFD_CLOEXEC);
    if (memory < 0)
        return 0;
    // An empty input needs no write and is still opened, as an empty file; a short write skips the
    // camera.
    if (size == 0 || write(memory, data, size) == ssize_t(size)) {
        // Opening through /proc gives a fresh file offset, so reading starts at byte 0 despite the
        // write. The path resolves only while the descriptor is open, hence the close after the
        // node is gone.
        if (const std::unique_ptr<VideoNode> node = OpenFileCamera("/proc/self/fd/" + std::to_string(memory)))
            Ask(*node);
    }
    close(memory);
    return 0;
}
