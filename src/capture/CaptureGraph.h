#pragma once

// The graph downstream of a camera and a sound input: what is previewed, and the recording chain of buffer, encoder,
// multiplexer and file writer. It is rebuilt whole whenever a choice changes and when recording starts or stops, on
// the UI thread, with the graph stopped.

#include "engine/GraphBuilder2.h"
#include "platform/stock/capture/VideoCapture.h"
#include "platform/ui/UiString.h"

#include <functional>

inline constexpr UiString kCantAddBufferText{"Can't add %1buffer filter", "无法添加%1缓冲过滤器",
                                             "無法新增%1緩衝過濾器"};
inline constexpr UiString kCantConnectBufferText{"Error connecting the %1buffer filter", "连接%1缓冲过滤器时出错",
                                                 "連接%1緩衝過濾器時出錯"};
inline constexpr UiString kCantAddEncoderText{"Can't add %1encoder filter", "无法添加%1编码过滤器",
                                              "無法新增%1編碼過濾器"};
inline constexpr UiString kCantConnectEncoderText{"Error connecting the %1encoder filter", "连接%1编码过滤器时出错",
                                                  "連接%1編碼過濾器時出錯"};
inline constexpr UiString kCantSetCompressionText{"Can't set compression format on the %1encoder filter",
                                                  "无法设置%1编码过滤器的压缩格式", "無法設定%1編碼過濾器的壓縮格式"};
inline constexpr UiString kCantConnectMuxText{"Error connecting %1 to the muliplexer filter",
                                              "将%1连接到复用过滤器时出错", "將%1連接到多工過濾器時出錯"};
inline constexpr UiString kCaptureVideoWordText{"video ", "视频", "視訊"};
inline constexpr UiString kCaptureAudioWordText{"audio ", "音频", "音訊"};

/// What is shown of a stream.
enum class CapturePreview {
    None = 0,
    Preview = 1,
    /// From the capture pin itself while nothing is recorded: the pictures keep their times.
    FromCapturePin = 2,
};

/// What the capture settings chose. Empty types leave the pins as they are; null filters are not used.
struct CaptureChoices {
    CMediaType videoType;
    CMediaType audioType;
    CMediaType videoCompression;
    CMediaType audioCompression;
    ComPtr<IBaseFilter> videoBuffer;
    ComPtr<IBaseFilter> audioBuffer;
    ComPtr<IBaseFilter> videoEncoder;
    ComPtr<IBaseFilter> audioEncoder;
    ComPtr<IBaseFilter> multiplexer;
    ComPtr<IBaseFilter> fileWriter;
    /// A multiplexer of the sound's own, with its own writer; null when the sound goes into `multiplexer`.
    ComPtr<IBaseFilter> audioMultiplexer;
    ComPtr<IBaseFilter> audioFileWriter;
    bool videoOutput = true;
    bool audioOutput = true;
    CapturePreview videoPreview = CapturePreview::Preview;
    CapturePreview audioPreview = CapturePreview::Preview;
};

/// The frame's side of a rebuild. Called on the UI thread, during it.
class ICaptureGraphHost {
public:
    virtual ~ICaptureGraphHost() = default;

    /// A step of the recording chain failed; the preview stays usable.
    virtual void ShowCaptureFailure(const QString& text) = 0;
    /// Before the graph is taken apart and once its video is about to be shown again.
    virtual void DetachPreviewSession() = 0;
    virtual void AttachPreviewSession() = 0;
    /// The video is shown: the presenter's subtitle side is one of the graph's retained objects again.
    virtual void TakeSubtitleSide(IGraphBuilder2& graph) = 0;
    /// Removes the filters that lead nowhere.
    virtual void CleanGraph() = 0;
};

/// What a rebuild made.
struct CaptureBuild {
    bool videoShown = false;
    bool audioShown = false;
    bool videoRecorded = false;
    bool audioRecorded = false;
    /// A step of the recording chain failed.
    bool recordingFailed = false;
};

class CCaptureGraph {
public:
    /// Either device may be null; each that is given is in `graph` already.
    CCaptureGraph(ComPtr<IGraphBuilder2> graph, ComPtr<IBaseFilter> video, ComPtr<IBaseFilter> audio,
                  ICaptureGraphHost& host);

    CaptureChoices choices;

    /// Takes apart what lies downstream of the devices and builds it again: what is shown, and what is recorded.
    /// Recording needs a file output (a multiplexer and a writer) and the stream's output switch.
    CaptureBuild Rebuild(CapturePreview videoPreview, bool videoCapture, CapturePreview audioPreview,
                         bool audioCapture);

    bool HasFileOutput() const;
    IGraphBuilder2& Graph() const { return *m_graph; }
    const ComPtr<IBaseFilter>& VideoDevice() const { return m_video; }
    const ComPtr<IBaseFilter>& AudioDevice() const { return m_audio; }
    ComPtr<IAMStreamConfig> VideoConfig() const;
    ComPtr<IAMStreamConfig> AudioConfig() const;
    /// The camera's counter, looked up again at each rebuild; null without one.
    const ComPtr<IAMDroppedFrames>& DroppedFrames() const { return m_dropped; }

    /// Connects `pin` through the buffer and encoder, when chosen, to the multiplexer; `major` says which stream it is.
    /// Each failure shows its message and returns its result, leaving the graph as far as it got.
    HRESULT BuildCapture(IPin* pin, IBaseFilter* buffer, IBaseFilter* encoder, IBaseFilter* multiplexer,
                         const GUID& major, const CMediaType& compression);

private:
    struct Pins {
        ComPtr<IPin> videoCapture;
        ComPtr<IPin> audioCapture;
        bool videoShown = false;
        bool audioShown = false;
    };

    /// Shows each stream as asked and gives the pins that are left free for recording.
    Pins BuildCaptureAndPreviewPins(CapturePreview videoPreview, bool recordVideo, CapturePreview audioPreview,
                                    bool recordAudio);
    /// A free output of the device's, and whether it was shown.
    ComPtr<IPin> ShowAndKeep(IBaseFilter& device, const QString& teeName, CapturePreview preview, bool record,
                             bool& shown);
    void ApplyTypes();
    void ConnectWriters(bool video, bool audio);
    void ConnectWriter(IBaseFilter& multiplexer, IBaseFilter& writer, const QString& name);

    ComPtr<IGraphBuilder2> m_graph;
    ComPtr<IBaseFilter> m_video;
    ComPtr<IBaseFilter> m_audio;
    ICaptureGraphHost& m_host;
    ComPtr<IAMDroppedFrames> m_dropped;
};

/// The first output of `filter` that nothing is connected to.
ComPtr<IPin> FreeOutput(IBaseFilter& filter);
