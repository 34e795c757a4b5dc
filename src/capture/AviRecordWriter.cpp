#include "capture/AviRecordWriter.h"

#include "capture/RecordTexts.h"
#include "capture/RecordingFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

constexpr uint32_t kXvid = RecordKind("XVID");
constexpr uint32_t kH264 = RecordKind("H264");
constexpr uint32_t kMp43 = RecordKind("MP43");
constexpr uint32_t kMp3Tag = 0x55;

} // namespace

CAviRecordWriter::CAviRecordWriter(const RecordingFormat& format) : IRecordingWriter(format), m_format(format)
{
    // The file is made at the first picture: without pictures there would be none, and nothing of the sound.
    if (!format.HasVideo()) {
        Fail(Tr(kNoPictureText).arg(format.path));
        return;
    }
    if (format.HasAudio()) {
        m_mp3 = std::make_unique<CMp3Encoder>(format.sampleRate, format.channels, format.bitsPerSample,
                                              format.audioKbps > 0 ? format.audioKbps : 128);
        if (!m_mp3->IsOpen())
            Fail(Tr(kNoAudioEncoderText).arg(format.path));
        m_leadFrames = m_mp3->DelayFrames();
    }
    // The file is made at the first frame; a folder that cannot take it is found now, while the recording starts.
    if (const auto failure = RecordingFile::CheckWritable(format.path))
        Fail(*failure);
    const int rate = int(m_clock.FrameRate);
    if (format.kind == kXvid) {
        m_xvid = std::make_unique<CXvidCodec>(format.width, format.height, rate, format.videoKbps);
        if (!m_xvid->IsOpen())
            Fail(Tr(kNoVideoEncoderText).arg(format.path));
    } else if (format.kind == kH264) {
        m_h264 = std::make_unique<CX264Encoder>(format.width, format.height, format.videoKbps, rate,
                                                CX264Encoder::Mode::AnnexB);
        if (!m_h264->IsOpen())
            Fail(Tr(kNoVideoEncoderText).arg(format.path));
    } else if (format.kind == kMp43) {
        m_mp43 = std::make_unique<CAvVideoEncoder>("msmpeg4", format.width, format.height, rate,
                                                   int64_t(format.videoKbps) * 1000);
        if (!m_mp43->IsOpen())
            Fail(Tr(kNoVideoEncoderText).arg(format.path));
    }
}

CAviRecordWriter::~CAviRecordWriter()
{
    Finish();
}

bool CAviRecordWriter::AwaitsPicture() const
{
    return m_state == FrameState::BeforeFirstFrame && m_format.HasVideo() && !IRecordingWriter::Failed() && !m_finished;
}

bool CAviRecordWriter::OpenFile()
{
    m_muxer = std::make_unique<AvMuxer>("avi", m_format.path);
    AvMuxer::Stream video{.timeBase = int(m_clock.FrameRate), .width = m_format.width, .height = m_format.height};
    if (m_xvid) {
        video.codecId = AV_CODEC_ID_MPEG4;
        video.codecTag = RecordKind("XVID");
    } else if (m_h264) {
        video.codecId = AV_CODEC_ID_H264;
        video.codecTag = RecordKind("H264");
    } else if (m_mp43) {
        video.codecId = AV_CODEC_ID_MSMPEG4V3;
        video.codecTag = RecordKind("MP43");
    } else {
        video.codecId = AV_CODEC_ID_RAWVIDEO;
        video.bitsPerCodedSample = 32;
    }
    m_videoStream = m_muxer->AddStream(video, true);
    if (m_mp3 && m_mp3->IsOpen()) {
        const AvMuxer::Stream audio{.codecId = AV_CODEC_ID_MP3,
                                    .codecTag = kMp3Tag,
                                    .timeBase = m_mp3->SampleRate(),
                                    .sampleRate = m_mp3->SampleRate(),
                                    .channels = m_format.channels,
                                    .frameSize = m_mp3->FrameSamples(),
                                    .bitRate = int64_t(m_mp3->Kbps()) * 1000};
        m_audioStream = m_muxer->AddStream(audio, false);
    }
    const bool begun = m_videoStream >= 0 && m_muxer->Begin();
    Check(begun, m_muxer->Failure());
    return begun;
}

