#pragma once

#include "capture/AvMuxer.h"
#include "capture/AvVideoEncoder.h"
#include "capture/Mp3Encoder.h"
#include "capture/RecordingWriter.h"
#include "capture/X264Encoder.h"
#include "capture/XvidCodec.h"

#include <deque>
#include <memory>

/// Records into an AVI file whose video handler is the kind: Xvid for "XVID", H.264 for "H264", MPEG-4 version 3
/// for "MP43", and uncompressed frames for any other; MP3 sound. The file is made at the first video frame.
class CAviRecordWriter final : public IRecordingWriter {
public:
    static constexpr size_t kAudioBlockBytes = 16384;

    explicit CAviRecordWriter(const RecordingFormat& format);
    ~CAviRecordWriter() override;

    void WriteFrame(ConstFrame frame) override;
    void WriteAudio(ByteSpan pcm) override;
    void Finish() override;
    size_t StagedAudioBytes() const override { return m_stager.Staged(); }
    /// The file, and so the sound's place, is made at the first picture.
    bool AwaitsPicture() const override;

private:
    enum class FrameState { Closed, BeforeFirstFrame, Open };

    bool OpenFile();
    std::optional<EncodedUnit> EncodeFrame(ConstFrame frame);
    void WriteAudioUnits(std::span<const EncodedUnit> units) override;
    void WriteVideoUnit(const EncodedUnit& unit);

    RecordingFormat m_format;
    FrameState m_state = FrameState::BeforeFirstFrame;
    std::unique_ptr<CMp3Encoder> m_mp3;
    std::unique_ptr<CXvidCodec> m_xvid;
    std::unique_ptr<CX264Encoder> m_h264;
    std::unique_ptr<CAvVideoEncoder> m_mp43;
    std::unique_ptr<AvMuxer> m_muxer;
    int m_videoStream = -1;
    int m_audioStream = -1;
    AudioStager m_stager{kAudioBlockBytes};
    Bytes m_rawFrame;
    /// Of the frames given to the encoder and not yet written.
    std::deque<int64_t> m_pendingIndices;
    /// Of the sound still to give way to the MP3 codec's delay.
    int64_t m_leadFrames = 0;
    bool m_finished = false;
};
