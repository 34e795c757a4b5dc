#pragma once

// The cameras and capture cards as capture filters. Each has one output pin, "Capture", whose stream capabilities are
// the formats, sizes and frame intervals that the device lists; its inputs are the crossbar's, its controls those of
// "Camera Adjust". A device that is unplugged or fails while it streams sends EC_DEVICE_LOST and ends its stream.

#include "platform/graph/ClassIds.h"
#include "platform/graph/FilterInterfaces.h"
#include "platform/graph/SourceFilter.h"
#include "platform/graph/StreamConfig.h"

#include <memory>
#include <string>
#include <vector>

class VideoNode;

/// Physical kinds of a crossbar input.
enum class PhysicalConnector : int32_t {
    VideoTuner = 1,
    VideoComposite = 2,
    VideoSVideo = 3,
    VideoUsb = 0x1007, ///< A camera's own picture.
};

struct CrossbarInput {
    QString name;
    PhysicalConnector type = PhysicalConnector::VideoUsb;
};

/// The device's inputs, of which one is routed to its output.
struct IAMCrossbar : virtual IUnknown {
    static constexpr IID kIid = "C6E13380-30AC-11D0-A18C-00A0C9118956"_guid;

    virtual std::vector<CrossbarInput> Inputs() = 0;
    /// -1 when the device does not say.
    virtual int RoutedInput() = 0;
    /// E_INVALIDARG for an input the device does not have.
    virtual HRESULT Route(int input) = 0;
};

/// A tuner. Channel frequencies are nobody's to know here: a channel cannot be set, and none is tuned.
struct IAMTVTuner : virtual IUnknown {
    static constexpr IID kIid = "211A8766-03AC-11D1-8D13-00AA00BD8339"_guid;

    /// Sets the video standard that the country uses (`AnalogVideoStandard` bits); false when the device has none.
    virtual bool SetVideoStandard(uint32_t analogStandard) = 0;
    virtual bool SetChannel(int channel) = 0;
    virtual int GetChannel() = 0;
};

struct CameraControl {
    uint32_t id = 0;
    QString name;
    bool isSwitch = false; ///< A check rather than a slider.
    int minimum = 0;
    int maximum = 0;
    int step = 1;
    int initial = 0;
    int value = 0;
};

/// The device's picture controls, as "Camera Adjust" shows them.
struct ICameraControls : virtual IUnknown {
    static constexpr IID kIid = "C6E13370-30AC-11D0-A18C-00A0C9118956"_guid;

    virtual std::vector<CameraControl> Controls() = 0;
    /// E_INVALIDARG for a value out of range or a control that is not there; VFW_E_NO_CAPTURE_HARDWARE once the device
    /// is gone.
    virtual HRESULT SetControl(uint32_t id, int value) = 0;
};

struct IAMDroppedFrames : virtual IUnknown {
    static constexpr IID kIid = "C6E13344-30AC-11D0-A18C-00A0C9118956"_guid;

    /// Frames the device took that never reached the pin, and those that did, since the stream started.
    virtual int64_t GetNumDropped() = 0;
    virtual int64_t GetNumNotDropped() = 0;
};

/// `AnalogVideoStandard` bits.
inline constexpr uint32_t AnalogVideo_NTSC_M = 0x1;

inline constexpr CLSID CLSID_VideoCaptureDevice = "17CCA71B-ECD7-11D0-B908-00A0C9223196"_guid;

class CVideoCaptureStream;

class CVideoCaptureFilter final : public CSource,
                                  public IAMCrossbar,
                                  public IAMTVTuner,
                                  public ICameraControls,
                                  public IAMFilterMiscFlags {
public:
    static constexpr CLSID kClsid = CLSID_VideoCaptureDevice;

    explicit CVideoCaptureFilter(std::unique_ptr<VideoNode> node);
    ~CVideoCaptureFilter() override;

    void* NonDelegatingQueryInterface(const IID& iid) override;

    std::vector<CrossbarInput> Inputs() override;
    int RoutedInput() override;
    HRESULT Route(int input) override;

    bool SetVideoStandard(uint32_t analogStandard) override;
    bool SetChannel(int) override { return false; }
    int GetChannel() override { return -1; }

    std::vector<CameraControl> Controls() override;
    HRESULT SetControl(uint32_t id, int value) override;

    /// A live source, which stays in the graph with nothing downstream.
    uint32_t GetMiscFlags() const override { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }

private:
    const std::shared_ptr<VideoNode> m_node;
    std::unique_ptr<CVideoCaptureStream> m_stream;
};

/// A camera that can be opened.
struct VideoInputDevice {
    QString name;     ///< The card's name.
    QString instance; ///< Stable across plugging: the node's by-id link, else the card and its bus.
    std::string path; ///< The node it is now.
};

/// The nodes that capture video now; metadata and output nodes are left out.
std::vector<VideoInputDevice> VideoInputDevices();

/// Lists the cameras in the video input category.
void RegisterVideoCaptureDevices();

/// The stream capabilities that a device lists: a type for each format, discrete size and its shortest interval, or
/// one for a range of sizes. MJPG comes as a compressed type for the stock decoder.
std::vector<StreamCapability> ReadCapabilities(VideoNode& node);