std::optional<EncodedUnit> CAviRecordWriter::EncodeFrame(ConstFrame frame)
{
    const int64_t index = m_clock.VideoFrameIndex;
    std::optional<EncodedUnit> unit;
    if (m_xvid)
        unit = m_xvid->Process(frame);
    else if (m_h264)
        unit = m_h264->Encode(frame, index);
    else if (m_mp43)
        unit = m_mp43->Encode(frame, index);
    else {
        m_rawFrame.resize(size_t(frame.pitch) * size_t(frame.height));
        for (int y = 0; y < frame.height; ++y)
            std::copy_n(frame.Row(y), frame.width * kFramePixelBytes, m_rawFrame.begin() + ptrdiff_t(y) * frame.pitch);
        unit = EncodedUnit{.bytes = m_rawFrame, .keyFrame = true};
    }
    // The AVI time line is the frames' indices, in the order given: what the encoder holds back takes its index
    // when it comes out.
    m_pendingIndices.push_back(index);
    return unit;
}

void CAviRecordWriter::WriteVideoUnit(const EncodedUnit& unit)
{
    if (unit.bytes.empty() || m_pendingIndices.empty())
        return;
    EncodedUnit placed = unit;
    placed.presentation = placed.decode = m_pendingIndices.front();
    m_pendingIndices.pop_front();
    Check(m_muxer->Write(m_videoStream, placed, 1, false), m_muxer->Failure());
}

void CAviRecordWriter::WriteFrame(ConstFrame frame)
{
    if (IRecordingWriter::Failed() || m_finished || !m_format.HasVideo() ||
        frame.Size() != QSize(m_format.width, m_format.height))
        return;
    if (m_state == FrameState::BeforeFirstFrame)
        m_state = OpenFile() ? FrameState::Open : FrameState::Closed;
    if (m_state != FrameState::Open || !m_clock.TakeVideoFrame())
        return;
    const std::optional<EncodedUnit> unit = EncodeFrame(frame);
    Check(unit.has_value());
    if (!unit)
        return;
    WriteVideoUnit(*unit);
    ++m_clock.VideoFrameIndex;
}

void CAviRecordWriter::WriteAudioUnits(std::span<const EncodedUnit> units)
{
    const int frameSamples = m_mp3->FrameSamples();
    for (const EncodedUnit& unit : units) {
        EncodedUnit timed = unit;
        timed.presentation = timed.decode = unit.presentation * frameSamples;
        Check(m_muxer->Write(m_audioStream, timed, frameSamples, false), m_muxer->Failure());
    }
}

void CAviRecordWriter::WriteAudio(ByteSpan pcm)
{
    // Sound that comes before the first frame has no file to go to.
    if (IRecordingWriter::Failed() || m_finished || m_state != FrameState::Open || m_audioStream < 0)
        return;
    // MP3 in AVI has no times of its own, and its sound decodes later by the codec's delay. The sound of the
    // recording's first moments gives way to that delay, so that what follows plays with its pictures; the clock
    // still counts it, as the file's sound still lasts as long.
    if (m_leadFrames > 0) {
        const int64_t skipped = std::min(int64_t(pcm.size() / m_clock.BlockAlign), m_leadFrames);
        pcm = pcm.subspan(size_t(skipped) * m_clock.BlockAlign);
        m_leadFrames -= skipped;
        m_clock.AudioFrames += skipped;
    }
    StageAudio(m_stager, pcm, [this](ByteSpan block) { EncodeAudioBlock(*m_mp3, block); });
}

void CAviRecordWriter::Finish()
{
    if (std::exchange(m_finished, true))
        return;
    // The file is made at the first frame, so without one there is no file and nothing of the sound either.
    if (m_state == FrameState::BeforeFirstFrame && !IRecordingWriter::Failed())
        Fail(Tr(kNoPictureText).arg(m_format.path));
    if (!m_muxer)
        return;
    if (!IRecordingWriter::Failed() && m_state == FrameState::Open) {
        if (m_audioStream >= 0)
            FinishAudio(m_stager, *m_mp3);
        const auto drain = [this]() -> std::optional<EncodedUnit> {
            if (m_xvid)
                return m_xvid->Drain();
            if (m_h264)
                return m_h264->Drain();
            return m_mp43 ? m_mp43->Drain() : std::nullopt;
        };
        while (const std::optional<EncodedUnit> unit = drain())
            WriteVideoUnit(*unit);
    }
    m_state = FrameState::Closed;
    if (!m_muxer->Finish() && m_muxer->Failure())
        Fail(*m_muxer->Failure());
}
