/*
 * Checks the UDP source without a network: a socket factory hands the stream a FakeSocket that
 * takes datagrams from a list and notes the port and groups asked for. The list and the notes live
 * in a shared Seen, which the test holds as well as the socket, so they can be filled before Load
 * and read after it. Address parsing is tested alone, and the limits on held data by appending
 * blocks to a stream that was never loaded.
 */
#include "filters/splitters/udp/UDPReader.h"
#include "util/GuidText.h"

#include <gmock/gmock.h>

#include <arpa/inet.h>

namespace {

/// Records what the reader asks of the system, and hands it datagrams from a list.
struct FakeSocket final : DatagramSocket {
    struct Seen {
        // The socket's methods take this for every access, so they can be called from another
        // thread than the test's.
        std::mutex mutex;
        std::optional<uint16_t> port;
        std::vector<uint32_t> groups;
        std::deque<Bytes> datagrams;
    };

    explicit FakeSocket(std::shared_ptr<Seen> seen, bool binds) : seen(std::move(seen)), binds(binds) {}

    bool Bind(uint16_t port) override
    {
        std::lock_guard lock(seen->mutex);
        seen->port = port;
        return binds;
    }
    bool JoinGroup(uint32_t group) override
    {
        std::lock_guard lock(seen->mutex);
        seen->groups.push_back(group);
        // Joining is noted but reported as failed. Load succeeds all the same, so it does not
        // depend on the group.
        return false;
    }
    ptrdiff_t Receive(MutableByteSpan buffer, std::chrono::milliseconds timeout) override
    {
        std::unique_lock lock(seen->mutex);
        if (seen->datagrams.empty()) {
            // The lock is released before the sleep, so datagrams can be added meanwhile. An empty
            // list looks like a timeout: 0 bytes after a short wait.
            lock.unlock();
            std::this_thread::sleep_for(std::min(timeout, std::chrono::milliseconds(5)));
            return 0;
        }
        const Bytes datagram = std::move(seen->datagrams.front());
        seen->datagrams.pop_front();
        std::copy(datagram.begin(), datagram.end(), buffer.begin());
        return std::ssize(datagram);
    }

    std::shared_ptr<Seen> seen;
    bool binds;
};

CUDPStream::SocketFactory Sockets(const std::shared_ptr<FakeSocket::Seen>& seen, bool binds = true)
{
    // Every socket made by this factory shares one Seen, so groups add up over repeated loads.
    return [=] { return std::make_unique<FakeSocket>(seen, binds); };
}

Bytes ReadAt(CUDPStream& stream, int64_t position, size_t count, HRESULT* seek = nullptr)
{
    // The lock covers both calls, so that the position set is still the one read from. A refused
    // position gives no bytes, and a short read shrinks the result to what came.
    std::lock_guard lock(stream.Lock());
    const HRESULT result = stream.SetPosition(position);
    if (seek)
        *seek = result;
    if (result != S_OK)
        return {};
    Bytes bytes(count);
    bytes.resize(stream.Read(bytes, false)->count);
    return bytes;
}

} // namespace

TEST(UdpAddress, TakesHostPortAndAnOptionalSubtype)
{
    struct Case {
        QString text;
        std::optional<uint16_t> port;
        const char* host = "";
        GUID subtype = GUID_NULL;
    };
    // A case without a port must be refused. 65535 is the highest port and 65536 one too many,
    // while a subtype that is no GUID is ignored and leaves GUID_NULL.
    const Case cases[] = {
        {"udp://239.1.1.1:1234", 1234, "239.1.1.1"},
        {"udp://127.0.0.1:65535/" + FormatGuid(MEDIASUBTYPE_MPEG2_TRANSPORT), 65535, "127.0.0.1",
         MEDIASUBTYPE_MPEG2_TRANSPORT},
        {"udp://host:5000/not-a-guid", 5000, "host"},
        {"udp://host:65536", std::nullopt},
        {"udp://host:1:2", std::nullopt},
        {"udp://host", std::nullopt},
        {"udp://host:port", std::nullopt},
    };
    for (const Case& item : cases) {
        const std::optional<UdpAddress> address = UdpAddress::Parse(item.text);
        ASSERT_EQ(address.has_value(), item.port.has_value()) << item.text.toStdString();
        if (!address)
            continue;
        EXPECT_EQ(address->port, *item.port) << item.text.toStdString();
        EXPECT_EQ(address->host, item.host) << item.text.toStdString();
        EXPECT_EQ(address->subtype, item.subtype) << item.text.toStdString();
    }
}

