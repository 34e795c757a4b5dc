/*
 * Builds the part of a capture graph that lies behind the video and audio devices, for preview,
 * recording or both. Rebuild tears down what hangs on the devices, applies the chosen formats,
 * then has ShowAndKeep render a preview for each device and hand back the pin left for recording.
 * BuildCapture leads that pin through an optional buffer and encoder into a multiplexer, and
 * ConnectWriters attaches the file writers last, once the recorded streams are connected. The
 * filters to use come from the choices member, and messages and the preview session go through the
 * host.
 */
#include "capture/CaptureGraph.h"

#include "platform/graph/ClassIds.h"
#include "platform/graph/ClassRegistry.h"
#include "platform/graph/MuxConfig.h"
#include "platform/graph/StreamConfig.h"
#include "platform/stock/capture/VideoCapture.h"

namespace {

/// How far apart the multiplexer lays the streams' pieces.
constexpr REFERENCE_TIME kInterleaving = 500 * kUnitsPerMillisecond;

// Takes the first output whether or not it is connected, unlike FreeOutput; callers that need a
// free one test it themselves.
ComPtr<IPin> FirstOutput(IBaseFilter& filter)
{
    for (const ComPtr<IPin>& pin : filter.EnumPins())
        if (pin->Direction() == PinDirection::Output)
            return pin;
    return nullptr;
}

ComPtr<IPin> PinNamed(IBaseFilter& filter, const QString& name)
{
    for (const ComPtr<IPin>& pin : filter.EnumPins())
        if (pin->Name() == name)
            return pin;
    return nullptr;
}

int ConnectedInputs(IBaseFilter& filter)
{
    int count = 0;
    for (const ComPtr<IPin>& pin : filter.EnumPins())
        count += pin->Direction() == PinDirection::Input && pin->ConnectedTo() ? 1 : 0;
    return count;
}

bool InGraph(IBaseFilter& filter)
{
    return filter.Graph() != nullptr;
}

/// Removes what lies downstream of each output of `filter`, leaving the filter.
void RemoveBelow(IGraphBuilder2& graph, IBaseFilter& filter)
{
    for (const ComPtr<IPin>& pin : filter.EnumPins())
        if (pin->Direction() == PinDirection::Output && pin->ConnectedTo())
            graph.RemoveDownstream(*pin);
}

} // namespace

// A device that gives both picture and sound is asked twice in one build. Once the picture's pin
// is connected it is passed over, and the next output is found for the sound.
ComPtr<IPin> FreeOutput(IBaseFilter& filter)
{
    for (const ComPtr<IPin>& pin : filter.EnumPins())
        if (pin->Direction() == PinDirection::Output && !pin->ConnectedTo())
            return pin;
    return nullptr;
}

CCaptureGraph::CCaptureGraph(ComPtr<IGraphBuilder2> graph, ComPtr<IBaseFilter> video, ComPtr<IBaseFilter> audio,
                             ICaptureGraphHost& host)
    : m_graph(std::move(graph)), m_video(std::move(video)), m_audio(std::move(audio)), m_host(host)
{}

bool CCaptureGraph::HasFileOutput() const
{
    // A multiplexer and a writer count as a pair; either one alone makes no file.
    return (choices.multiplexer && choices.fileWriter) || (choices.audioMultiplexer && choices.audioFileWriter);
}

ComPtr<IAMStreamConfig> CCaptureGraph::VideoConfig() const
{
    return m_video ? ComQuery<IAMStreamConfig>(ComPtr<IUnknown>(m_video)) : nullptr;
}

ComPtr<IAMStreamConfig> CCaptureGraph::AudioConfig() const
{
    return m_audio ? ComQuery<IAMStreamConfig>(ComPtr<IUnknown>(m_audio)) : nullptr;
}

