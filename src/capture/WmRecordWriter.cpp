/*
 * Writes Windows Media recordings: pictures and sound go through their encoders, and the resulting
 * units into one ASF muxer. The constructor chooses the streams, opens the encoders and only then
 * makes the muxer, because the stream descriptions need values from the opened encoders. Video
 * units pass through WriteVideoUnit and sound units through WriteAudioUnits, both while recording
 * and when Finish drains the encoders. After a failure the write methods do nothing, but Finish
 * still closes a muxer that was made.
 */
#include "capture/WmRecordWriter.h"
#include "capture/ClockedFrame.h"

#include "capture/RecordTexts.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

constexpr uint32_t kWma3 = RecordKind("WMA3");
constexpr uint32_t kWmv1 = RecordKind("WMV1");
/// The wave format tag of Windows Media Audio 2.
constexpr uint32_t kWma2Tag = 0x161;
/// What the file says wrote it.
constexpr char kWriterName[] = "Melodra Recorder";

} // namespace

int64_t CWmRecordWriter::VideoBitRate(int width, int height, int videoKbps)
{
    // The bit rate grows with the picture's area: at 300 kbps, 320 x 240 gives 300,000 bits per
    // second and 640 x 480 gives 1,200,000. The cast makes the product 64-bit before it can
    // overflow, and dividing before the last factor rounds down to whole kilobits.
    return int64_t(width) * height * videoKbps / 76'800 * 1000;
}

CWmRecordWriter::CWmRecordWriter(const RecordingFormat& format) : IRecordingWriter(format), m_format(format)
{
    const bool audioOnly = format.kind == kWma3;
    const bool video = !audioOnly && format.HasVideo();
    // The profiles of the video kinds carry sound only in stereo.
    const bool audio = format.HasAudio() && (audioOnly || format.channels == 2);
    // Reached, for example, by a sound-only kind without a sound format, or by a video kind with
    // mono sound and no picture.
    if (!video && !audio) {
        Fail(Tr(kNothingToKeepText).arg(format.path));
        return;
    }
    if (video && format.bitDepth < 16) {
        Fail(Tr(kDisplayDepthText));
        return;
    }
    // Taken from the clock and not from the format, since the clock has already replaced a missing
    // rate.
    const int rate = int(m_clock.FrameRate);
    if (video) {
        m_video = std::make_unique<CAvVideoEncoder>(format.kind == kWmv1 ? "wmv1" : "wmv2", format.width, format.height,
                                                    rate, VideoBitRate(format.width, format.height, format.videoKbps));
        if (!m_video->IsOpen()) {
            Fail(Tr(kNoVideoEncoderText).arg(format.path));
            return;
        }
    }
    if (audio) {
        // Beside video the sound has a fixed rate, and the format's audioKbps counts only for
        // sound alone.
        const int64_t bitRate = video ? kProfileAudioBitRate : int64_t(format.audioKbps) * 1000;
        m_audio = std::make_unique<CAvAudioEncoder>("wmav2", format.sampleRate, format.channels, format.bitsPerSample,
                                                    bitRate);
        if (!m_audio->IsOpen()) {
            Fail(Tr(kNoAudioEncoderText).arg(format.path));
            return;
        }
    }

    // Each return above leaves m_muxer null, which is how Finish knows that there is no file to
    // complete.
    m_muxer = std::make_unique<AvMuxer>("asf", format.path);
    m_muxer->SetTag("WM/Writer", kWriterName);
    if (m_audio) {
        const AVCodecContext& codec = *m_audio->Context();
        // Block size, frame size and bit rate come from the opened encoder, which may have settled
        // on other values than those asked for.
        m_audioStream = m_muxer->AddStream({.codecId = AV_CODEC_ID_WMAV2,
                                            .codecTag = kWma2Tag,
                                            .timeBase = format.sampleRate,
                                            .sampleRate = format.sampleRate,
                                            .channels = format.channels,
                                            .blockAlign = codec.block_align,
                                            .frameSize = codec.frame_size,
                                            .bitRate = codec.bit_rate,
                                            .extradata = m_audio->Configuration()},
                                           false);
    }
    if (m_video) {
        const AVCodecContext& codec = *m_video->Context();
        const bool first = format.kind == kWmv1;
        m_videoStream = m_muxer->AddStream(
            {.codecId = first ? AV_CODEC_ID_WMV1 : AV_CODEC_ID_WMV2,
             .codecTag = RecordKind(first ? "WMV1" : "WMV2"),
             .timeBase = rate,
             .width = format.width,
             .height = format.height,
             .bitRate = codec.bit_rate,
             .extradata = codec.extradata ? ByteSpan(codec.extradata, size_t(codec.extradata_size)) : ByteSpan()},
            true);
    }
    // Begin comes after both streams are added. If it fails, the muxer's own text is kept as the
    // failure.
    Check(m_muxer->Begin(), m_muxer->Failure());
}

CWmRecordWriter::~CWmRecordWriter()
{
    // Must happen in this class: by the time the base destructor runs, the encoders and the muxer
    // are gone and WriteAudioUnits can no longer be reached.
    Finish();
}

void CWmRecordWriter::WriteVideoUnit(const EncodedUnit& unit)
{
    // A unit without bytes is skipped; a written one lasts one tick of the stream's time base,
    // which is one frame.
    if (!unit.bytes.empty())
        Check(m_muxer->Write(m_videoStream, unit, 1, true), m_muxer->Failure());
}

void CWmRecordWriter::WriteFrame(ConstFrame frame)
{
    // The size must match exactly, because the encoder was opened for it and nothing here scales.
    if (IRecordingWriter::Failed() || m_finished || !m_video || frame.Size() != QSize(m_format.width, m_format.height))
        return;
    Check(EncodeClockedFrame(m_clock, *m_video, frame, [this](const EncodedUnit& unit) { WriteVideoUnit(unit); }));
}

void CWmRecordWriter::WriteAudioUnits(std::span<const EncodedUnit> units)
{
    for (const EncodedUnit& unit : units)
        if (!unit.bytes.empty())
            Check(m_muxer->Write(m_audioStream, unit, m_audio->BlockFrames(), true), m_muxer->Failure());
}

void CWmRecordWriter::WriteAudio(ByteSpan pcm)
{
    // The block size used as a divisor below is set only for a format with sound.
    if (IRecordingWriter::Failed() || m_finished || !m_clock.HasAudio())
        return;
    // Sound that the profile does not take still moves the clock.
    if (!m_audio) {
        // This is the case of mono sound beside video: 4410 bytes of 16-bit mono count as 2205
        // frames, though none is written.
        m_clock.AudioFrames += int64_t(pcm.size() / m_clock.BlockAlign);
        // Nothing is staged on this path, hence 0.
        m_clock.AfterAudio(0);
        return;
    }
    StageAudio(m_stager, pcm, [this](ByteSpan block) { EncodeAudioBlock(*m_audio, block); });
}

void CWmRecordWriter::Finish()
{
    // The flag is set before any work, so a second call, such as the destructor's after an
    // explicit Finish, does nothing.
    if (std::exchange(m_finished, true) || !m_muxer)
        return;
    // After a failure the staged sound and whatever the encoders hold are given up, but the muxer
    // is still finished below.
    if (!IRecordingWriter::Failed()) {
        if (m_audio)
            FinishAudio(m_stager, *m_audio);
        if (m_video)
            while (const std::optional<EncodedUnit> unit = m_video->Drain())
                WriteVideoUnit(*unit);
    }
    if (!m_muxer->Finish() && m_muxer->Failure())
        Fail(*m_muxer->Failure());
}
