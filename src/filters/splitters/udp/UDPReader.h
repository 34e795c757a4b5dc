#pragma once

// A transport stream, or any byte stream, received as UDP datagrams at udp://host:port or udp://host:port/{subtype}.

#include "filters/splitters/reader/AsyncReader.h"

#include <deque>
#include <memory>
#include <thread>

/// The operating system's side of the receiver, replaceable so that tests can see a group join.
class DatagramSocket {
public:
    virtual ~DatagramSocket() = default;

    /// Any local address, with the address reusable. False when the socket cannot be made or bound.
    virtual bool Bind(uint16_t port) = 0;
    /// Joins an IPv4 group (in network order) on any interface. False when the system refuses.
    virtual bool JoinGroup(uint32_t group) = 0;
    /// Waits at most `timeout` for a datagram. 0 when none came, negative on an error.
    virtual ptrdiff_t Receive(MutableByteSpan buffer, std::chrono::milliseconds timeout) = 0;
};

std::unique_ptr<DatagramSocket> MakeDatagramSocket();

/// The parts of a udp:// address.
struct UdpAddress {
    QString host;
    uint16_t port = 0;
    GUID subtype = GUID_NULL;

    /// Empty for anything but exactly protocol, host and port (with an optional braced subtype after a '/').
    static std::optional<UdpAddress> Parse(const QString& address);
    /// The group to join, in network order, when the host is an IPv4 multicast address.
    std::optional<uint32_t> MulticastGroup() const;
};

/// Received bytes as a growing stream: its size is unknown, and what is available is what has been accepted. What lies
/// well behind the reader is freed, and arrivals are dropped while too much is held.
class CUDPStream final : public CAsyncStream {
public:
    using SocketFactory = std::function<std::unique_ptr<DatagramSocket>()>;

    explicit CUDPStream(SocketFactory sockets = MakeDatagramSocket) : m_sockets(std::move(sockets)) {}
    ~CUDPStream() override { Clear(); }

    /// Binds the port, joins a multicast group, and waits up to 3 s for the first megabyte. False for a bad address or
    /// a socket that cannot be made or bound.
    bool Load(const QString& address);
    /// Stops receiving and forgets everything.
    void Clear();
    GUID Subtype() const { return m_subtype; }

    /// Takes bytes as the receiver does; for the receiver and tests.
    void Append(ByteSpan bytes);

    HRESULT SetPosition(int64_t position) override;
    Result<ReadOutcome> Read(MutableByteSpan buffer, bool aligned) override;
    StreamLength GetSize() override;

private:
    struct Block {
        Bytes bytes;
        int64_t start = 0;
        int64_t End() const { return start + int64_t(bytes.size()); }
    };

    void Receive(std::stop_token stop, DatagramSocket& socket);
    /// Under `Lock()`: the blocks that end well behind a reader past the first megabyte.
    void FreePassed();

    const SocketFactory m_sockets;
    GUID m_subtype = GUID_NULL;
    std::unique_ptr<DatagramSocket> m_socket;
    std::jthread m_receiver;
    // Under `Lock()`:
    std::deque<Block> m_blocks;
    int64_t m_position = 0;
    int64_t m_total = 0;
    bool m_dropping = false;
};

class CUDPReader final : public CAsyncReader, public IFileSourceFilter {
public:
    static constexpr CLSID kClsid = "0E4221A9-9718-48D5-A5CF-4493DAD4A015"_guid;

    explicit CUDPReader(CUDPStream::SocketFactory sockets = MakeDatagramSocket)
        : CAsyncReader(kClsid, m_stream), m_stream(std::move(sockets))
    {}

    void* NonDelegatingQueryInterface(const IID& iid) override;
    /// E_FAIL for a bad address or a port that cannot be had.
    HRESULT Load(const QString& fileName, const CMediaType* type) override;
    QString GetCurFile() const override { return m_address; }

private:
    CUDPStream m_stream;
    QString m_address;
};