// Can be called again at any time to change what is shown or recorded, as it starts by removing
// the earlier branches. The result tells what was really achieved: a stream asked for but without
// a pin to record from is reported neither as recorded nor as failed.
CaptureBuild CCaptureGraph::Rebuild(CapturePreview videoPreview, bool videoCapture, CapturePreview audioPreview,
                                    bool audioCapture)
{
    m_host.DetachPreviewSession();
    if (m_video)
        RemoveBelow(*m_graph, *m_video);
    // When one filter serves as both devices, its branches are gone already.
    if (m_audio && m_audio != m_video)
        RemoveBelow(*m_graph, *m_audio);
    m_host.CleanGraph();
    // The formats are set while nothing is connected behind the devices, so the connections made
    // below are agreed with the new formats.
    ApplyTypes();

    const bool fileOutput = HasFileOutput();
    const bool recordVideo = m_video && videoCapture && fileOutput && choices.videoOutput;
    const bool recordAudio = m_audio && audioCapture && fileOutput && choices.audioOutput;
    const Pins pins = BuildCaptureAndPreviewPins(videoPreview, recordVideo, audioPreview, recordAudio);

    CaptureBuild build{.videoShown = pins.videoShown, .audioShown = pins.audioShown};
    if (pins.videoShown)
        m_host.TakeSubtitleSide(*m_graph);
    if (recordVideo && pins.videoCapture) {
        const HRESULT built =
            BuildCapture(pins.videoCapture.Get(), choices.videoBuffer.Get(), choices.videoEncoder.Get(),
                         choices.multiplexer.Get(), MEDIATYPE_Video, choices.videoCompression);
        build.videoRecorded = Succeeded(built);
        build.recordingFailed = Failed(built);
    }
    m_dropped = m_video ? ComQuery<IAMDroppedFrames>(ComPtr<IUnknown>(m_video)) : nullptr;
    if (recordAudio && pins.audioCapture) {
        // Sound goes to its own multiplexer when one is chosen, else into the same file as the
        // picture.
        IBaseFilter* multiplexer =
            choices.audioMultiplexer ? choices.audioMultiplexer.Get() : choices.multiplexer.Get();
        const HRESULT built =
            BuildCapture(pins.audioCapture.Get(), choices.audioBuffer.Get(), choices.audioEncoder.Get(), multiplexer,
                         MEDIATYPE_Audio, choices.audioCompression);
        build.audioRecorded = Succeeded(built);
        // Keeps a failure of the video branch even when the sound succeeds.
        build.recordingFailed = build.recordingFailed || Failed(built);
    }
    // Has to wait for both branches, because ConnectWriter picks the master stream by counting the
    // multiplexer's connected inputs. One recorded stream is enough for a file.
    if (build.videoRecorded || build.audioRecorded)
        ConnectWriters(build.videoRecorded, build.audioRecorded);
    m_host.CleanGraph();
    return build;
}

void CCaptureGraph::ApplyTypes()
{
    // A null major type means no choice was made, and the device keeps the format it has.
    if (const ComPtr<IAMStreamConfig> video = VideoConfig(); video && !choices.videoType.majortype.IsNull())
        video->SetFormat(choices.videoType);
    if (const ComPtr<IAMStreamConfig> audio = AudioConfig(); audio && !choices.audioType.majortype.IsNull())
        audio->SetFormat(choices.audioType);
}

CCaptureGraph::Pins CCaptureGraph::BuildCaptureAndPreviewPins(CapturePreview videoPreview, bool recordVideo,
                                                              CapturePreview audioPreview, bool recordAudio)
{
    Pins pins;
    if (m_video) {
        m_host.AttachPreviewSession();
        pins.videoCapture = ShowAndKeep(*m_video, "Smart Tee (video)", videoPreview, recordVideo, pins.videoShown);
    }
    if (m_audio)
        pins.audioCapture = ShowAndKeep(*m_audio, "Smart Tee (audio)", audioPreview, recordAudio, pins.audioShown);
    return pins;
}

// Returns the pin to record from, or null when nothing is to be recorded, and sets `shown` by
// whether the preview could be rendered. With no preview the device's pin is handed over
// untouched. A preview together with a recording goes through a tee.
ComPtr<IPin> CCaptureGraph::ShowAndKeep(IBaseFilter& device, const QString& teeName, CapturePreview preview,
                                        bool record, bool& shown)
{
    const ComPtr<IPin> pin = FreeOutput(device);
    if (!pin)
        return nullptr;
    if (preview == CapturePreview::None)
        return record ? pin : nullptr;
    // Shown from the capture pin itself, with the pictures' times, while nothing is recorded.
    if (preview == CapturePreview::FromCapturePin && !record) {
        shown = Succeeded(m_graph->Render(*pin));
        return nullptr;
    }
    // The tee's preview branch is shown and its capture pin kept for the recording, which the preview never holds back.
    const Result<ComPtr<IBaseFilter>> tee = CreateFilter(CLSID_SmartTee);
    if (!tee || Failed(m_graph->AddFilter(**tee, teeName)) || Failed(m_graph->ConnectOutputToFilter(*pin, **tee))) {
        // The tee may have been added before its connection failed. It is taken out again so that
        // no loose filter stays behind when the device's pin is used directly.
        if (tee && InGraph(**tee))
            m_graph->RemoveFilter(**tee);
        // Without a tee the one pin can serve the preview or the recording, and the recording wins.
        if (record)
            return pin;
        shown = Succeeded(m_graph->Render(*pin));
        return nullptr;
    }
    shown = Succeeded(m_graph->Render(*PinNamed(**tee, "Preview")));
    return record ? PinNamed(**tee, "Capture") : nullptr;
}

