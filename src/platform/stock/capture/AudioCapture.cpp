#include "platform/stock/capture/AudioCapture.h"
#include "platform/stock/capture/ChosenFormat.h"
#include "platform/stock/capture/InputGap.h"

#include "platform/audio/PortAudioSession.h"
#include "platform/audio/SoundServer.h"
#include "platform/graph/ClassRegistry.h"
#include "platform/graph/FormatBlocks.h"
#include "platform/graph/MediaGuids.h"
#include "platform/graph/StreamConfig.h"

#include <portaudio.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace {

constexpr int kDefaultRate = 44100;
constexpr int kBitsPerSample = 16;
/// Each sample holds this much, give or take the frames that keep it on the system's clock.
constexpr int kFramesPerSample = 1024;
/// The device hands on its sound in pieces of this much, a quarter of a sample: the frames it has given tell its clock
/// to within some 6 ms, where pieces of a whole sample, read as they come, could hide a drift of 23 ms.
constexpr int kDevicePieceFrames = 256;
constexpr int kBufferCount = 8;
/// How far the device's sound may move from the system's clock before the blocks follow the clock again.
constexpr int kDriftBoundMs = 3;
/// A move this large within one window of reads is no drift but sound lost, or given at once, and is made good at once.
constexpr int kJumpMs = 20;
/// Room in the device for this much sound: a busy machine that reads late loses none of it. The reads return as soon
/// as a piece is there, so it delays nothing.
constexpr double kLeastInputLatencySeconds = 0.25;
/// The share of that room which, once it waits in the device, counts as full.
constexpr double kFullShare = 0.9;
/// The longest wait between looks at the device while a block fills: the stop is answered within it.
constexpr auto kLongestLook = std::chrono::milliseconds(10);
/// How long a stop waits for the device to close before it leaves the closing to finish on its own.
constexpr auto kLongestClose = std::chrono::seconds(1);
/// The devices that take what the sound server gives as its default source.
const QString kServerDefaultDevices[]{"default", "pulse", "pipewire"};
/// How long listing the devices waits for the sound server's inputs; a live server answers within milliseconds.
constexpr auto kListingWait = std::chrono::milliseconds(300);

std::optional<PaDeviceIndex> FindInputDevice(const QString& name)
{
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info && info->maxInputChannels > 0 && QString::fromUtf8(info->name) == name)
            return i;
    }
    return std::nullopt;
}

/// How long the streaming thread waits for the device to open; a server that takes longer has stopped answering.
constexpr auto kLongestOpen = std::chrono::seconds(2);

/// The device opened beside the streaming thread, which may give it up.
struct Opening {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool givenUp = false;
    PaStream* stream = nullptr;
};

/// Opens and starts the device named `device`; null when it cannot. A stream whose start the server held up is left
/// open with `session`, never to be stopped or closed.
PaStream* OpenInput(const QString& device, const WAVEFORMATEX& wave, const std::shared_ptr<PortAudioSession>& session)
{
    PaStream* stream = nullptr;
    {
        const auto lock = PortAudioSession::Lock();
        const std::optional<PaDeviceIndex> index = FindInputDevice(device);
        if (!index)
            return nullptr;
        const PaStreamParameters input{
            *index, wave.nChannels, paInt16,
            std::max(Pa_GetDeviceInfo(*index)->defaultHighInputLatency, kLeastInputLatencySeconds), nullptr};
        if (Pa_OpenStream(&stream, &input, nullptr, wave.nSamplesPerSec, kDevicePieceFrames, paClipOff, nullptr,
                          nullptr) != paNoError)
            return nullptr;
    }
    // Starting touches this stream alone.
    switch (StartStream(stream, session)) {
    case StreamStart::Started:
        return stream;
    case StreamStart::Failed: {
        const auto lock = PortAudioSession::Lock();
        Pa_CloseStream(stream);
        return nullptr;
    }
    case StreamStart::LeftOpen:
        break;
    }
    return nullptr;
}

/// A call of the device that has not returned after this long waits for a server that has gone: the device is given up.
/// A live server answers within milliseconds, also on a loaded machine.
constexpr auto kLongestDeviceCall = std::chrono::seconds(2);
/// A device that gives no sound for this long is gone; a live one gives some every few milliseconds.
constexpr auto kLongestSilence = std::chrono::seconds(3);
/// How often the stream's thread looks for a command while a call of the device runs.
constexpr auto kCallLook = std::chrono::milliseconds(5);

