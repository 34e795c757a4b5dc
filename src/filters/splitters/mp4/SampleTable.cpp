/*
 * Finds the place and time of a sample from the run-length tables of an "stbl" box. The
 * constructor reads sizes, chunk offsets, times and chunk runs, and takes the smallest count that
 * they cover as m_count. The order matters: chunk runs are checked against the chunk offsets, and
 * sync samples against m_count. The lookups then rely on m_count to keep an index inside every
 * table.
 */
#include "filters/splitters/mp4/SampleTable.h"

#include "filters/splitters/mp4/Box.h"
#include "platform/base/BitReader.h"
#include "platform/base/Time.h"

namespace mp4 {
namespace {

/// Keeps every product of a count and a 32-bit size or duration within 63 bits.
constexpr uint32_t kMostSamples = INT32_MAX;

// Stops at the limit instead of wrapping, so that the first samples of the runs never fall, as the
// binary searches need.
uint32_t AddSamples(uint32_t count, uint64_t more)
{
    return uint32_t(std::min<uint64_t>(count + more, kMostSamples));
}

/// The entries of a table box, as far as they are whole.
ByteReader EntriesOf(ByteSpan box, size_t entrySize)
{
    ByteReader in(box);
    in.Skip(kVersionAndFlagsSize);
    // With 30 bytes left and entries of 8, at most 3 are given, so callers can read until AtEnd
    // without checking for overruns.
    const size_t stated = in.U32BE();
    return ByteReader(in.Take(std::min(stated, in.Remaining() / entrySize) * entrySize));
}

/// The first run must start at sample 0.
template <class Run>
const Run& RunOf(const std::vector<Run>& runs, uint32_t index)
{
    // With runs that start at 0, 10 and 25, index 10 finds the second. Of runs with the same start
    // the last wins, which passes over those without samples.
    return *std::prev(std::ranges::upper_bound(runs, index, {}, &Run::firstSample));
}

} // namespace

SampleTable::SampleTable(ByteSpan boxes, int64_t fileLength, std::optional<SoundBlock> block)
{
    // Also a divisor, so a block must have at least one frame. With 64 frames to a block, 6400
    // listed samples become 100.
    const uint32_t merged = block ? block->frames : 1;
    const uint32_t sized = ReadSizes(boxes) / merged;
    if (block)
        m_fixedSize = block->bytes;
    ReadChunkOffsets(boxes);
    m_count = std::min({sized, ReadTimes(FindBox(boxes, "stts"), merged), ReadChunkRuns(FindBox(boxes, "stsc"), merged),
                        kMostSamples});
    // A fixed size has no list of sizes to back the stated count, so the file's length bounds it.
    if (HasFixedSize())
        m_count = uint32_t(std::min<int64_t>(m_count, fileLength / m_fixedSize));
    ReadShifts(FindBox(boxes, "ctts"));
    ReadSyncSamples(FindBox(boxes, "stss"));
}

uint32_t SampleTable::ReadSizes(ByteSpan boxes)
{
    const ByteSpan compact = FindBox(boxes, "stz2");
    ByteReader in(compact.empty() ? FindBox(boxes, "stsz") : compact);
    in.Skip(kVersionAndFlagsSize);
    const uint32_t sizeOrWidth = in.U32BE();
    const uint32_t stated = in.U32BE();
    m_fixedSize = compact.empty() ? sizeOrWidth : 0;
    if (HasFixedSize())
        return stated;

    const uint8_t width = compact.empty() ? 32 : uint8_t(sizeOrWidth);
    // A width of 0 would divide by zero below.
    if (width < 4 || width > 32)
        return 0;
    BitReader sizes(in.Rest());
    const auto count = uint32_t(std::min<uint64_t>(stated, sizes.BitsLeft() / width));
    // Sizes 5, 7 and 3 give 0, 5, 12, 15. The extra total lets the last sample's size be a
    // difference too.
    m_bytesBefore.resize(size_t(count) + 1);
    for (size_t i = 0; i < count; ++i)
        m_bytesBefore[i + 1] = m_bytesBefore[i] + sizes.Bits(width);
    return count;
}

uint32_t SampleTable::ReadTimes(ByteSpan box, uint32_t merged)
{
    uint32_t covered = 0;
    for (ByteReader in = EntriesOf(box, 8); !in.AtEnd();) {
        // With 64 merged, a run of 1000 gives 15 samples, and the 40 left over are dropped.
        const uint32_t count = in.U32BE() / merged;
        const uint32_t duration = in.U32BE() * merged;
        if (count > 0)
            m_timeRuns.push_back({covered, duration, DecodingTime(covered)});
        covered = AddSamples(covered, count);
    }
    return covered;
}

void SampleTable::ReadChunkOffsets(ByteSpan boxes)
{
    const ByteSpan wide = FindBox(boxes, "co64");
    const size_t width = wide.empty() ? sizeof(uint32_t) : sizeof(uint64_t);
    ByteReader in = EntriesOf(wide.empty() ? FindBox(boxes, "stco") : wide, width);
    m_chunkOffsets.resize(in.Remaining() / width);
    for (uint64_t& offset : m_chunkOffsets)
        offset = in.UIntBE(width);
}

uint32_t SampleTable::ReadChunkRuns(ByteSpan box, uint32_t merged)
{
    // A run lasts until the next one's first chunk, and the last until the chunks end. With 6
    // chunks, 10 samples each from chunk 0 and 5 each from chunk 3, the runs start at samples 0
    // and 30 and cover 45.
    const auto samplesBefore = [this](uint64_t chunk) {
        const ChunkRun last = m_chunkRuns.empty() ? ChunkRun() : m_chunkRuns.back();
        return AddSamples(last.firstSample, (chunk - last.firstChunk) * last.samplesPerChunk);
    };
    for (ByteReader in = EntriesOf(box, 12); !in.AtEnd();) {
        // The file counts from 1. A 0 wraps to the largest number and fails the range check below.
        const uint32_t chunk = in.U32BE() - 1;
        const uint32_t samples = in.U32BE() / merged;
        const uint32_t description = in.U32BE() - 1;
        if (chunk >= m_chunkOffsets.size() || (!m_chunkRuns.empty() && chunk < m_chunkRuns.back().firstChunk))
            break;
        m_chunkRuns.push_back({samplesBefore(chunk), chunk, samples, description});
    }
    return samplesBefore(m_chunkOffsets.size());
}

void SampleTable::ReadShifts(ByteSpan box)
{
    uint32_t covered = 0;
    for (ByteReader in = EntriesOf(box, 8); !in.AtEnd();) {
        const uint32_t count = in.U32BE();
        // Writers put negative shifts into either version of the box.
        m_shiftRuns.push_back({covered, int32_t(in.U32BE())});
        covered = AddSamples(covered, count);
    }
    // Samples past the table, or all of them without a "ctts", get no shift, and RunOf never meets
    // an empty list.
    m_shiftRuns.push_back({covered, 0});
}

void SampleTable::ReadSyncSamples(ByteSpan box)
{
    for (ByteReader in = EntriesOf(box, 4); !in.AtEnd();) {
        if (const uint32_t index = in.U32BE() - 1; index < m_count)
            m_syncSamples.push_back(index);
    }
    // At searches this list by halves, and the file's order is not relied on.
    std::ranges::sort(m_syncSamples);
}

int64_t SampleTable::DecodingTime(uint32_t index) const
{
    if (m_timeRuns.empty())
        return 0;
    const TimeRun& run = RunOf(m_timeRuns, index);
    return run.start + int64_t(index - run.firstSample) * run.duration;
}

uint64_t SampleTable::BytesBefore(uint32_t index) const
{
    return HasFixedSize() ? uint64_t(index) * m_fixedSize : m_bytesBefore[index];
}

std::optional<Sample> SampleTable::At(uint32_t index) const
{
    if (index >= m_count)
        return std::nullopt;
    // The run found has samples, or m_count would have ended before the index, so the divisions
    // below never meet a zero.
    const ChunkRun& run = RunOf(m_chunkRuns, index);
    const uint32_t chunk = run.firstChunk + (index - run.firstSample) / run.samplesPerChunk;
    // In a run from sample 30 and chunk 3 with 5 to a chunk, index 37 lies in chunk 4, which
    // starts at sample 35.
    const uint32_t firstOfChunk = index - (index - run.firstSample) % run.samplesPerChunk;
    return Sample{
        .offset = int64_t(m_chunkOffsets[chunk] + BytesBefore(index) - BytesBefore(firstOfChunk)),
        .size = uint32_t(BytesBefore(index + 1) - BytesBefore(index)),
        .description = run.description,
        .compositionTime = AddTimes(DecodingTime(index), RunOf(m_shiftRuns, index).shift),
        .duration = RunOf(m_timeRuns, index).duration,
        .isSync = m_syncSamples.empty() || std::ranges::binary_search(m_syncSamples, index),
    };
}

uint32_t SampleTable::IndexAt(int64_t decodingTime) const
{
    if (decodingTime <= 0)
        return 0;
    if (decodingTime >= Duration())
        return m_count;
    // The last run that starts by then has a duration, or the next would start with it.
    const TimeRun& run = *std::prev(std::ranges::upper_bound(m_timeRuns, decodingTime, {}, &TimeRun::start));
    // In a run from sample 10 and time 1000 with duration 50, time 1120 gives 10 + 120 / 50 = 12.
    return run.firstSample + uint32_t((decodingTime - run.start) / run.duration);
}

int64_t SampleTable::Duration() const
{
    return DecodingTime(m_count);
}

} // namespace mp4
