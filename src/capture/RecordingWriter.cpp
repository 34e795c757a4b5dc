#include "capture/RecordingWriter.h"

IRecordingWriter::IRecordingWriter(const RecordingFormat& format)
{
    m_clock.FrameRate = uint32_t(format.frameRate > 0 ? format.frameRate : 15);
    if (format.HasAudio()) {
        m_clock.Channels = uint16_t(format.channels);
        m_clock.BitsPerSample = uint16_t(format.bitsPerSample);
        m_clock.SampleRate = uint32_t(format.sampleRate);
        m_clock.BlockAlign = uint16_t(format.bitsPerSample / 8 * format.channels);
    }
}

void IRecordingWriter::Fail(const QString& text)
{
    if (!m_failure)
        m_failure = text;
}

void IRecordingWriter::StageAudio(AudioStager& stager, ByteSpan pcm, const AudioStager::EncodeBlock& encode)
{
    pcm = pcm.first(pcm.size() - pcm.size() % m_clock.BlockAlign);
    if (stager.Stage(pcm, encode))
        m_clock.AfterAudio(stager.Staged());
}