/// The device's thread, which makes the device's calls one at a time. A sound server that is killed can leave such a
/// call waiting for ever (for the server's shared memory to be handed back), which then holds up this thread alone.
struct DeviceThread {
    std::mutex mutex;
    std::condition_variable changed;
    /// The call to make next; empty when none.
    std::function<void()> call;
    bool busy = false;
    /// Once the calls are over: the thread ends, closing the device first when `closing` is set.
    bool ending = false;
    bool closing = false;
    PaStream* stream = nullptr;
    std::shared_ptr<PortAudioSession> session;
    /// In place of `stream`, for one of the sound server's inputs.
    std::unique_ptr<ServerSourceStream> server;
    /// What the calls found, read once they have returned.
    long available = 0;
    PaError read = paNoError;
    long waiting = 0;
    std::chrono::steady_clock::time_point readAt;
    std::vector<int16_t> piece;

    /// What the device holds to be read, in frames, or an error.
    long Available() const
    {
        if (!server)
            return Pa_GetStreamReadAvailable(stream);
        const std::optional<size_t> waiting = server->Available();
        return waiting ? long(*waiting) : long(paDeviceUnavailable);
    }

    /// Reads a whole piece, which the device holds already.
    PaError Read()
    {
        if (!server)
            return Pa_ReadStream(stream, piece.data(), unsigned(kFramesPerSample));
        return server->Read(piece) ? paInputOverflowed : paNoError;
    }

    static void Run(const std::shared_ptr<DeviceThread>& device)
    {
        std::unique_lock lock(device->mutex);
        for (;;) {
            device->changed.wait(lock, [&] { return device->call || device->ending; });
            if (!device->call)
                break;
            const std::function<void()> call = std::exchange(device->call, nullptr);
            lock.unlock();
            call();
            lock.lock();
            device->busy = false;
            device->changed.notify_all();
        }
        if (device->closing && device->stream)
            CloseStreamWithin(std::exchange(device->stream, nullptr), device->session, std::chrono::milliseconds(0));
    }
};

CMediaType PcmType(int rate, int channels)
{
    WAVEFORMATEX wave{.wFormatTag = WAVE_FORMAT_PCM,
                      .nChannels = uint16_t(channels),
                      .nSamplesPerSec = uint32_t(rate),
                      .nAvgBytesPerSec = uint32_t(rate * channels * kBitsPerSample / 8),
                      .nBlockAlign = uint16_t(channels * kBitsPerSample / 8),
                      .wBitsPerSample = kBitsPerSample};
    CMediaType type{MEDIATYPE_Audio, MEDIASUBTYPE_PCM};
    type.SetFormat(wave);
    type.SetSampleSize(wave.nBlockAlign);
    return type;
}

} // namespace

/// Reads the device in pieces through a thread of the device's own, whose calls a dead sound server may hold for
/// ever. The stream's thread reads only what the device holds already and waits for the rest, and for each call, in
/// short waits, so that a stop is answered at once, also while the sound server gives nothing.
class CAudioCaptureStream final : public CSourceStream, public IAMStreamConfig {
public:
    CAudioCaptureStream(CSource& filter, QString device, std::string serverSource)
        : CSourceStream(filter, "Capture"),
          m_device(std::move(device)),
          m_serverSource(std::move(serverSource)),
          // One of the server's inputs is read through the server alone.
          m_session(m_serverSource.empty() ? std::make_shared<PortAudioSession>() : nullptr)
    {}

    void* NonDelegatingQueryInterface(const IID& iid) override
    {
        if (void* found = FindInterface<IAMStreamConfig>(this, iid))
            return found;
        return CSourceStream::NonDelegatingQueryInterface(iid);
    }

    /// The chosen format first, then every one offered.
    std::vector<CMediaType> EnumMediaTypes() override { return m_chosen.ChosenFirst(OfferedTypes()); }

