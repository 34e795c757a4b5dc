#pragma once

#include "capture/Amf0.h"
#include "capture/RecordingFile.h"
#include "capture/RecordingWriter.h"
#include "platform/base/Guid.h"
#include "platform/base/Result.h"
#include "platform/base/Time.h"

/// Writes the Flash video file of a recording: H.264 video and AAC sound, each tag written through to the system, and
/// at the close the metadata again with the final duration, size and data rates.
class CFlvFileWriter {
public:
    static constexpr int kAvcCodecId = 7;
    static constexpr int kAacCodecId = 10;

    /// A stream is present when its sizes or its rate and channels are not 0. Writes the header and the first metadata.
    CFlvFileWriter(const QString& path, int width, int height, int sampleRate, int channels, double frameRate,
                   QString creator = RecordingFormat().creator);
    CFlvFileWriter(const CFlvFileWriter&) = delete;
    ~CFlvFileWriter();

    /// Set once a write has failed, or a tag could not be written, or when the file could not be made.
    std::optional<QString> Failure() const { return m_file.Failure() ? m_file.Failure() : m_refusal; }

    /// The parameter sets as [16-bit length][SPS][16-bit length][PPS], or the AAC configuration, by `majorType`.
    /// S_FALSE for a stream that is not present; E_FAIL when the file cannot take it.
    HRESULT WriteSequenceHeader(const GUID& majorType, ByteSpan configuration);
    /// `time` counts from the start of the recording; a negative one is written as 0. `compositionOffset` is the
    /// presentation time minus `time`.
    HRESULT WriteTag(const GUID& majorType, ByteSpan payload, REFERENCE_TIME time, REFERENCE_TIME compositionOffset,
                     bool keyFrame);
    /// The start is accepted: the file takes the place of one that was at its path, which stays as it was until then.
    /// Only the owner decides that; a close without it leaves nothing of this file. False when it cannot.
    bool Commit();
    /// Writes the final size of the last tag and rewrites the metadata. False when the file is not complete.
    bool Close();

private:
    enum class TagType : uint8_t { Audio = 8, Video = 9, Script = 18 };

    bool HasVideo() const { return m_videoCodecId == kAvcCodecId; }
    bool HasAudio() const { return m_audioCodecId == kAacCodecId; }
    Bytes MetaData() const;
    bool WriteMetaData();
    bool WriteTagBytes(TagType type, int64_t milliseconds, ByteSpan head, ByteSpan payload);

    int m_videoCodecId = -1;
    int m_audioCodecId = -1;
    int m_width = 0;
    int m_height = 0;
    double m_frameRate = 0;
    int m_channels = 0;
    int m_sampleRate = 0;
    /// Stored once, so that the metadata written at the close takes the room of the first.
    Flash::AS_String m_creator;
    int64_t m_lastTagTime = 0;
    int64_t m_duration = 0;
    int64_t m_videoBytes = 0;
    int64_t m_audioBytes = 0;
    int64_t m_fileSize = 0;
    uint32_t m_previousTagSize = 0;
    size_t m_metaDataBytes = 0;
    bool m_closed = false;
    QString m_path;
    RecordingFile m_file;
    /// Why a tag that the file could have taken was not written.
    std::optional<QString> m_refusal;
};

/// The AVC decoder configuration record of parameter sets given as [16-bit length][SPS][16-bit length][PPS]. Empty
/// when they are not that.
Bytes AvcDecoderConfiguration(ByteSpan parameterSets);
