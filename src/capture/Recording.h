#pragma once

// A recording in one of the product's recorder slots: the pane starts, pauses and stops it; the preview's frames and
// the audio grabber's sound go in while it records. Each of these takes the slot's lock, which is held only while
// the recorder queues what it is handed; the recorder encodes on its own thread.

#include "capture/RecordWriter.h"
#include "content/ProductContext.h"

using RecorderSlot = CProductContext::RecorderSlot;

/// Puts a started recorder into an idle slot and starts recording. Gives the recorder's failure instead, and keeps
/// the slot idle, when it could not start.
std::optional<QString> StartRecording(RecorderSlot& slot, std::unique_ptr<CRecordWriter> writer);
/// Pauses or resumes, at `at`; nothing while idle. A pause first brings the sound up to the picture with silence, under
/// the same hold of the slot, so that no sound slips in between; a resume leaves out the sound taken before it, so
/// that both begin again together.
void TogglePauseRecording(RecorderSlot& slot, SoundTimeline::Clock::time_point at = SoundTimeline::Clock::now());
/// Finishes the file and makes the slot idle. The failure that ended or spoiled the recording, if any.
std::optional<QString> StopRecording(RecorderSlot& slot);
bool IsRecording(RecorderSlot& slot);

/// For the producers. A failure of the recorder pauses the slot for good; the pane learns of it from the recorder's
/// failure handler and stops it.
void WriteRecordingFrame(RecorderSlot& slot, ConstFrame frame);
void WriteRecordingAudio(RecorderSlot& slot, ByteSpan pcm);
/// The same, for a picture of the moment `at` and for sound that came at `at`: the recorder places each picture by
/// its moment against when the sound came. Without a time, the picture's moment is when it came.
void WriteRecordingFrame(RecorderSlot& slot, ConstFrame frame, SoundTimeline::Clock::time_point at);
void WriteRecordingAudio(RecorderSlot& slot, ByteSpan pcm, SoundTimeline::Clock::time_point at);

/// Brings the sound up to the video with silence, for a microphone that delivers nothing while it is quiet.
void PadRecordingSilence(RecorderSlot& slot);

/// What the preview's graph calls with each finished frame: it goes into the record pane's recording, placed by the
/// steady time of the tick that it was drawn for. Without one, by when it came.
void RecordPreviewFrame(ConstFrame frame, REFERENCE_TIME drawnAt);
void RecordPreviewFrame(ConstFrame frame);