    HRESULT CheckMediaType(const CMediaType& type) override
    {
        const WAVEFORMATEX* wave = type.Format<WAVEFORMATEX>();
        const bool fits = type.majortype == MEDIATYPE_Audio && type.subtype == MEDIASUBTYPE_PCM && wave &&
                          wave->wBitsPerSample == kBitsPerSample && (wave->nChannels == 1 || wave->nChannels == 2) &&
                          wave->nSamplesPerSec >= 8000 && wave->nSamplesPerSec <= 192000 &&
                          wave->nBlockAlign == wave->nChannels * kBitsPerSample / 8;
        return fits ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT SetFormat(const CMediaType& type) override
    {
        if (CheckMediaType(type) != S_OK)
            return VFW_E_INVALIDMEDIATYPE;
        // The block as this device writes it, whatever else the caller's block said.
        const WAVEFORMATEX* wave = type.Format<WAVEFORMATEX>();
        return m_chosen.Choose(*this, PcmType(int(wave->nSamplesPerSec), wave->nChannels));
    }

    CMediaType GetFormat() override { return m_chosen.Current(*this, OfferedTypes().front()); }

    int GetNumberOfCapabilities() override { return int(OfferedTypes().size()); }

    std::optional<StreamCapability> GetStreamCaps(int index) override
    {
        const std::vector<CMediaType> offered = OfferedTypes();
        if (index < 0 || index >= int(offered.size()))
            return std::nullopt;
        return StreamCapability{offered[size_t(index)], {}};
    }

private:
    /// What the device may be asked for: the sound server or the sound library converts the input to each.
    static std::vector<CMediaType> OfferedTypes()
    {
        std::vector<CMediaType> types;
        for (const int rate : {kDefaultRate, 48000, 22050, 11025})
            for (const int channels : {2, 1})
                types.push_back(PcmType(rate, channels));
        return types;
    }

    ChosenCaptureFormat m_chosen;

    const WAVEFORMATEX& Wave() const { return *CurrentMediaType().Format<WAVEFORMATEX>(); }

    AllocatorProperties DecideBufferSize() override
    {
        return {kBufferCount, size_t(kFramesPerSample + InputDrift::kMostStep) * Wave().nBlockAlign};
    }

    HRESULT OnThreadCreate() override
    {
        m_deviceThread = std::make_shared<DeviceThread>();
        if (!m_serverSource.empty()) {
            // The server converts what the input gives to the rate and the channels asked for.
            m_deviceThread->server = std::make_unique<ServerSourceStream>(
                m_serverSource, Wave().nSamplesPerSec, Wave().nChannels, kDevicePieceFrames,
                size_t(kLeastInputLatencySeconds * Wave().nSamplesPerSec));
            if (!m_deviceThread->server->IsOpen()) {
                m_deviceThread = nullptr;
                return VFW_E_NO_AUDIO_HARDWARE;
            }
        } else {
            m_stream = *m_session ? OpenWithin(kLongestOpen) : nullptr;
            if (!m_stream) {
                m_deviceThread = nullptr;
                return VFW_E_NO_AUDIO_HARDWARE;
            }
        }
        m_deviceThread->stream = m_stream;
        m_deviceThread->session = m_session;
        RunBeside([device = m_deviceThread] { DeviceThread::Run(device); });
        m_captured = 0;
        m_silence = {};
        m_gap = {};
        m_drift = InputDrift(Wave().nSamplesPerSec * kDriftBoundMs / 1000, Wave().nSamplesPerSec * kJumpMs / 1000);
        m_dropping = 0;
        m_started = std::chrono::steady_clock::now();
        return S_OK;
    }

    /// Opens the device beside this thread, which waits for it at most `longest`. A device that opens after that is
    /// closed again by the thread that opened it.
    PaStream* OpenWithin(std::chrono::milliseconds longest)
    {
        auto opening = std::make_shared<Opening>();
        const std::shared_ptr<BesideCall> call =
            RunBeside([opening, session = m_session, device = m_device, wave = Wave()] {
                PaStream* stream = OpenInput(device, wave, session);
                std::unique_lock state(opening->mutex);
                opening->finished = true;
                if (!opening->givenUp) {
                    opening->stream = stream;
                    opening->done.notify_all();
                    return;
                }
                state.unlock();
                if (stream)
                    CloseStreamWithin(stream, session, std::chrono::milliseconds(0));
            });
        std::unique_lock state(opening->mutex);
        if (!opening->done.wait_for(state, longest, [&] { return opening->finished; })) {
            opening->givenUp = true;
            call->GiveUp();
            return nullptr;
        }
        return opening->stream;
    }

    enum class Read {
        Block,    ///< A block is in `m_block`.
        Stopping, ///< A command came first.
        Gone,     ///< The device is gone.
    };

    void OnThreadDestroy() override
    {
        if (!m_deviceThread)
            return;
        PaStream* stream = std::exchange(m_stream, nullptr);
        const std::shared_ptr<DeviceThread> device = std::exchange(m_deviceThread, nullptr);
        std::unique_lock lock(device->mutex);
        device->ending = true;
        // A call that is still waiting for the device closes it once it returns, if ever; the stop waits no longer.
        const bool idle = device->changed.wait_for(lock, kLongestClose, [&] { return !device->busy; });
        device->closing = !idle;
        device->changed.notify_all();
        lock.unlock();
        if (idle && stream)
            CloseStreamWithin(stream, m_session, kLongestClose);
    }

    enum class Answer {
        Returned,
        Stopping,   ///< A command came first; the call may still run.
        Unanswered, ///< The device has not answered for so long that it is gone.
    };

    /// Makes `call` on the device's thread, after the one before it, and waits until it returns or a command comes.
    Answer CallDevice(std::function<void()> call)
    {
        const auto deadline = std::chrono::steady_clock::now() + kLongestDeviceCall;
        std::unique_lock lock(m_deviceThread->mutex);
        const auto awaitIdle = [&] {
            while (m_deviceThread->busy) {
                if (CheckRequest())
                    return Answer::Stopping;
                if (std::chrono::steady_clock::now() >= deadline)
                    return Answer::Unanswered;
                m_deviceThread->changed.wait_for(lock, kCallLook);
            }
            return Answer::Returned;
        };
        if (const Answer before = awaitIdle(); before != Answer::Returned)
            return before;
        m_deviceThread->call = std::move(call);
        m_deviceThread->busy = true;
        m_deviceThread->changed.notify_all();
        return awaitIdle();
    }

    /// What the device holds to be read, or an error; empty when a command came first or the device is gone.
    std::optional<long> Available(Read& instead)
    {
        const Answer answer = CallDevice([device = m_deviceThread.get()] { device->available = device->Available(); });
        if (answer != Answer::Returned) {
            instead = answer == Answer::Stopping ? Read::Stopping : Read::Gone;
            return std::nullopt;
        }
        return m_deviceThread->available;
    }

    /// Waits until the device holds a whole block, then reads it into `m_block`.
    Read ReadDevice()
    {
        bool lost = false;
        for (;;) {
            if (const Read waited = AwaitPiece(lost); waited != Read::Block)
                return waited;
            if (const Read read = ReadPiece(lost); read != Read::Block)
                return read;
            // Sound the device gave beyond the time goes, whole pieces first.
            if (m_dropping < kFramesPerSample)
                break;
            m_dropping -= kFramesPerSample;
        }
        MakeBlock(lost);
        return Read::Block;
    }

    /// Waits until the device holds a whole piece; `lost` is set when a look found an overflow. `Read::Block` then.
    Read AwaitPiece(bool& lost)
    {
        const int rate = int(Wave().nSamplesPerSec);
        // Silence is timed from the last piece the device gave, also one that is dropped.
        const auto since = std::chrono::steady_clock::now();
        for (;;) {
            Read instead = Read::Gone;
            const std::optional<long> looked = Available(instead);
            if (!looked)
                return instead;
            const long available = *looked;
            // An overflow that the look found is reported by it, and the read after it may not say so again.
            lost = lost || available == paInputOverflowed;
            if (available < 0 && available != paInputOverflowed)
                return Read::Gone;
            if (available >= kFramesPerSample)
                return Read::Block;
            // A server that has gone may leave its device open but silent.
            if (std::chrono::steady_clock::now() - since >= kLongestSilence)
                return Read::Gone;
            const long missing = kFramesPerSample - std::max(available, 0L);
            const auto fills = std::chrono::milliseconds(missing * 1000 / rate);
            if (RequestEvent().Wait(
                    std::clamp<std::chrono::milliseconds>(fills, std::chrono::milliseconds(1), kLongestLook)))
                return Read::Stopping;
        }
    }

    /// Reads the piece that the device holds into the device thread's own; `lost` is set when it overflowed.
    Read ReadPiece(bool& lost)
    {
        // The device's thread reads into a piece of its own, which stays its own should it never return. It counts
        // what still waits before it reads the clock: sound that comes between the two then makes the device seem
        // behind, which the least of a window passes over, and never ahead.
        const Answer answer =
            CallDevice([device = m_deviceThread.get(), samples = size_t(kFramesPerSample) * Wave().nChannels] {
                device->piece.resize(samples);
                device->read = device->Read();
                device->waiting = device->Available();
                device->readAt = std::chrono::steady_clock::now();
            });
        if (answer != Answer::Returned)
            return answer == Answer::Stopping ? Read::Stopping : Read::Gone;
        const PaError result = m_deviceThread->read;
        // An overflow loses sound that was not read in time; what was read is still good.
        if (result != paNoError && result != paInputOverflowed)
            return Read::Gone;
        lost = lost || result == paInputOverflowed;
        return Read::Block;
    }

    /// Makes the block of the piece read last, on the system's clock, and counts what the device lost or gave beyond
    /// the time.
    void MakeBlock(bool lost)
    {
        const int rate = int(Wave().nSamplesPerSec);
        const size_t channels = Wave().nChannels;
        m_piece = m_deviceThread->piece;
        m_piece.erase(m_piece.begin(), m_piece.begin() + std::exchange(m_dropping, 0) * int64_t(channels));
        const auto elapsed = std::chrono::duration<double>(m_deviceThread->readAt - m_started).count();
        const int64_t waiting = std::max<int64_t>(m_deviceThread->waiting, 0);
        // The block keeps to the system's clock rather than the device's; what is left of a piece cut short waits.
        const int64_t read = int64_t(m_piece.size() / channels);
        const int64_t frames = read + (read == kFramesPerSample ? m_drift.Step() : 0);
        m_block.resize(size_t(frames) * Wave().nBlockAlign);
        const std::span out(reinterpret_cast<int16_t*>(m_block.data()), size_t(frames) * channels);
        if (frames == read)
            std::copy(m_piece.begin(), m_piece.end(), out.begin());
        else
            InputDrift::Stretch(m_piece, channels, out);
        const int64_t handed = m_captured + frames;
        const int64_t gap = m_gap.AfterRead(int64_t(elapsed * rate), handed, waiting, lost);
        // A device that holds nearly all it can may hold more beyond it, unseen: its clock cannot be read then.
        const int64_t jump =
            m_drift.AfterRead(int64_t(elapsed * rate), handed, waiting,
                              lost || waiting >= int64_t(kLeastInputLatencySeconds * kFullShare * rate));
        m_silence.BlockRead(gap + std::max<int64_t>(jump, 0));
        m_dropping = std::max<int64_t>(-jump, 0);
    }

    HRESULT FillBuffer(IMediaSample& sample) override
    {
        const WAVEFORMATEX& wave = Wave();
        if (!m_silence.Pending()) {
            const Read read = ReadDevice();
            if (read == Read::Gone)
                return VFW_E_NO_AUDIO_HARDWARE;
            // The stream's loop sees the command and hands nothing on.
            if (read == Read::Stopping)
                return S_FALSE;
        }
        // Silence in place of the sound that an overflow lost keeps the sound as long as the time it took, and goes
        // before the block read after the loss, so that the block keeps its place.
        int64_t frames = m_silence.TakeSilence(kFramesPerSample);
        if (frames > 0) {
            const MutableByteSpan data = sample.Resize(size_t(frames) * wave.nBlockAlign);
            std::fill(data.begin(), data.end(), uint8_t(0));
        } else {
            m_silence.TakeBlock();
            const MutableByteSpan data = sample.Resize(m_block.size());
            std::copy(m_block.begin(), m_block.end(), data.begin());
            frames = int64_t(m_block.size() / wave.nBlockAlign);
        }
        SampleProperties& properties = sample.Properties();
        properties.start = m_captured * kUnitsPerSecond / wave.nSamplesPerSec;
        m_captured += frames;
        properties.stop = m_captured * kUnitsPerSecond / wave.nSamplesPerSec;
        properties.syncPoint = true;
        return S_OK;
    }

    const QString m_device;
    /// The sound server's name of the input; empty for a device of the sound library.
    const std::string m_serverSource;
    /// Shared with the thread that closes the device; none for one of the server's inputs.
    const std::shared_ptr<PortAudioSession> m_session;
    PaStream* m_stream = nullptr;
    /// Shared with the device's thread, which may outlive this stream.
    std::shared_ptr<DeviceThread> m_deviceThread;
    int64_t m_captured = 0;
    InputGap m_gap;
    InputDrift m_drift{0, 0};
    /// Frames of sound to drop before the next block, which the device gave beyond the time.
    int64_t m_dropping = 0;
    std::chrono::steady_clock::time_point m_started;
    GapSilence m_silence;
    /// The piece read last, as the device gave it, and the block made of it.
    std::vector<int16_t> m_piece;
    Bytes m_block;
};

CAudioCaptureFilter::CAudioCaptureFilter(QString device, std::string serverSource)
    : CSource(kClsid),
      m_device(device),
      m_serverSource(!serverSource.empty()),
      m_stream(std::make_unique<CAudioCaptureStream>(*this, std::move(device), std::move(serverSource)))
{}

CAudioCaptureFilter::~CAudioCaptureFilter() = default;

void* CAudioCaptureFilter::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IAudioInputLines>(this, iid))
        return found;
    if (void* found = FindInterface<IAudioInputSource, IAMFilterMiscFlags>(this, iid))
        return found;
    // The one pin's format is the device's.
    if (void* found = FindInterface<IAMStreamConfig>(m_stream.get(), iid))
        return found;
    return CSource::NonDelegatingQueryInterface(iid);
}

