#pragma once

#include "filters/splitters/mpa/EncoderNotes.h"
#include "filters/splitters/mpa/Id3Tags.h"
#include "filters/splitters/mpeg/AudioHeaders.h"

#include <map>
#include <variant>

/// A file of bare MPEG audio or ADTS frames.
class CMpaSplitterFile : public CBaseSplitterFile {
public:
    struct Frame {
        /// What decoders take: an MPEG frame with its header, an AAC frame without. Valid until the next read.
        ByteSpan data;
        REFERENCE_TIME duration = 0;
    };

    using CBaseSplitterFile::CBaseSplitterFile;

    HRESULT Init();
    CMediaType MediaType() const;
    const Id3Tags& Tags() const { return m_tags; }
    /// An estimate from the frames seen so far.
    REFERENCE_TIME Duration() const { return m_duration; }
    /// How long the decoded sound runs before the first sample of the sound itself, as the encoder's notes say.
    REFERENCE_TIME LeadingTime() const;
    /// Where the sound itself ends, on the time line that starts at its first sample, as the encoder's notes say:
    /// the frames beyond it are the encoder's padding. Empty when the notes do not say.
    std::optional<REFERENCE_TIME> SoundEnd() const;

    /// Goes to a frame far enough before the one that holds `time` (on the sound's time line) for the decoder to
    /// have its state back by then, and gives that frame's time on the time line of the decoded frames.
    REFERENCE_TIME SeekToTime(REFERENCE_TIME time);
    /// Moves past the next frame, or past a stretch without one. The position stays only at the end of the sound.
    std::optional<Frame> ReadFrame();

private:
    struct FrameInfo {
        size_t size = 0;
        size_t skippedHeaderSize = 0;
        int bytesPerSecond = 0;
        REFERENCE_TIME duration = 0;
    };

    HRESULT ReadTags();
    void SkipPadding();
    bool FindFirstFrame();
    /// A first frame of notes is silence: the sound begins after it.
    void SkipEncoderNotes();
    /// Takes the header as the stream's when a second frame follows its frame.
    template <class Header>
    bool Adopt(const std::optional<Header>& header, int64_t position);
    void EstimateDuration();

    /// The next bytes, as far as they are sound.
    ByteSpan PeekSound(size_t count);
    /// Empty unless the bytes begin with a header like the first frame's.
    std::optional<FrameInfo> MatchFrame(ByteSpan bytes) const;
    std::optional<FrameInfo> FindNextFrame();
    void UpdateDuration(const FrameInfo& frame);
    /// Of a file of one bit rate, the frames' bytes on average: they differ only by their padding.
    std::optional<double> ConstantFrameBytes() const;
    /// How far back a frame's data may begin.
    int64_t ReservoirBytes() const;
    /// Gives the time of the frame that the position lies in or before, or empty when the frames there are not where
    /// one bit rate would put them.
    std::optional<REFERENCE_TIME> SeekToFrameAtRate(int64_t frame, double frameBytes);
    REFERENCE_TIME SeekByCounting(REFERENCE_TIME target);

    Id3Tags m_tags;
    std::variant<mpeg::MpegAudioHeader, mpeg::AdtsHeader> m_first;
    std::optional<mpeg::EncoderNotes> m_notes;
    int64_t m_start = 0;
    int64_t m_end = 0;

    REFERENCE_TIME m_duration = 0;
    int64_t m_rateSum = 0;
    int64_t m_countedFrames = 0;
    bool m_rateVaries = false;
    std::map<int64_t, int64_t> m_countedRanges; ///< The end of each run of counted frames, by its start.
    /// Where frames begin, by their time, every so many frames of those that seeks have gone past.
    std::map<REFERENCE_TIME, int64_t> m_frameTimes;
};
