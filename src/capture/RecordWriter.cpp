#include "capture/RecordWriter.h"

#include "capture/AviRecordWriter.h"
#include "capture/FlvStreamWriter.h"
#include "capture/RecordTrace.h"
#include "capture/RecordingFile.h"
#include "capture/WmRecordWriter.h"
#include "content/Pictures.h"
#include "platform/base/Thread.h"

#include <QFile>
#include <QFileInfo>

namespace {

bool IsWindowsMediaKind(uint32_t kind)
{
    return kind == RecordKind("WMV1") || kind == RecordKind("WMV2") || kind == RecordKind("WMV3") ||
           kind == RecordKind("WMA3");
}

/// Set by a recorder that finished on its own encoding thread, from its failure handler: that thread then leaves the
/// recorder at once, since the handler may have destroyed it.
thread_local bool t_finishedOnEncoder = false;

} // namespace

std::unique_ptr<IRecordingWriter> MakeRecordingWriter(const RecordingFormat& format)
{
    if (format.kind == RecordKind("FLV "))
        return std::make_unique<CFlvStreamWriter>(format, CFlvStreamWriter::Output::FlashVideo);
    if (format.kind == RecordKind("MP4 "))
        return std::make_unique<CFlvStreamWriter>(format, CFlvStreamWriter::Output::Nothing);
    if (IsWindowsMediaKind(format.kind))
        return std::make_unique<CWmRecordWriter>(format);
    return std::make_unique<CAviRecordWriter>(format);
}

CRecordWriter::CRecordWriter(const RecordingFormat& format, float cameraFrameRate)
    : m_format(format), m_snapshotFrame(int64_t(cameraFrameRate * 10 * 0.5f))
{
    m_writer = MakeRecordingWriter(format);
    m_failed = m_writer->Failed();
    m_awaitsPicture = m_writer->AwaitsPicture();
    m_beforeFirstPicture = !m_failed && format.HasVideo() && format.HasAudio() && m_writer->Clock().HasAudio();
    // A recording that could not start leaves no file behind (its header alone would show in the list as a
    // recording): its file, never put in place, goes at the close.
    if (m_failed)
        m_writer->Finish();
    m_encoder = std::thread([this] { EncodeJobs(); });
    m_encoderId = m_encoder.get_id();
    // What a recording killed before its close still keeps of the disk beside this one, looked for aside: a slow
    // folder must hold up neither the pictures nor the stop.
    RecordingFile::GiveBackRoomAside(QFileInfo(format.path).absolutePath());
}

CRecordWriter::~CRecordWriter()
{
    Finish();
}

std::optional<QString> CRecordWriter::Failure() const
{
    CAutoLock lock(m_lock);
    return m_writer->Failure();
}

bool CRecordWriter::HasFailed() const
{
    return m_failed;
}

void CRecordWriter::SetFailureHandler(std::function<void(const QString&)> handler)
{
    CAutoLock lock(m_lock);
    m_failureHandler = std::move(handler);
}

CRecordWriter::FailureReport CRecordWriter::TakeFailureReport()
{
    if (m_reported || !m_writer->Failed())
        return {};
    m_reported = true;
    if (!m_failureHandler)
        return {};
    return [handler = m_failureHandler, text = *m_writer->Failure()] { handler(text); };
}

QString CRecordWriter::SnapshotPath() const
{
    const QFileInfo file(m_format.path);
    return file.path() + '/' + file.completeBaseName() + ".jpg";
}

int64_t CRecordWriter::FrameCount() const
{
    std::lock_guard lock(m_queueLock);
    return m_frameCounter;
}

int64_t CRecordWriter::VideoFrameIndex() const
{
    return m_videoFrameIndex;
}

bool CRecordWriter::AwaitsPicture() const
{
    return m_awaitsPicture;
}

int64_t CRecordWriter::DroppedFrames() const
{
    return m_droppedFrames;
}

Bytes CRecordWriter::SpareBuffer(Job::Kind kind)
{
    std::lock_guard lock(m_queueLock);
    std::vector<Bytes>& spare = kind == Job::Kind::Frame ? m_spareFrames : m_spareSound;
    if (spare.empty())
        return {};
    Bytes buffer = std::move(spare.back());
    spare.pop_back();
    return buffer;
}

