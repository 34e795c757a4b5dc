#include "filters/splitters/base/BaseSplitterFile.h"

#include "filters/splitters/base/StartCode.h"
#include "platform/base/Sync.h"

#include <algorithm>

namespace {

// A jump reads little, since the next one may follow at once; reading on doubles the amount each time.
constexpr size_t kLeastReadAhead = 2048;
/// A read this far past a window's end still reads on in it: a stream whose packets lie between another's.
constexpr size_t kReadOnGap = 32 * 1024;
constexpr size_t kMostReadAhead = 128 * 1024;
/// A window that reads on keeps what it holds before the position until it is this large, and then this much of it:
/// streams that are read in turn a little apart in the file then share one window, where the one behind would read
/// again what the one ahead had read and dropped.
constexpr size_t kLargestWindow = 1 << 20;
constexpr size_t kKeptBehind = 256 * 1024;
/// No packet or header is larger, whatever a damaged file says.
constexpr uint64_t kLargestRead = 512 << 20;
constexpr auto kGrowthPause = std::chrono::milliseconds(5);

} // namespace

HRESULT CBaseSplitterFile::Attach(SourceNeed need)
{
    const Result<StreamLength> length = m_reader->Length();
    if (!length || length->total < 0)
        return E_FAIL;
    m_streaming = length->total == 0 && length->available > 0;
    m_randomAccess = length->total > 0 && length->total == length->available;
    m_length = m_streaming ? length->available : length->total;
    if ((need == SourceNeed::WholeFile && !m_randomAccess) || (need != SourceNeed::MayGrow && m_streaming))
        return E_FAIL;
    return S_OK;
}

int64_t CBaseSplitterFile::GetLength(bool update)
{
    if (m_streaming || update) {
        if (const Result<StreamLength> length = m_reader->Length())
            m_length = m_streaming ? length->available : length->total;
    }
    return m_length;
}

void CBaseSplitterFile::CheckCompletion()
{
    if (m_randomAccess)
        return;
    const Result<StreamLength> length = m_reader->Length();
    if (!length || length->total <= 0 || length->total != length->available)
        return;
    m_randomAccess = true;
    m_streaming = false;
    m_length = length->total;

    const auto place = std::tuple(m_position, m_bitOffset, m_overrun);
    OnFullyAvailable();
    std::tie(m_position, m_bitOffset, m_overrun) = place;
}

void CBaseSplitterFile::Seek(int64_t position)
{
    m_position = std::clamp<int64_t>(position, 0, position > m_length ? GetLength() : m_length);
    m_bitOffset = 0;
    m_overrun = false;
}

ByteSpan CBaseSplitterFile::Buffered() const
{
    const CacheWindow& window = m_windows[m_active];
    const auto offset = uint64_t(m_position - window.start);
    return offset < window.length ? ByteSpan(&window.bytes[offset], window.length - offset) : ByteSpan();
}

bool CBaseSplitterFile::ChooseWindow()
{
    const auto holds = [this](const CacheWindow& window) {
        return uint64_t(m_position - window.start) < window.length;
    };
    const auto readsOn = [this](const CacheWindow& window) {
        return uint64_t(m_position - window.start) <= window.length + kReadOnGap;
    };
    auto chosen = std::ranges::find_if(m_windows, holds);
    if (chosen == m_windows.end())
        chosen = readsOn(m_windows[m_active]) ? m_windows.begin() + ptrdiff_t(m_active)
                                              : std::ranges::find_if(m_windows, readsOn);
    const bool reading = chosen != m_windows.end();
    if (!reading)
        chosen = std::ranges::min_element(m_windows, {}, &CacheWindow::lastUse);
    m_active = size_t(chosen - m_windows.begin());
    chosen->lastUse = ++m_uses;
    return reading;
}

