/*
 * Encodes pictures and sound and hands the coded units, with their times, to a Flash video file
 * writer. The constructor opens the encoders, then the file, whose sequence headers go in before
 * any tag. Frames go on to the video encoder, while PCM is first staged into blocks; the writes of
 * both paths end in CheckWrite, which turns a failed one into the recording's failure. After a
 * failure further input is ignored; otherwise Finish flushes the encoders before it closes the
 * file.
 */
#include "capture/FlvStreamWriter.h"
#include "capture/ClockedFrame.h"

#include "capture/RecordTexts.h"
#include "platform/graph/MediaGuids.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

/// For each channel, as stereo recordings have always had in all.
constexpr int64_t kAacBitsPerChannel = 64'000;

// Works from the whole count in double, so that rounding does not add up: at 30 per second, count
// 1 gives 333333 units of 100 ns and count 3 gives 1000000.
REFERENCE_TIME TimeOf(int64_t count, uint32_t perSecond)
{
    return REFERENCE_TIME(double(count) * double(kUnitsPerSecond) / double(perSecond));
}

} // namespace

CFlvStreamWriter::CFlvStreamWriter(const RecordingFormat& format, Output output)
    : IRecordingWriter(format), m_format(format)
{
    const bool video = format.HasVideo();
    const bool audio = format.HasAudio();
    // The encoders open before the file is made: a start that they refuse leaves a file that was there as it was.
    if (audio) {
        m_audioEncoder = std::make_unique<CAvAudioEncoder>("aac", format.sampleRate, format.channels,
                                                           format.bitsPerSample, kAacBitsPerChannel * format.channels);
        if (!m_audioEncoder->IsOpen()) {
            Fail(Tr(kNoAudioEncoderText).arg(format.path));
            return;
        }
        // The stager's size is in bytes: 1024 frames of 4 bytes make blocks of 4096.
        m_stager.emplace(size_t(m_audioEncoder->BlockFrames()) * m_clock.BlockAlign);
        m_primingFrames = std::max(m_audioEncoder->Context()->initial_padding, 0);
    }
    if (video) {
        const auto mode =
            output == Output::FlashVideo ? CX264Encoder::Mode::LengthPrefixed : CX264Encoder::Mode::AnnexB;
        m_videoEncoder =
            std::make_unique<CX264Encoder>(format.width, format.height, format.videoKbps, int(m_clock.FrameRate), mode);
        if (!m_videoEncoder->IsOpen()) {
            Fail(Tr(kNoVideoEncoderText).arg(format.path));
            return;
        }
    }
    if (output == Output::FlashVideo)
        OpenFile();
}

void CFlvStreamWriter::OpenFile()
{
    // The constructor returns early when an encoder does not open, so one that exists here is
    // open. Zeros tell the file writer that a stream is absent.
    const bool video = m_videoEncoder != nullptr;
    const bool audio = m_audioEncoder != nullptr;
    m_file = std::make_unique<CFlvFileWriter>(m_format.path, video ? m_format.width : 0, video ? m_format.height : 0,
                                              audio ? m_format.sampleRate : 0, audio ? m_format.channels : 0,
                                              double(m_clock.FrameRate), m_format.creator);
    if (m_file->Failure()) {
        Fail(*m_file->Failure());
        return;
    }
    if (audio)
        CheckWrite(m_file->WriteSequenceHeader(MEDIATYPE_Audio, m_audioEncoder->Configuration()));
    if (video)
        CheckWrite(m_file->WriteSequenceHeader(MEDIATYPE_Video, m_videoEncoder->ParameterSets()));
    // Both headers are in: only now does the recording take the place of a file that was there.
    if (!IRecordingWriter::Failed())
        Check(m_file->Commit(), m_file->Failure());
}

CFlvStreamWriter::~CFlvStreamWriter()
{
    Finish();
}

void CFlvStreamWriter::CheckWrite(HRESULT written)
{
    if (m_file)
        Check(!::Failed(written), m_file->Failure());
}

void CFlvStreamWriter::WriteVideoUnit(const EncodedUnit& unit)
{
    // Without a file, as for Output::Nothing, the encoded unit is dropped here.
    if (unit.bytes.empty() || !m_file)
        return;
    // With 1024 priming frames at 44100 Hz the shift is 232199 units. At 25 frames per second, a
    // unit with decode 0 and presentation 2 then gets time 232199 and offset 800000.
    const REFERENCE_TIME priming = m_primingFrames > 0 ? TimeOf(m_primingFrames, m_clock.SampleRate) : 0;
    const REFERENCE_TIME decode = TimeOf(unit.decode, m_clock.FrameRate) + priming;
    const REFERENCE_TIME presentation = TimeOf(unit.presentation, m_clock.FrameRate) + priming;
    CheckWrite(m_file->WriteTag(MEDIATYPE_Video, unit.bytes, decode, presentation - decode, unit.keyFrame));
}

void CFlvStreamWriter::WriteFrame(ConstFrame frame)
{
    if (IRecordingWriter::Failed() || m_finished || !m_videoEncoder ||
        frame.Size() != QSize(m_format.width, m_format.height))
        return;
    Check(
        EncodeClockedFrame(m_clock, *m_videoEncoder, frame, [this](const EncodedUnit& unit) { WriteVideoUnit(unit); }));
}

void CFlvStreamWriter::WriteAudioUnits(std::span<const EncodedUnit> units)
{
    if (!m_file)
        return;
    // With 1024 priming frames, a unit presented at -1024 gets time 0.
    for (const EncodedUnit& unit : units)
        if (!unit.bytes.empty())
            CheckWrite(m_file->WriteTag(MEDIATYPE_Audio, unit.bytes,
                                        TimeOf(unit.presentation + m_primingFrames, m_clock.SampleRate), 0, false));
}

void CFlvStreamWriter::WriteAudio(ByteSpan pcm)
{
    if (IRecordingWriter::Failed() || m_finished || !m_stager)
        return;
    StageAudio(*m_stager, pcm, [this](ByteSpan block) { EncodeAudioBlock(*m_audioEncoder, block); });
}

void CFlvStreamWriter::Finish()
{
    // The destructor calls this too, so a second call must do nothing. The flag does not hold back
    // the units flushed below: WriteFrame and WriteAudio test it, the unit writers do not.
    if (std::exchange(m_finished, true))
        return;
    if (!IRecordingWriter::Failed()) {
        if (m_stager)
            FinishAudio(*m_stager, *m_audioEncoder);
        if (m_videoEncoder)
            while (const std::optional<EncodedUnit> unit = m_videoEncoder->Drain())
                WriteVideoUnit(*unit);
    }
    // The file is closed after a failure too, though the encoders are not flushed then.
    if (m_file && !m_file->Close() && m_file->Failure())
        Fail(*m_file->Failure());
    // So that nobody takes it for a recording.
    if (!m_file)
        Fail(Tr(kNothingKeptText));
}
