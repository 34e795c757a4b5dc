/*
 * Moves a recorder through the life of its slot: started when idle, paused and resumed, fed by the
 * producers and taken out at the stop. The slot's state and writer are read and changed only under
 * the slot's lock, which is let go for the two long waits, for room in the recorder's queue and
 * for the finish of the file. Sinks that are no CRecordWriter take frames and sound too, but
 * without their times.
 */
#include "capture/Recording.h"

#include "capture/RecordTexts.h"

namespace {

CRecordWriter* RecorderIn(RecorderSlot& slot)
{
    // Null for an empty slot as well as for another kind of sink.
    return dynamic_cast<CRecordWriter*>(slot.writer.get());
}

void StopOnFailure(RecorderSlot& slot)
{
    // The failed writer stays in the slot, so that StopRecording can still return its failure;
    // TogglePauseRecording refuses to resume it.
    if (slot.writer->HasFailed() && slot.state.IsRecording())
        slot.state.Toggle();
}

} // namespace

std::optional<QString> StartRecording(RecorderSlot& slot, std::unique_ptr<CRecordWriter> writer)
{
    if (!writer)
        return Tr(kNoRecorderText);
    if (std::optional<QString> failure = writer->Failure())
        return failure;
    CAutoLock lock(slot.lock);
    if (!slot.state.IsIdle())
        return Tr(kNoRecorderText);
    slot.writer = std::move(writer);
    slot.state.Toggle();
    return std::nullopt;
}

void TogglePauseRecording(RecorderSlot& slot, SoundTimeline::Clock::time_point at)
{
    CAutoLock lock(slot.lock);
    if (!slot.state.IsIdle() && slot.writer && !slot.writer->HasFailed()) {
        // The silence also tells the recorder that the sound stops running with the clock.
        if (CRecordWriter* recorder = RecorderIn(slot); recorder && slot.state.IsRecording())
            recorder->PadSilence(true);
        else if (recorder)
            recorder->Resume(at);
        slot.state.Toggle();
    }
}

std::optional<QString> StopRecording(RecorderSlot& slot)
{
    std::unique_ptr<IRecordSink> writer;
    {
        CAutoLock lock(slot.lock);
        slot.state.Reset();
        writer = std::move(slot.writer);
    }
    // The file is finished outside the lock, so that the producers do not wait for it.
    CRecordWriter* recorder = dynamic_cast<CRecordWriter*>(writer.get());
    // A sink of another kind has no failure to give and ends with its destruction on return.
    return recorder ? recorder->Finish() : std::nullopt;
}

bool IsRecording(RecorderSlot& slot)
{
    CAutoLock lock(slot.lock);
    return slot.state.IsRecording() && slot.writer;
}

void WriteRecordingFrame(RecorderSlot& slot, ConstFrame frame)
{
    WriteRecordingFrame(slot, frame, SoundTimeline::Clock::now());
}

void WriteRecordingFrame(RecorderSlot& slot, ConstFrame frame, SoundTimeline::Clock::time_point at)
{
    // A frame may wait for the encoder; it waits without the slot's lock, which the sound's thread needs meanwhile,
    // and keeps the time that it came.
    CRecordWriter* recorder = nullptr;
    {
        CAutoLock lock(slot.lock);
        if (!slot.state.IsRecording() || !slot.writer)
            return;
        recorder = RecorderIn(slot);
        // Announced under the lock, so that a StopRecording that takes the writer meanwhile waits
        // in Finish until this producer has left AwaitRoom; the bare pointer stays valid that
        // long.
        if (recorder)
            recorder->HoldForRoom();
    }
    if (recorder && !recorder->AwaitRoom())
        return;
    CAutoLock lock(slot.lock);
    // During the wait the slot may have been paused, stopped or given another recorder, so the old
    // pointer is compared before it is used.
    if (!slot.state.IsRecording() || !slot.writer || (recorder && slot.writer.get() != recorder))
        return;
    if (recorder)
        recorder->WriteVideoFrame(frame, at);
    else
        slot.writer->WriteVideoFrame(frame);
    StopOnFailure(slot);
}

void WriteRecordingAudio(RecorderSlot& slot, ByteSpan pcm)
{
    WriteRecordingAudio(slot, pcm, SoundTimeline::Clock::now());
}

void WriteRecordingAudio(RecorderSlot& slot, ByteSpan pcm, SoundTimeline::Clock::time_point at)
{
    CAutoLock lock(slot.lock);
    if (!slot.state.IsRecording() || !slot.writer)
        return;
    if (CRecordWriter* recorder = RecorderIn(slot))
        recorder->WriteAudio(pcm, at);
    else
        slot.writer->WriteAudio(pcm);
    StopOnFailure(slot);
}

void PadRecordingSilence(RecorderSlot& slot)
{
    CAutoLock lock(slot.lock);
    CRecordWriter* recorder = RecorderIn(slot);
    if (slot.state.IsRecording() && recorder)
        recorder->PadSilence();
}

void RecordPreviewFrame(ConstFrame frame, REFERENCE_TIME drawnAt)
{
    // Taken as time since the clock's epoch, so drawnAt must count from there too.
    const SoundTimeline::Clock::time_point at{
        std::chrono::duration_cast<SoundTimeline::Clock::duration>(RefDuration(drawnAt))};
    WriteRecordingFrame(Product().Recording.preview, frame, at);
}

void RecordPreviewFrame(ConstFrame frame)
{
    WriteRecordingFrame(Product().Recording.preview, frame);
}
