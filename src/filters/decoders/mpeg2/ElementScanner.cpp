#include "filters/decoders/mpeg2/ElementScanner.h"

#include "platform/base/ByteReader.h"

#include <utility>

namespace mpeg2 {
namespace {

constexpr std::string_view kPrefix{"\0\0\1", 3};
constexpr size_t kStartCodeSize = kPrefix.size() + 1;

bool IsStartCode(uint32_t bytes)
{
    return bytes >> 8 == 1;
}

} // namespace

void ElementScanner::StartElement(bool gather)
{
    m_gathering = gather;
    m_element.clear();
}

std::optional<uint8_t> ElementScanner::FindNextCode()
{
    const ByteSpan scanned = m_input.first(ScanInput());
    m_input = m_input.subspan(scanned.size());
    m_gathering = m_gathering && m_element.size() + scanned.size() <= kLargestElement + kStartCodeSize;
    if (m_gathering)
        Append(m_element, scanned);

    if (!IsStartCode(m_lastBytes))
        return std::nullopt;
    return uint8_t(std::exchange(m_lastBytes, ~0u));
}

/// Gives the number of bytes up to the end of the next start code or of the input, and notes the last four of them.
size_t ElementScanner::ScanInput()
{
    // The first bytes may complete a code that began in an earlier piece.
    size_t count = 0;
    while (count < std::min(m_input.size(), kPrefix.size())) {
        m_lastBytes = m_lastBytes << 8 | m_input[count++];
        if (IsStartCode(m_lastBytes))
            return count;
    }
    if (count == m_input.size())
        return count;

    const size_t prefix = AsText(m_input.first(m_input.size() - 1)).find(kPrefix);
    count = prefix == std::string_view::npos ? m_input.size() : prefix + kStartCodeSize;
    m_lastBytes = ByteReader(m_input.subspan(count - kStartCodeSize)).U32BE();
    return count;
}

std::optional<ByteSpan> ElementScanner::TakeElement(size_t padding)
{
    if (!std::exchange(m_gathering, false))
        return std::nullopt;
    m_element.resize(m_element.size() - kStartCodeSize);
    m_element.resize(m_element.size() + padding);
    return m_element;
}

} // namespace mpeg2
