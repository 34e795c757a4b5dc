#pragma once

// What the recorder asks of the writer of each kind of file.

#include "capture/AvClock.h"
#include "capture/EncodedFrame.h"
#include "content/frames/Frame.h"

#include <QString>

#include <optional>
#include <span>
#include <string_view>

/// A four-character code, as a 32-bit integer holding the characters in memory order. A shorter code ends in spaces;
/// characters past the fourth are not part of it.
constexpr uint32_t RecordKind(std::string_view code)
{
    uint32_t kind = 0;
    for (size_t i = 0; i < 4; ++i)
        kind |= uint32_t(i < code.size() ? uint8_t(code[i]) : uint8_t(' ')) << (8 * i);
    return kind;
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
    /// When `done` is false: the recording stops with `failure`, the text of what failed to write, or else says that
    /// the encoder failed.
    void Check(bool done, const std::optional<QString>& failure = std::nullopt);
    /// Hands whole sample frames to the stager and moves the clock, as every writer does with its sound.
    void StageAudio(AudioStager& stager, ByteSpan pcm, const AudioStager::EncodeBlock& encode);
    /// Encodes one block that the stager gathered and writes what came out. The clock counts every block handed in,
    /// whether or not the encoder gave anything for it yet.
    void EncodeAudioBlock(IAudioEncoder& encoder, ByteSpan block);
    /// At the close: what is staged, as a last and shorter block, and then all that the encoder still holds.
    void FinishAudio(AudioStager& stager, IAudioEncoder& encoder);
    /// Writes what the sound encoder gave.
    virtual void WriteAudioUnits(std::span<const EncodedUnit> units) = 0;

    AvClock m_clock;

private:
    QString m_path;
    std::optional<QString> m_failure;
    std::vector<EncodedUnit> m_audioUnits;
};
