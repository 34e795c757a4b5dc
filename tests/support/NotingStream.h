/*
 * Serves reads from a byte array in memory and records where each one starts, even one that gives
 * nothing, so that a test can check afterwards what a reader asked for.
 */
#pragma once

#include "filters/splitters/reader/AsyncReader.h"

#include <algorithm>
#include <vector>

/// A whole file in memory that notes where each read begins, and counts the bytes that it gives.
class NotingStream final : public CAsyncStream {
public:
    explicit NotingStream(Bytes contents) : m_contents(std::move(contents)) {}

    HRESULT SetPosition(int64_t position) override
    {
        m_position = position;
        return S_OK;
    }

    Result<ReadOutcome> Read(MutableByteSpan buffer, bool) override
    {
        readsFrom.push_back(m_position);
        // A position past the end is cut to the size, which leaves an empty rest: with 10 bytes, a
        // read at 12 succeeds with a count of 0.
        const ByteSpan rest = ByteSpan(m_contents).subspan(size_t(std::min(m_position, std::ssize(m_contents))));
        const size_t count = std::min(buffer.size(), rest.size());
        std::copy_n(rest.begin(), count, buffer.begin());
        m_position += int64_t(count);
        bytesGiven += count;
        return ReadOutcome{count};
    }

    StreamLength GetSize() override { return {std::ssize(m_contents), std::ssize(m_contents)}; }

    std::vector<int64_t> readsFrom;
    size_t bytesGiven = 0;

private:
    Bytes m_contents;
    int64_t m_position = 0;
};
