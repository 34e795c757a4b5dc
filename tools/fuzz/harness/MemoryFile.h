// A file whose bytes are the fuzzer's input, for parsers that read through `ReadableFile`.
#pragma once

#include "platform/base/File.h"

#include <algorithm>
#include <cstring>

class MemoryFile final : public ReadableFile {
public:
    explicit MemoryFile(ByteSpan bytes) : m_bytes(bytes) {}

    int64_t Size() const override { return int64_t(m_bytes.size()); }

    Result<size_t> ReadAt(int64_t position, MutableByteSpan buffer) const override
    {
        if (position < 0 || size_t(position) >= m_bytes.size() || buffer.empty())
            return size_t(0);
        const size_t count = std::min(buffer.size(), m_bytes.size() - size_t(position));
        std::memcpy(buffer.data(), m_bytes.data() + position, count);
        return count;
    }

private:
    ByteSpan m_bytes;
};
