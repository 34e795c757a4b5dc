/*
 * Receives UDP datagrams on a thread of its own and offers them as one growing byte stream. The
 * receiver gathers datagrams and appends them as blocks, each with its offset in the stream;
 * SetPosition and Read work on those blocks by offset. Both sides share the blocks, the position
 * and the total under `Lock()`. Memory stays bounded in two ways: blocks well behind the reader
 * are freed, and arrivals are dropped while too much is held.
 */
#include "filters/splitters/udp/UDPReader.h"

#include "platform/base/Thread.h"
#include "util/GuidText.h"
#include "util/Text.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

/// A reader this far in may lose what lies behind it.
constexpr int64_t kFreeAfter = 1 << 20;
/// What lies this far behind the reader is freed. A splitter that joins a live stream starts a little behind its end.
constexpr int64_t kKeptBehind = 128 * 1024;
// Dropping starts at 1 MiB held once the reader is past its first 1 MiB, or at 2 MiB wherever it
// is, and ends when no more than 1 MiB is held.
constexpr int64_t kDropWhileReading = 1 << 20;
constexpr int64_t kDropAlways = 2 << 20;
constexpr int64_t kResumeAt = 1 << 20;

// A UDP length field has 16 bits, so no datagram is cut short by a buffer of this size.
constexpr size_t kLargestDatagram = 65536;
/// The receiver takes the stream's lock once for this much, unless nothing has been accepted yet or the sender pauses.
constexpr size_t kBlockSize = 65536;
// Also bounds how long a stop goes unnoticed, since the stop token does not interrupt the poll.
constexpr auto kReceiveWait = std::chrono::milliseconds(50);

constexpr int64_t kLoadBytes = 1'000'000;
constexpr auto kLoadWait = std::chrono::milliseconds(3000);
constexpr auto kLoadLook = std::chrono::milliseconds(100);

class PosixDatagramSocket final : public DatagramSocket {
public:
    ~PosixDatagramSocket() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool Bind(uint16_t port) override
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            return false;
        const int yes = 1;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        // The reuse option has to be set before the bind to have an effect on it. After a failure
        // the descriptor stays in m_fd for the destructor to close.
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        return ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) == 0 &&
               ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }

    bool JoinGroup(uint32_t group) override
    {
        ip_mreq request{};
        // The group is in network order already and must not be converted again.
        request.imr_multiaddr.s_addr = group;
        request.imr_interface.s_addr = htonl(INADDR_ANY);
        return ::setsockopt(m_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) == 0;
    }

    ptrdiff_t Receive(MutableByteSpan buffer, std::chrono::milliseconds timeout) override
    {
        pollfd ready{m_fd, POLLIN, 0};
        const int events = ::poll(&ready, 1, int(timeout.count()));
        // A timeout gives 0 and an error -1, which is just what the caller expects.
        if (events <= 0)
            return events;
        return ::recv(m_fd, buffer.data(), buffer.size(), 0);
    }

private:
    int m_fd = -1;
};

} // namespace

std::unique_ptr<DatagramSocket> MakeDatagramSocket()
{
    return std::make_unique<PosixDatagramSocket>();
}

std::optional<UdpAddress> UdpAddress::Parse(const QString& address)
{
    const QStringList pieces = SplitStringW(address, u':');
    if (pieces.size() != 3)
        return std::nullopt;
    UdpAddress parsed;
    parsed.host = pieces[1];
    while (parsed.host.startsWith(u'/'))
        parsed.host.remove(0, 1);
    const QStringList rest = SplitStringW(pieces[2], u'/', 2);
    bool valid = false;
    const uint port = rest[0].toUInt(&valid);
    if (!valid || port > 65535)
        return std::nullopt;
    parsed.port = uint16_t(port);
    // A subtype that cannot be parsed becomes GUID_NULL and does not spoil the address.
    if (rest.size() == 2)
        parsed.subtype = TryParseGuid(rest[1]).value_or(GUID_NULL);
    return parsed;
}

std::optional<uint32_t> UdpAddress::MulticastGroup() const
{
    in_addr address{};
    // inet_pton takes numeric addresses only, so a host name yields no group. IN_MULTICAST wants
    // host order, while the result stays in network order.
    if (::inet_pton(AF_INET, host.toLatin1().constData(), &address) != 1 || !IN_MULTICAST(ntohl(address.s_addr)))
        return std::nullopt;
    return address.s_addr;
}

