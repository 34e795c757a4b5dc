#pragma once

#include "capture/AvAudioEncoder.h"
#include "capture/AvMuxer.h"
#include "capture/AvVideoEncoder.h"
#include "capture/RecordingWriter.h"

#include <memory>

/// Records a Windows Media file for the kinds "WMV1", "WMV2", "WMV3" and "WMA3". There is no encoder of the third
/// version here, so "WMV3" is written as version 2 video and every kind's sound as Windows Media Audio 2, each
/// labelled as what it is. A video kind records its sound only when that is stereo; "WMA3" has no video.
class CWmRecordWriter final : public IRecordingWriter {
public:
    static constexpr size_t kAudioBlockBytes = 16384;
    /// Sound in a file with video has the profile's rate.
    static constexpr int64_t kProfileAudioBitRate = 128'000;

    explicit CWmRecordWriter(const RecordingFormat& format);
    ~CWmRecordWriter() override;

    void WriteFrame(ConstFrame frame) override;
    void WriteAudio(ByteSpan pcm) override;
    void Finish() override;
    size_t StagedAudioBytes() const override { return m_stager.Staged(); }

    /// The video's bit rate: the given kbit/s at 320 x 240, scaled by the area.
    static int64_t VideoBitRate(int width, int height, int videoKbps);

private:
    void WriteAudioUnits(std::span<const EncodedUnit> units) override;
    void WriteVideoUnit(const EncodedUnit& unit);

    RecordingFormat m_format;
    std::unique_ptr<CAvVideoEncoder> m_video;
    std::unique_ptr<CAvAudioEncoder> m_audio;
    std::unique_ptr<AvMuxer> m_muxer;
    int m_videoStream = -1;
    int m_audioStream = -1;
    AudioStager m_stager{kAudioBlockBytes};
    bool m_finished = false;
};