void CRecordWriter::KeepSpare(Job& job)
{
    // The queue's pictures, the one being written and those held after a pause.
    constexpr size_t kMostFrames = size_t(kQueuedFrames) + kHeldFrames + 1;
    constexpr size_t kMostSound = size_t(kQueuedFrames) * 2;
    const bool frame = job.kind == Job::Kind::Frame;
    std::vector<Bytes>& spare = frame ? m_spareFrames : m_spareSound;
    if (job.data.capacity() > 0 && spare.size() < (frame ? kMostFrames : kMostSound))
        spare.push_back(std::move(job.data));
}

void CRecordWriter::Queue(Job job)
{
    std::unique_lock lock(m_queueLock);
    if (m_closing)
        return;
    if (job.kind == Job::Kind::Frame) {
        m_queueChanged.wait(lock, [this] { return m_queuedFrames < kQueuedFrames || m_closing; });
        if (m_closing)
            return;
        job.photo = m_frameCounter++ == m_snapshotFrame;
        ++m_queuedFrames;
    }
    m_jobs.push_back(std::move(job));
    m_queueChanged.notify_all();
}

void CRecordWriter::HoldForRoom()
{
    std::lock_guard lock(m_queueLock);
    ++m_roomWaiters;
}

bool CRecordWriter::AwaitRoom()
{
    std::unique_lock lock(m_queueLock);
    m_queueChanged.wait(lock, [this] { return m_queuedFrames < kQueuedFrames || m_closing; });
    --m_roomWaiters;
    // Under the lock: once `Finish` sees no waiter, the recorder may go.
    m_queueChanged.notify_all();
    return !m_closing;
}

void CRecordWriter::WriteVideoFrame(ConstFrame frame)
{
    WriteVideoFrame(frame, SoundTimeline::Clock::now());
}

void CRecordWriter::WriteVideoFrame(ConstFrame frame, SoundTimeline::Clock::time_point at)
{
    if (!m_format.HasVideo() || frame.width <= 0 || frame.height <= 0)
        return;
    Job job{.kind = Job::Kind::Frame,
            .data = SpareBuffer(Job::Kind::Frame),
            .at = at,
            .width = frame.width,
            .height = frame.height};
    const size_t rowBytes = size_t(frame.width) * 4;
    job.pitch = int(rowBytes);
    job.data.resize(rowBytes * size_t(frame.height));
    for (int y = 0; y < frame.height; ++y)
        std::copy_n(frame.Row(y), rowBytes, job.data.data() + rowBytes * size_t(y));
    Queue(std::move(job));
}

void CRecordWriter::WriteAudio(ByteSpan pcm)
{
    WriteAudio(pcm, SoundTimeline::Clock::now());
}

void CRecordWriter::WriteAudio(ByteSpan pcm, SoundTimeline::Clock::time_point at)
{
    if (!m_format.HasAudio() || pcm.empty())
        return;
    Job job{.kind = Job::Kind::Audio, .data = SpareBuffer(Job::Kind::Audio), .at = at};
    job.data.assign(pcm.begin(), pcm.end());
    Queue(std::move(job));
}

void CRecordWriter::PadSilence(bool pausing)
{
    if (m_format.HasAudio())
        Queue({.kind = Job::Kind::Silence, .pausing = pausing});
}

void CRecordWriter::Resume(SoundTimeline::Clock::time_point at)
{
    if (m_format.HasAudio())
        Queue({.kind = Job::Kind::Resume, .at = at});
}

void CRecordWriter::Sync()
{
    std::unique_lock lock(m_queueLock);
    m_queueChanged.wait(lock, [this] { return m_jobs.empty() && !m_encoding; });
}

void CRecordWriter::EncodeJobs()
{
    SetThreadName("record encoder");
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_queueLock);
            m_queueChanged.wait(lock, [this] { return !m_jobs.empty() || m_closing; });
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_encoding = true;
        }
        const FailureReport report = Write(job);
        {
            std::lock_guard lock(m_queueLock);
            m_encoding = false;
            if (job.kind == Job::Kind::Frame)
                --m_queuedFrames;
            KeepSpare(job);
        }
        m_queueChanged.notify_all();
        if (report) {
            t_finishedOnEncoder = false;
            report();
            if (t_finishedOnEncoder)
                return;
        }
    }
}

void CRecordWriter::Publish()
{
    m_videoFrameIndex = m_writer->Clock().VideoFrameIndex;
    m_droppedFrames = m_writer->Clock().DroppedFrames;
    m_failed = m_writer->Failed();
    m_awaitsPicture = m_writer->AwaitsPicture();
}