bool CUDPStream::Load(const QString& address)
{
    Clear();
    const std::optional<UdpAddress> parsed = UdpAddress::Parse(address);
    if (!parsed)
        return false;
    m_subtype = parsed->subtype;
    std::unique_ptr<DatagramSocket> socket = m_sockets();
    if (!socket || !socket->Bind(parsed->port))
        return false;
    if (const std::optional<uint32_t> group = parsed->MulticastGroup())
        socket->JoinGroup(*group); // A host that cannot join may still be sent the stream directly.
    m_socket = std::move(socket);
    // The thread uses the socket through the member, so the member is set first.
    m_receiver = std::jthread([this](std::stop_token stop) { Receive(stop, *m_socket); });

    const auto until = std::chrono::steady_clock::now() + kLoadWait;
    // The wait gives a splitter data to examine. Running out of time is no failure, even with
    // nothing received.
    while (GetSize().available < kLoadBytes && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(kLoadLook);
    return true;
}

void CUDPStream::Clear()
{
    // Joined before the lock is taken, because the receiver takes the same lock in GetSize and
    // Append and could never finish otherwise. The socket goes only after the thread that uses it.
    if (m_receiver.joinable()) {
        m_receiver.request_stop();
        m_receiver.join();
    }
    m_socket.reset();
    std::lock_guard lock(Lock());
    m_blocks.clear();
    m_position = 0;
    m_total = 0;
    m_dropping = false;
}

void CUDPStream::Receive(std::stop_token stop, DatagramSocket& socket)
{
    SetThreadName("udp receiver");
    // At the top of the loop the length is below kBlockSize, so a largest datagram still fits
    // behind it.
    Bytes gathered(kBlockSize + kLargestDatagram);
    size_t length = 0;
    while (!stop.stop_requested()) {
        const ptrdiff_t count =
            socket.Receive(MutableByteSpan(gathered).subspan(length, kLargestDatagram), kReceiveWait);
        // Keeps a lasting socket error from turning the loop into a busy one.
        if (count < 0)
            std::this_thread::sleep_for(kReceiveWait);
        length += size_t(std::max<ptrdiff_t>(count, 0));
        const bool first = GetSize().available == 0;
        // Datagrams of 1316 bytes are appended fifty at a time, at 65,800 bytes. The very first
        // bytes and those before a pause go at once, so a reader does not wait for a block to
        // fill.
        if (length > 0 && (length >= kBlockSize || first || count <= 0)) {
            Append(ByteSpan(gathered).first(length));
            length = 0;
        }
    }
}

void CUDPStream::Append(ByteSpan bytes)
{
    std::lock_guard lock(Lock());
    // A reader that waits for more to arrive would otherwise hold what it has passed until arrivals stop for good.
    FreePassed();
    if (m_blocks.size() > 1) {
        const int64_t held = m_blocks.back().End() - m_blocks.front().start;
        if (!m_dropping)
            m_dropping = (m_position >= kDropWhileReading && held >= kDropWhileReading) || held >= kDropAlways;
        else if (held <= kResumeAt)
            m_dropping = false;
    }
    // Dropped bytes do not count in the total, so blocks stay contiguous and the reader sees no
    // gap in the offsets.
    if (m_dropping || bytes.empty())
        return;
    m_blocks.push_back({Bytes(bytes.begin(), bytes.end()), m_total});
    m_total += int64_t(bytes.size());
}

// The end of the last block is a valid position, where a reader waits for more. Positions in freed
// blocks are refused, and an empty stream takes only 0.
HRESULT CUDPStream::SetPosition(int64_t position)
{
    // The caller holds `Lock()`.
    if (m_blocks.empty() ? position != 0 : position < m_blocks.front().start || position > m_blocks.back().End())
        return E_FAIL;
    m_position = position;
    return S_OK;
}

/// Gives what has arrived at the position, which may be less than asked: a read never waits for the network.
Result<CAsyncStream::ReadOutcome> CUDPStream::Read(MutableByteSpan buffer, bool)
{
    size_t copied = 0;
    for (const Block& block : m_blocks) {
        if (copied == buffer.size())
            break;
        // Blocks adjoin, so finishing one puts the position at the start of the next. With blocks
        // 0 to 100 and 100 to 250, reading 50 bytes at 90 takes 10 and then 40, and ends at 140.
        if (m_position >= block.start && m_position < block.End()) {
            const auto offset = size_t(m_position - block.start);
            const size_t count = std::min(buffer.size() - copied, block.bytes.size() - offset);
            std::copy_n(block.bytes.begin() + ptrdiff_t(offset), count, buffer.begin() + ptrdiff_t(copied));
            copied += count;
            m_position += int64_t(count);
        }
    }
    // Freed after the loop, since removing blocks inside it would invalidate the iteration.
    FreePassed();
    return ReadOutcome{copied};
}

void CUDPStream::FreePassed()
{
    // Nothing is freed until the reader passes 1 MiB, so it can still return to the start before
    // that. At 1,200,000, blocks ending at 1,068,928 or earlier go.
    while (m_position >= kFreeAfter && !m_blocks.empty() && m_blocks.front().End() + kKeptBehind <= m_position)
        m_blocks.pop_front();
}

StreamLength CUDPStream::GetSize()
{
    std::lock_guard lock(Lock());
    // The total includes freed blocks, so it is an end offset and not the amount held.
    return {0, m_total};
}

void* CUDPReader::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IFileSourceFilter>(this, iid))
        return found;
    return CAsyncReader::NonDelegatingQueryInterface(iid);
}

HRESULT CUDPReader::Load(const QString& fileName, const CMediaType*)
{
    if (!m_stream.Load(fileName))
        return E_FAIL;
    // Set only after a successful load; the subtype offered next is known only then too.
    m_address = fileName;
    m_output.SetOfferedType(CMediaType{MEDIATYPE_Stream, m_stream.Subtype()});
    return S_OK;
}