TEST(UDPReader, JoinsTheGroupOfAMulticastAddressAndOffersAnyStream)
{
    const auto seen = std::make_shared<FakeSocket::Seen>();
    const auto reader = MakeCom<CUDPReader>(Sockets(seen));
    seen->datagrams.push_back(Bytes(1000, 0x47));
    ASSERT_EQ(reader->Load("udp://239.1.1.1:1234", nullptr), S_OK);
    EXPECT_EQ(seen->port, 1234);
    EXPECT_THAT(seen->groups, testing::ElementsAre(inet_addr("239.1.1.1")));
    const std::vector<CMediaType> types = reader->Pins()[0]->EnumMediaTypes();
    ASSERT_EQ(types.size(), 1U);
    EXPECT_EQ(types[0].majortype, MEDIATYPE_Stream);
    EXPECT_EQ(types[0].subtype, GUID_NULL);
    EXPECT_EQ(reader->GetCurFile(), "udp://239.1.1.1:1234");

    ASSERT_EQ(reader->Load("udp://127.0.0.1:1235", nullptr), S_OK);
    EXPECT_EQ(seen->groups.size(), 1U) << "a unicast address joins no group";
}

TEST(UDPReader, LoadFailsForABadAddressOrAPortThatCannotBeBound)
{
    const auto seen = std::make_shared<FakeSocket::Seen>();
    EXPECT_EQ(MakeCom<CUDPReader>(Sockets(seen))->Load("udp://host:1:2", nullptr), E_FAIL);
    EXPECT_EQ(MakeCom<CUDPReader>(Sockets(seen, false))->Load("udp://127.0.0.1:1234", nullptr), E_FAIL);
}

TEST(UDPStream, AcceptsTheFirstDatagramAloneAndGathersTheRestIntoBlocks)
{
    const auto seen = std::make_shared<FakeSocket::Seen>();
    CUDPStream stream(Sockets(seen));
    {
        std::lock_guard lock(seen->mutex);
        seen->datagrams.push_back(Bytes(1316, 1));
        for (int i = 0; i < 60; ++i)
            seen->datagrams.push_back(Bytes(1316, 2));
    }
    ASSERT_TRUE(stream.Load("udp://127.0.0.1:1234"));
    EXPECT_EQ(stream.GetSize().total, 0) << "a received stream keeps growing";
    // All 61 datagrams, 80276 bytes, must have been taken in when Load returns, as nothing here
    // waits for more.
    EXPECT_EQ(stream.GetSize().available, 61 * 1316);
    // One byte more than the first datagram makes the read run over from the first block into the
    // next: 1316 ones, then a 2.
    Bytes expected(1317, 1);
    expected.back() = 2;
    EXPECT_EQ(ReadAt(stream, 0, 1317), expected);
}

TEST(UDPStream, FreesWhatTheReaderPassedAndDropsWhileTooMuchIsHeld)
{
    CUDPStream stream;
    constexpr size_t kBlock = 65536;
    // Each block is filled with its own number, so a byte read back tells which block it came
    // from. Of the 40 blocks the first 32 are kept.
    for (uint8_t i = 0; i < 40; ++i)
        stream.Append(Bytes(kBlock, i));
    // Two megabytes are held, so the rest is dropped.
    EXPECT_EQ(stream.GetSize().available, int64_t(32 * kBlock));
    const Bytes middle = ReadAt(stream, 20 * kBlock, kBlock);
    EXPECT_EQ(middle, Bytes(kBlock, 20));

    HRESULT seek = S_OK;
    ReadAt(stream, 0, 1, &seek);
    EXPECT_EQ(seek, E_FAIL) << "the head was freed";
    EXPECT_EQ(ReadAt(stream, 19 * kBlock, 1), Bytes(1, 19)) << "a little behind the reader is kept";
    ReadAt(stream, 33 * kBlock, 1, &seek);
    EXPECT_EQ(seek, E_FAIL) << "past what has arrived";

    // Positions count from the first byte kept, whether it has been freed since or not. Dropped
    // blocks take up none, so this one follows block 31 directly, at 32 * 65536.
    stream.Append(Bytes(kBlock, 99));
    EXPECT_EQ(stream.GetSize().available, int64_t(33 * kBlock)) << "the held bytes fell to a megabyte";
    EXPECT_EQ(ReadAt(stream, 32 * kBlock, 2 * kBlock), Bytes(kBlock, 99)) << "a read gives what has arrived";
}