CRecordWriter::FailureReport CRecordWriter::Write(Job& job)
{
    CAutoLock lock(m_lock);
    switch (job.kind) {
    case Job::Kind::Frame:
        if (m_lastResume && job.at < *m_lastResume) {
            RecordTrace("paused picture at %lld", TraceMicros(job.at));
            // The photo goes with the frame's count, kept or not.
            TakePhoto(job);
            break;
        }
        // After a pause a picture that comes before the sound's line holds again waits for it, rather than being
        // dropped: the line tells where it belongs.
        if (m_format.HasAudio() && m_writer->Clock().UnplacedDrops > 0 && !m_timeline.SecondsAt(job.at)) {
            RecordTrace("held at %lld", TraceMicros(job.at));
            m_heldFrames.push_back(std::move(job));
            if (m_heldFrames.size() > kHeldFrames) {
                WriteHeldFrame(m_heldFrames.front());
                m_heldFrames.erase(m_heldFrames.begin());
            }
            break;
        }
        WriteHeldFrames();
        WriteFrame(job);
        if (m_beforeFirstPicture && !m_writer->AwaitsPicture()) {
            // The recording begins with its first picture: the sound goes on from the moment it shows, as after a
            // resume, once its pieces tell when each was taken. Stamped by when it came, the sound taken before the
            // picture would put the next pictures a slot further on, and leave the slot after the first empty.
            m_beforeFirstPicture = false;
            m_resumedAt = job.at;
            m_resumeCut = 0;
            RecordTrace("first picture at %lld", TraceMicros(job.at));
            if (m_resumedLine.Holds())
                WriteResumedSound();
        }
        break;
    case Job::Kind::Audio:
        if (m_beforeFirstPicture) {
            // Bounded, for pictures that do not come: the sound then goes as it came.
            HoldResumedSound(job);
            if (m_resumedFrames >= int64_t(m_writer->Clock().SampleRate) * kUnplacedSeconds)
                WriteSoundBeforeAnyPicture();
        } else if (!m_resumedAt || !m_writer->Clock().HasAudio())
            WriteSound(job.data, job.at, job.at);
        else if (HoldResumedSound(job))
            WriteResumedSound();
        break;
    case Job::Kind::Resume:
        WriteSoundBeforeAnyPicture();
        WriteResumedSound();
        m_resumedAt = m_lastResume = job.at;
        m_resumeCut = 0;
        m_resumedLine = {};
        m_resumedFrames = 0;
        RecordTrace("resume at %lld", TraceMicros(job.at));
        break;
    case Job::Kind::Silence: {
        // Silence brings the sound up to what was written, so what waits goes first.
        WriteSoundBeforeAnyPicture();
        WriteResumedSound();
        WriteHeldFrames();
        // The silence is no sound that came, and a pause stops the sound: the line is drawn again from what comes
        // next. Where neither happened the sound still runs with the clock.
        const bool wrote = WriteSilence();
        RecordTrace("silence pausing %d wrote %d frames %lld index %lld", int(job.pausing), int(wrote),
                    (long long)SoundFrames(), (long long)m_writer->Clock().VideoFrameIndex);
        if (wrote || job.pausing) {
            m_timeline.Restart();
            m_soundFrames = SoundFrames();
            m_writer->Clock().AwaitPlaces(int32_t(m_writer->Clock().FrameRate) * kUnplacedSeconds);
        }
        break;
    }
    }
    Publish();
    return TakeFailureReport();
}

void CRecordWriter::WriteFrame(const Job& job)
{
    const ConstFrame frame{job.data.data(), job.width, job.height, job.pitch};
    AvClock& clock = m_writer->Clock();
    if (const std::optional<double> seconds = m_timeline.SecondsAt(job.at))
        clock.NextFramePlace = *seconds * double(clock.FrameRate);
    const int64_t index = clock.VideoFrameIndex;
    const int64_t dropped = clock.DroppedFrames;
    const double place = clock.NextFramePlace.value_or(-1);
    m_writer->WriteFrame(frame);
    if (RecordTraceOn())
        RecordTrace("frame at %lld place %.3f index %lld next %lld dropped %lld", TraceMicros(job.at), place,
                    (long long)index, (long long)clock.VideoFrameIndex, (long long)(clock.DroppedFrames - dropped));
    clock.NextFramePlace.reset();
    TakePhoto(job);
}

void CRecordWriter::TakePhoto(const Job& job)
{
    if (!job.photo || m_writer->Failed())
        return;
    CreateBitmapFromPixels(SnapshotPath(), {job.data.data(), job.width, job.height, job.pitch});
}

