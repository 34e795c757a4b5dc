#pragma once

#include "capture/AvAudioEncoder.h"
#include "capture/FlvFileWriter.h"
#include "capture/RecordingWriter.h"
#include "capture/X264Encoder.h"

#include <memory>

/// Records H.264 and AAC into a Flash video file ("FLV "), or, for "MP4 ", encodes the same way and keeps nothing.
class CFlvStreamWriter final : public IRecordingWriter {
public:
    enum class Output { FlashVideo, Nothing };

    CFlvStreamWriter(const RecordingFormat& format, Output output);
    ~CFlvStreamWriter() override;

    void WriteFrame(ConstFrame frame) override;
    void WriteAudio(ByteSpan pcm) override;
    void Finish() override;
    size_t StagedAudioBytes() const override { return m_stager ? m_stager->Staged() : 0; }

private:
    /// Makes the file, with the sequence headers of the encoders that opened.
    void OpenFile();
    void WriteAudioUnits(std::span<const EncodedUnit> units) override;
    void WriteVideoUnit(const EncodedUnit& unit);
    /// Of the file.
    void CheckWrite(HRESULT written);

    RecordingFormat m_format;
    std::unique_ptr<CFlvFileWriter> m_file;
    std::unique_ptr<CAvAudioEncoder> m_audioEncoder;
    std::unique_ptr<CX264Encoder> m_videoEncoder;
    std::optional<AudioStager> m_stager;
    /// The AAC encoder's delay, in sample frames: its first block is the lead-in of the sound, so every tag is that
    /// much later than the moment it carries, and the picture keeps the same distance.
    int64_t m_primingFrames = 0;
    bool m_finished = false;
};
