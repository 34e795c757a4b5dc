#pragma once

#include "platform/base/Bytes.h"

#include <optional>

namespace mp4 {

/// Times are in the units of the track's time scale.
struct Sample {
    int64_t offset = 0;
    uint32_t size = 0;
    uint32_t description = 0; ///< Counts from 0; unchecked.
    int64_t compositionTime = 0;
    uint32_t duration = 0;
    bool isSync = true;
};

/// Sound that is coded in blocks of one size.
struct SoundBlock {
    uint32_t frames = 0;
    uint32_t bytes = 0;
};

/// Where a track's samples lie and when they play. The tables stay in their run-length form, and each question is a
/// binary search.
class SampleTable {
public:
    SampleTable() = default;
    /// From the body of an "stbl" box. A sample counts only when every table that it needs covers it, and there are
    /// never more samples of one fixed size than `fileLength` has room for.
    ///
    /// Old QuickTime files list each frame of sound as a sample of "1 byte", whatever it takes. For those, `block` says
    /// how the sound is really stored, and each block becomes a sample.
    SampleTable(ByteSpan boxes, int64_t fileLength, std::optional<SoundBlock> block = {});

    uint32_t Count() const { return m_count; }
    bool HasFixedSize() const { return m_fixedSize != 0; }
    /// Empty past the last.
    std::optional<Sample> At(uint32_t index) const;
    /// The sample that is being decoded at the time; `Count` when the track has ended.
    uint32_t IndexAt(int64_t decodingTime) const;
    int64_t Duration() const;

    /// Indexes in rising order. Empty when every sample is a sync sample.
    const std::vector<uint32_t>& SyncSamples() const { return m_syncSamples; }

private:
    struct TimeRun {
        uint32_t firstSample = 0;
        uint32_t duration = 0;
        int64_t start = 0;
    };

    struct ShiftRun {
        uint32_t firstSample = 0;
        int32_t shift = 0; ///< From decoding time to composition time.
    };

    struct ChunkRun {
        uint32_t firstSample = 0;
        uint32_t firstChunk = 0;
        uint32_t samplesPerChunk = 0;
        uint32_t description = 0;
    };

    // Each gives the number of samples that its table covers. `merged` listed samples make one.
    uint32_t ReadSizes(ByteSpan boxes);
    uint32_t ReadTimes(ByteSpan box, uint32_t merged);
    uint32_t ReadChunkRuns(ByteSpan box, uint32_t merged);

    void ReadChunkOffsets(ByteSpan boxes);
    void ReadShifts(ByteSpan box);
    void ReadSyncSamples(ByteSpan box);

    int64_t DecodingTime(uint32_t index) const;
    uint64_t BytesBefore(uint32_t index) const;

    uint32_t m_count = 0;
    uint32_t m_fixedSize = 0;
    std::vector<uint64_t> m_bytesBefore; ///< Running totals, one more than there are samples; none with a fixed size.
    std::vector<uint64_t> m_chunkOffsets;
    std::vector<ChunkRun> m_chunkRuns;
    std::vector<TimeRun> m_timeRuns;
    std::vector<ShiftRun> m_shiftRuns;
    std::vector<uint32_t> m_syncSamples;
};

} // namespace mp4