void CRecordWriter::WriteHeldFrames()
{
    for (Job& held : m_heldFrames)
        WriteHeldFrame(held);
    m_heldFrames.clear();
}

void CRecordWriter::WriteHeldFrame(Job& job)
{
    WriteFrame(job);
    std::lock_guard lock(m_queueLock);
    KeepSpare(job);
}

void CRecordWriter::WriteSound(ByteSpan pcm, SoundTimeline::Clock::time_point at,
                               SoundTimeline::Clock::time_point placedAt)
{
    const ByteSpan sound = KeepResumePhase(pcm, placedAt);
    if (sound.empty())
        return;
    m_writer->WriteAudio(sound);
    AfterSound(at);
    if (RecordTraceOn()) {
        const AvClock& clock = m_writer->Clock();
        const std::optional<double> line = m_timeline.SecondsAt(at);
        RecordTrace("sound at %lld bytes %zu frames %lld late %.3f", TraceMicros(at), sound.size(),
                    (long long)SoundFrames(),
                    line && clock.SampleRate ? *line - double(SoundFrames()) / clock.SampleRate : -1);
    }
    if (m_writer->Clock().UnplacedDrops == 0)
        WriteHeldFrames();
}

bool CRecordWriter::HoldResumedSound(Job& job)
{
    const AvClock& clock = m_writer->Clock();
    const auto frames = int64_t(job.data.size() / clock.BlockAlign);
    m_resumedFrames += frames;
    m_resumedLine.AfterSound(job.at, m_resumedFrames, clock.SampleRate);
    RecordTrace("resumed sound at %lld frames %lld holds %d", TraceMicros(job.at), (long long)frames,
                int(m_resumedLine.Holds()));
    m_resumedSound.push_back(std::move(job));
    // Bounded, for a device that never delivers in time again.
    return m_resumedLine.Holds() || m_resumedFrames >= int64_t(clock.SampleRate) * kUnplacedSeconds;
}

void CRecordWriter::WriteResumedSound()
{
    if (m_resumedSound.empty() || !m_resumedAt)
        return;
    const AvClock& clock = m_writer->Clock();
    const double rate = clock.SampleRate;
    // Where the resume lies in the sound that came since: each piece's last sample was taken at the line's start and
    // as many samples after it as came up to there.
    const double resumedAt = m_resumedLine.SoonestSecondsAt(*m_resumedAt).value_or(0);
    const SoundTimeline::Clock::time_point lineStart =
        *m_resumedAt -
        std::chrono::duration_cast<SoundTimeline::Clock::duration>(std::chrono::duration<double>(resumedAt));
    const int64_t before = std::clamp<int64_t>(std::llround(resumedAt * rate), 0, m_resumedFrames);
    RecordTrace("resume lies %lld frames into %lld", (long long)before, (long long)m_resumedFrames);
    // What came before these was all taken before the resume, and went.
    int64_t upTo = m_resumedFrames;
    for (const Job& piece : m_resumedSound)
        upTo -= int64_t(piece.data.size() / clock.BlockAlign);
    for (Job& piece : m_resumedSound) {
        const auto frames = int64_t(piece.data.size() / clock.BlockAlign);
        const int64_t cut = std::clamp<int64_t>(before - upTo, 0, frames);
        upTo += frames;
        if (cut < frames) {
            // Until then the sound waited for the resume; the first written is placed by the line, the rest as
            // any sound.
            const bool first = m_resumedAt.has_value();
            m_resumedAt.reset();
            const auto taken = lineStart + std::chrono::duration_cast<SoundTimeline::Clock::duration>(
                                               std::chrono::duration<double>(double(upTo) / rate));
            WriteSound(ByteSpan(piece.data).subspan(size_t(cut) * clock.BlockAlign), piece.at,
                       first ? taken : piece.at);
        }
        std::lock_guard lock(m_queueLock);
        KeepSpare(piece);
    }
    m_resumedSound.clear();
}

void CRecordWriter::WriteSoundBeforeAnyPicture()
{
    if (!std::exchange(m_beforeFirstPicture, false))
        return;
    for (Job& piece : m_resumedSound) {
        WriteSound(piece.data, piece.at, piece.at);
        std::lock_guard lock(m_queueLock);
        KeepSpare(piece);
    }
    m_resumedSound.clear();
    m_resumedLine = {};
    m_resumedFrames = 0;
}

