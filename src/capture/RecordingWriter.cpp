/*
 * Shared groundwork of the writers: the constructor turns the format into clock settings, and
 * sound passes from StageAudio through the stager into EncodeAudioBlock, then to the derived
 * class's WriteAudioUnits. The first failure text is the one kept. FinishAudio belongs at the end,
 * because it empties both the stager and the encoder.
 */
#include "capture/RecordingWriter.h"

#include "capture/RecordTexts.h"

IRecordingWriter::IRecordingWriter(const RecordingFormat& format) : m_path(format.path)
{
    m_clock.FrameRate = uint32_t(format.frameRate > 0 ? format.frameRate : 15);
    if (format.HasAudio()) {
        m_clock.Channels = uint16_t(format.channels);
        m_clock.BitsPerSample = uint16_t(format.bitsPerSample);
        m_clock.SampleRate = uint32_t(format.sampleRate);
        // Bytes in one sample frame: 16-bit stereo gives 16 / 8 * 2 = 4.
        m_clock.BlockAlign = uint16_t(format.bitsPerSample / 8 * format.channels);
    }
}

void IRecordingWriter::Fail(const QString& text)
{
    if (!m_failure)
        m_failure = text;
}

void IRecordingWriter::Check(bool done, const std::optional<QString>& failure)
{
    if (!done)
        Fail(failure.value_or(Tr(kEncodeFailedText).arg(m_path)));
}

void IRecordingWriter::EncodeAudioBlock(IAudioEncoder& encoder, ByteSpan block)
{
    // The list is reused, so units already written must go first.
    m_audioUnits.clear();
    Check(encoder.Encode(block, m_audioUnits));
    WriteAudioUnits(m_audioUnits);
    m_clock.AudioFrames += int64_t(block.size() / m_clock.BlockAlign);
}

void IRecordingWriter::FinishAudio(AudioStager& stager, IAudioEncoder& encoder)
{
    stager.Finish([&](ByteSpan block) { EncodeAudioBlock(encoder, block); });
    m_audioUnits.clear();
    Check(encoder.Flush(m_audioUnits));
    WriteAudioUnits(m_audioUnits);
}

void IRecordingWriter::StageAudio(AudioStager& stager, ByteSpan pcm, const AudioStager::EncodeBlock& encode)
{
    // An incomplete sample frame at the end is dropped: 4099 bytes with 4-byte frames leave 4096.
    pcm = pcm.first(pcm.size() - pcm.size() % m_clock.BlockAlign);
    if (stager.Stage(pcm, encode))
        m_clock.AfterAudio(stager.Staged());
}
