#pragma once

// What the recorder asks of the writer of each kind of file.

#include "capture/AvClock.h"
#include "content/frames/Frame.h"

#include <QString>

#include <optional>

/// A four-character code, as a 32-bit integer holding the characters in memory order.
constexpr uint32_t RecordKind(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

/// What a recording is made of. Sizes or depth 0 mean no video; rate or channels 0 mean no sound.
struct RecordingFormat {
    uint32_t kind = 0;
    QString path;
    int width = 0;
    int height = 0;
    int bitDepth = 0;
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    int audioKbps = 0;
    int videoKbps = 0;
    int frameRate = 0;
    /// The producing program, as a Flash video's metadata names it.
    QString creator = QStringLiteral("Melodra");

    bool HasVideo() const { return width > 0 && height > 0 && bitDepth > 0; }
    bool HasAudio() const { return sampleRate > 0 && channels > 0; }
};

class IRecordingWriter {
public:
    virtual ~IRecordingWriter() = default;

    /// A 32-bit bottom-up frame; one of another size is refused.
    virtual void WriteFrame(ConstFrame frame) = 0;
    /// Interleaved PCM in the recording's format.
    virtual void WriteAudio(ByteSpan pcm) = 0;
    /// Encodes what is staged, drains the encoders and completes the file. Once.
    virtual void Finish() = 0;
    virtual size_t StagedAudioBytes() const = 0;
    /// Whether the writer has nowhere to put what it is given until the first picture comes.
    virtual bool AwaitsPicture() const { return false; }

    AvClock& Clock() { return m_clock; }
    /// Set when the writer could not start, or stopped on a failure; it then writes nothing more.
    const std::optional<QString>& Failure() const { return m_failure; }
    bool Failed() const { return m_failure.has_value(); }

protected:
    explicit IRecordingWriter(const RecordingFormat& format);
    /// Keeps the first.
    void Fail(const QString& text);
    /// Hands whole sample frames to the stager and moves the clock, as every writer does with its sound.
    void StageAudio(AudioStager& stager, ByteSpan pcm, const AudioStager::EncodeBlock& encode);

    AvClock m_clock;

private:
    std::optional<QString> m_failure;
};