/// How much before the position a window that reads on keeps, or reads with what lies ahead: what it holds there
/// until it is as large as it may grow, and then some of it, for a stream a little behind.
uint64_t CBaseSplitterFile::Kept(const CacheWindow& window, bool readsOn, size_t ahead) const
{
    const auto behind = uint64_t(m_position - window.start);
    if (!readsOn || behind > window.length + kReadOnGap)
        return 0;
    const uint64_t unheld = behind > window.length ? behind - window.length : 0;
    return behind + ahead <= kLargestWindow ? behind : std::max(std::min<uint64_t>(behind, kKeptBehind), unheld);
}

/// Makes a window hold `wanted` bytes at the position, or all that is left: one that holds them already, or else one
/// that starts there afresh.
HRESULT CBaseSplitterFile::Fill(size_t wanted)
{
    CheckCompletion();
    const bool readsOn = ChooseWindow();
    if (Buffered().size() >= wanted)
        return S_OK;
    CacheWindow& window = m_windows[m_active];
    window.readAhead = readsOn ? std::clamp(window.readAhead * 2, kLeastReadAhead, kMostReadAhead) : kLeastReadAhead;
    // A download makes a read wait for its last byte, so what nobody has asked for yet must be there already.
    if (!m_randomAccess) {
        const int64_t present = m_reader->Length().ValueOr({}).available - m_position;
        window.readAhead = present > 0 ? std::min(window.readAhead, size_t(present)) : kLeastReadAhead;
    }
    const size_t ahead = std::max(wanted, window.readAhead);
    const uint64_t kept = Kept(window, readsOn, ahead);
    // The window keeps its bytes from there on; those between its end and the position are read with the rest.
    const uint64_t dropped = std::min<uint64_t>(uint64_t(m_position - window.start) - kept, window.length);
    if (dropped > 0 && dropped < window.length)
        std::memmove(window.bytes.data(), window.bytes.data() + dropped, window.length - dropped);
    window.start = m_position - int64_t(kept);
    window.length -= dropped;

    const auto left = uint64_t(std::max<int64_t>(GetLength() - m_position, 0));
    const size_t total = size_t(kept) + std::min({uint64_t(ahead), left, kLargestRead});
    if (total <= window.length)
        return S_OK;
    if (window.bytes.size() < total)
        window.bytes.resize(total);
    const MutableByteSpan fresh(&window.bytes[window.length], total - window.length);
    const HRESULT result = m_reader->SyncRead(window.start + int64_t(window.length), fresh);
    if (result == S_OK)
        window.length = total;
    return result;
}

ByteSpan CBaseSplitterFile::Peek(size_t count)
{
    AlignToByte();
    if (Buffered().size() < count)
        Fill(count);
    const ByteSpan bytes = Buffered();
    return bytes.first(std::min(count, bytes.size()));
}

HRESULT CBaseSplitterFile::ByteRead(MutableByteSpan buffer)
{
    const auto takeBuffered = [&] {
        const ByteSpan bytes = Buffered().first(std::min(Buffered().size(), buffer.size()));
        std::copy(bytes.begin(), bytes.end(), buffer.begin());
        m_position += int64_t(bytes.size());
        buffer = buffer.subspan(bytes.size());
    };
    AlignToByte();
    takeBuffered();
    if (buffer.empty())
        return S_OK;

    HRESULT result = S_OK;
    if (buffer.size() > kMostReadAhead / 4 && int64_t(buffer.size()) <= GetRemaining()) {
        // Read past the window, which then reads on after it.
        ChooseWindow();
        result = m_reader->SyncRead(m_position, buffer);
        m_position += result == S_OK ? int64_t(buffer.size()) : 0;
        CacheWindow& window = m_windows[m_active];
        window.start = m_position;
        window.length = 0;
    } else if (result = Fill(buffer.size()); result == S_OK) {
        takeBuffered();
        result = buffer.empty() ? S_OK : S_FALSE;
    }
    m_overrun |= result != S_OK;
    return result;
}