int64_t CRecordWriter::SoundFrames(size_t moreBytes) const
{
    const AvClock& clock = m_writer->Clock();
    if (clock.BlockAlign == 0)
        return 0;
    return clock.AudioFrames + int64_t((m_writer->StagedAudioBytes() + moreBytes) / clock.BlockAlign);
}

void CRecordWriter::AfterSound(SoundTimeline::Clock::time_point at)
{
    AvClock& clock = m_writer->Clock();
    if (!clock.HasAudio())
        return;
    // Sound that the writer discarded, waiting for a picture, is not on the line.
    const int64_t frames = SoundFrames();
    if (frames <= m_soundFrames)
        return;
    m_soundFrames = frames;
    if (m_timeline.AfterSound(at, frames, clock.SampleRate))
        clock.Aheads.Clear();
    if (m_timeline.Holds())
        clock.UnplacedDrops = 0;
}

ByteSpan CRecordWriter::KeepResumePhase(ByteSpan sound, SoundTimeline::Clock::time_point at)
{
    const AvClock& clock = m_writer->Clock();
    if (!clock.HasAudio() || sound.empty())
        return sound;
    const int64_t frames = SoundFrames(sound.size());
    if (const int64_t silence = m_timeline.ResumeSilence(at, frames, clock.SampleRate, clock.FrameRate); silence > 0) {
        RecordTrace("resume silence %lld", (long long)silence);
        m_writer->WriteAudio(Bytes(size_t(silence) * clock.BlockAlign, 0));
    } else if (silence < 0) {
        RecordTrace("resume cut %lld", (long long)-silence);
        m_resumeCut = -silence;
    }
    const auto cut = std::min<int64_t>(m_resumeCut, int64_t(sound.size() / clock.BlockAlign));
    m_resumeCut -= cut;
    return sound.subspan(size_t(cut) * clock.BlockAlign);
}

bool CRecordWriter::WriteSilence()
{
    if (!m_writer->Clock().HasAudio())
        return false;
    bool wrote = false;
    Bytes silence;
    for (AvBalance balance = m_writer->Clock().Balance(m_writer->StagedAudioBytes());
         balance.frameAdjust < 0 && balance.missingAudioFrames > 0 && !m_writer->Failed();
         balance = m_writer->Clock().Balance(m_writer->StagedAudioBytes())) {
        silence.assign(size_t(balance.missingAudioFrames) * size_t(balance.blockAlign), 0);
        m_writer->WriteAudio(silence);
        wrote = true;
    }
    return wrote;
}

std::optional<AvBalance> CRecordWriter::GetAvBalance()
{
    Sync();
    CAutoLock lock(m_lock);
    if (!m_writer->Clock().HasAudio())
        return std::nullopt;
    return m_writer->Clock().Balance(m_writer->StagedAudioBytes());
}

std::optional<QString> CRecordWriter::Finish()
{
    const bool onEncoder = std::this_thread::get_id() == m_encoderId;
    // Taken under the lock, so that of two finishes one alone joins or lets go of the thread.
    std::thread encoder;
    {
        std::unique_lock lock(m_queueLock);
        m_closing = true;
        m_queueChanged.notify_all();
        m_queueChanged.wait(lock, [this] { return m_roomWaiters == 0; });
        if (onEncoder) {
            // Finished by its own failure handler: what is still queued would only reach a writer that failed, and
            // the thread ends without touching the recorder again. Nobody joins it now; another finish waits until
            // this one has left the recorder instead.
            m_jobs.clear();
            m_queuedFrames = 0;
            if (m_encoder.joinable())
                m_encoder.detach();
            ++m_encoderFinishes;
            m_queueChanged.notify_all();
            t_finishedOnEncoder = true;
        } else {
            m_queueChanged.wait(lock, [this] { return m_encoderFinishes == 0; });
            encoder = std::move(m_encoder);
        }
    }
    if (encoder.joinable())
        encoder.join();
    FailureReport report;
    std::optional<QString> failure;
    {
        CAutoLock lock(m_lock);
        WriteSoundBeforeAnyPicture();
        WriteResumedSound();
        WriteHeldFrames();
        m_writer->Finish();
        Publish();
        report = TakeFailureReport();
        failure = m_writer->Failure();
    }
    if (onEncoder) {
        // Under the lock: once another finish sees none here, the recorder may go.
        std::lock_guard lock(m_queueLock);
        --m_encoderFinishes;
        m_queueChanged.notify_all();
    }
    if (report)
        report();
    return failure;
}