bool CAudioCaptureFilter::ReadsServerDefault()
{
    // The sound system's own devices, which a sound server takes over; the cards' devices are named by card.
    return !m_serverSource && std::find(std::begin(kServerDefaultDevices), std::end(kServerDefaultDevices), m_device) !=
                                  std::end(kServerDefaultDevices);
}

HRESULT CAudioCaptureFilter::EnableLine(const QString& line)
{
    return line == QString::fromUtf16(kCaptureLine) ? S_OK : E_INVALIDARG;
}

namespace {

/// The sound library's devices as the copy made when it started holds them, which waits for no server; opening looks
/// the device up afresh.
/// Beside a sound server, only the first of its defaults: the others are the same input again.
std::vector<AudioInputDevice> LibraryDevices(bool besideServer)
{
    std::vector<AudioInputDevice> devices;
    for (const SoundInputDevice& device : PortAudioSession::Inputs().devices)
        devices.push_back({.name = QString::fromStdString(device.name)});
    if (!besideServer)
        return devices;
    for (const QString& name : kServerDefaultDevices)
        if (std::ranges::find(devices, name, &AudioInputDevice::name) != devices.end())
            return {{.name = name}};
    return {};
}

/// Each input by what users call it; two of one name are told apart by a number.
void AddServerSources(std::vector<AudioInputDevice>& devices, const std::vector<SoundSource>& sources)
{
    for (const SoundSource& source : sources) {
        const QString description = QString::fromStdString(source.description);
        QString name = description;
        for (int n = 2; std::ranges::find(devices, name, &AudioInputDevice::name) != devices.end(); ++n)
            name = QString("%1 (%2)").arg(description).arg(n);
        devices.push_back({.name = name, .serverSource = source.name});
    }
}

/// The sound server's inputs; empty without a server. A server that is there but does not answer in time, as on a
/// loaded machine, is taken to have the inputs it last told of, so that a list read meanwhile loses none of them.
std::optional<std::vector<SoundSource>> ServerSources()
{
    static std::mutex lock;
    static std::optional<std::vector<SoundSource>> lastAnswer;
    const auto asked = std::chrono::steady_clock::now();
    std::optional<std::vector<SoundSource>> sources = AskSoundSources(kListingWait);
    const bool late = std::chrono::steady_clock::now() - asked >= kListingWait;
    const std::scoped_lock hold(lock);
    if (sources)
        lastAnswer = sources;
    else if (late)
        return lastAnswer;
    else
        lastAnswer.reset();
    return sources;
}

} // namespace

std::vector<AudioInputDevice> AudioInputDevices()
{
    // Beside a sound server, the cards are the server's, and open through it alone: by its default, or one of its
    // inputs by name. Without one, the sound library's devices are the cards.
    const std::optional<std::vector<SoundSource>> sources = ServerSources();
    std::vector<AudioInputDevice> devices = LibraryDevices(sources.has_value());
    if (sources)
        AddServerSources(devices, *sources);
    return devices;
}

void RegisterAudioCaptureDevices()
{
    SetDeviceProvider(CLSID_AudioInputDeviceCategory, [] {
        std::vector<FilterRegistration> registrations;
        for (const AudioInputDevice& device : AudioInputDevices())
            registrations.push_back(
                {.clsid = CAudioCaptureFilter::kClsid,
                 .name = device.name,
                 .category = CLSID_AudioInputDeviceCategory,
                 .instance = device.serverSource.empty() ? device.name : QString::fromStdString(device.serverSource),
                 .factory = [device]() -> ComPtr<IUnknown> {
                     return MakeCom<CAudioCaptureFilter>(device.name, device.serverSource);
                 }});
        return registrations;
    });
}