Result<Bytes> CBaseSplitterFile::ReadBytes(uint64_t count, Bytes buffer)
{
    AlignToByte();
    if (count > Buffered().size()) {
        if (count > std::min(uint64_t(GetRemaining()), kLargestRead)) {
            m_overrun = true;
            return Failure{E_FAIL};
        }
        // What a window can hold is read into one and copied once; more goes past the windows, into a cleared buffer.
        if (count > kMostReadAhead || Fill(count) != S_OK || Buffered().size() < count) {
            buffer.clear();
            buffer.resize(count);
            if (const HRESULT result = ByteRead(buffer); result != S_OK)
                return Failure{Failed(result) ? result : E_FAIL};
            return buffer;
        }
    }
    const ByteSpan bytes = Buffered().first(count);
    buffer.assign(bytes.begin(), bytes.end());
    m_position += int64_t(count);
    return buffer;
}

uint64_t CBaseSplitterFile::PeekBits(int count)
{
    const size_t byteCount = size_t(m_bitOffset + count + 7) / 8;
    if (Buffered().size() < byteCount)
        Fill(byteCount);
    const ByteSpan bytes = Buffered();
    if (bytes.size() < byteCount) {
        m_overrun = true;
        return 0;
    }
    __extension__ unsigned __int128 window = 0;
    for (const uint8_t byte : bytes.first(byteCount))
        window = window << 8 | byte;
    const auto value = uint64_t(window >> (int(byteCount) * 8 - m_bitOffset - count));
    return count < 64 ? value & ((uint64_t(1) << count) - 1) : value;
}

uint64_t CBaseSplitterFile::ReadBits(int count)
{
    const uint64_t value = PeekBits(count);
    const int bits = m_bitOffset + count;
    m_position = std::min(m_position + bits / 8, m_length);
    m_bitOffset = m_position < m_length ? bits % 8 : 0;
    return value;
}

uint64_t CBaseSplitterFile::ReadUnsignedGolomb()
{
    constexpr int kMostZeros = 32;
    int zeros = 0;
    while (zeros < kMostZeros && !ReadBits(1) && !m_overrun)
        ++zeros;
    m_overrun |= zeros == kMostZeros;
    return m_overrun ? 0 : (uint64_t(1) << zeros) - 1 + ReadBits(zeros);
}

int64_t CBaseSplitterFile::ReadSignedGolomb()
{
    const auto code = int64_t(ReadUnsignedGolomb());
    return code & 1 ? (code + 1) / 2 : -(code / 2);
}

std::optional<uint8_t> CBaseSplitterFile::NextStartCode(int64_t limit)
{
    AlignToByte();
    const int64_t end = AddTimes(m_position, std::max<int64_t>(limit, 0));
    for (;;) {
        if (Buffered().size() < kStartCodeSize)
            Fill(kStartCodeSize);
        const ByteSpan window = Buffered().first(std::min(Buffered().size(), size_t(end - m_position)));
        if (const std::optional<size_t> at = FindStartCode(window)) {
            m_position += int64_t(*at + kStartCodeSize);
            return window[*at + kStartCodeSize - 1];
        }
        if (window.size() < kStartCodeSize) {
            m_position += int64_t(window.size());
            return std::nullopt;
        }
        // The last bytes may be the beginning of a code.
        m_position += int64_t(window.size() - (kStartCodeSize - 1));
    }
}

HRESULT CBaseSplitterFile::WaitForData(int64_t count, CAMEvent* interrupt)
{
    if (m_streaming)
        CheckCompletion();
    if (!m_streaming)
        return GetRemaining() > 0 ? S_OK : E_FAIL;
    if (GetRemaining() >= count)
        return S_OK;
    // A reader has no way to announce that it has grown.
    CAMEvent never;
    (interrupt ? *interrupt : never).Wait(kGrowthPause);
    return S_FALSE;
}