// Chains pin, buffer, encoder and multiplexer, where a null buffer or encoder is left out. The
// first step that fails ends the build with its own result, after the host has shown a message
// naming the stream.
HRESULT CCaptureGraph::BuildCapture(IPin* pin, IBaseFilter* buffer, IBaseFilter* encoder, IBaseFilter* multiplexer,
                                    const GUID& major, const CMediaType& compression)
{
    if (!pin || !multiplexer)
        return E_FAIL;
    const bool video = major == MEDIATYPE_Video;
    const QString word = Tr(video ? kCaptureVideoWordText : kCaptureAudioWordText);
    const QString filterWord = video ? "Video " : "Audio ";
    const auto fail = [&](const UiString& text, HRESULT result) {
        m_host.ShowCaptureFailure(Tr(text).arg(word));
        return result;
    };
    // Picture and sound can share one multiplexer, so the second call may find it in the graph
    // already.
    if (!InGraph(*multiplexer))
        if (const HRESULT added = m_graph->AddFilter(*multiplexer, "Multiplexer"); Failed(added))
            return fail(kCantConnectMuxText, added);

    ComPtr<IPin> output(pin);
    // Adds a filter behind `output` and moves `output` on to that filter's own first output, so
    // the next step connects to the end of the chain. A filter without an output counts as one
    // that can't be connected.
    const auto insert = [&](IBaseFilter& filter, const QString& name, const UiString& cantAdd,
                            const UiString& cantConnect) -> HRESULT {
        if (const HRESULT added = m_graph->AddFilter(filter, filterWord + name); Failed(added))
            return fail(cantAdd, added);
        if (const HRESULT connected = m_graph->ConnectOutputToFilter(*output, filter); Failed(connected))
            return fail(cantConnect, connected);
        output = FirstOutput(filter);
        return output ? S_OK : fail(cantConnect, E_FAIL);
    };
    if (buffer)
        if (const HRESULT inserted = insert(*buffer, "Buffer", kCantAddBufferText, kCantConnectBufferText);
            Failed(inserted))
            return inserted;
    if (encoder) {
        if (const HRESULT inserted = insert(*encoder, "Encoder", kCantAddEncoderText, kCantConnectEncoderText);
            Failed(inserted))
            return inserted;
        // `output` is now the encoder's output pin. Its compression is set before the multiplexer
        // is connected, so that connection is made with the chosen format. Settings of another
        // major type, such as an empty type, are passed over.
        const auto config = ComQuery<IAMStreamConfig>(output);
        if (config && compression.majortype == major)
            if (const HRESULT set = config->SetFormat(compression); Failed(set))
                return fail(kCantSetCompressionText, set);
    }
    if (const HRESULT connected = m_graph->ConnectOutputToFilter(*output, *multiplexer); Failed(connected))
        return fail(kCantConnectMuxText, connected);
    // The graph is cleaned once the writers follow the multiplexer, which leads nowhere until then.
    return S_OK;
}

void CCaptureGraph::ConnectWriters(bool video, bool audio)
{
    // The same filter chosen for both counts as shared, and then one writer takes both streams.
    const bool separateAudio = choices.audioMultiplexer && choices.audioMultiplexer != choices.multiplexer;
    if (choices.multiplexer && choices.fileWriter && (video || (audio && !separateAudio)))
        ConnectWriter(*choices.multiplexer, *choices.fileWriter, "File Writer V/A");
    if (separateAudio && audio && choices.audioFileWriter)
        ConnectWriter(*choices.audioMultiplexer, *choices.audioFileWriter, "File Writer A");
}

void CCaptureGraph::ConnectWriter(IBaseFilter& multiplexer, IBaseFilter& writer, const QString& name)
{
    // One filter can be multiplexer and writer at once; there is nothing to connect then, but the
    // settings below still apply.
    if (&multiplexer != &writer) {
        if (!InGraph(writer))
            m_graph->AddFilter(writer, name);
        if (const ComPtr<IPin> out = FirstOutput(multiplexer); out && !out->ConnectedTo())
            m_graph->ConnectOutputToFilter(*out, writer);
    }
    const auto unknown = ComPtr<IUnknown>(&multiplexer);
    if (const auto avi = ComQuery<IConfigAviMux>(unknown)) {
        // Streams count from 0, so this names the last connected one: 1 with picture and sound, 0
        // with a single stream.
        avi->SetMasterStream(ConnectedInputs(multiplexer) - 1);
        avi->SetOutputCompatibilityIndex(false);
    }
    if (const auto interleaving = ComQuery<IConfigInterleaving>(unknown)) {
        // Not every multiplexer need accept the buffered mode, so a refusal falls back to the
        // plain one.
        if (Failed(interleaving->SetMode(InterleavingMode::NoneBuffered)))
            interleaving->SetMode(InterleavingMode::None);
        interleaving->SetInterleaving(kInterleaving, 0);
    }
}
