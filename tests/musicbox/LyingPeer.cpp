/*
 * Plays a BitTorrent peer that claims to have every piece but answers requests with false data or
 * not at all. A single thread accepts a connection and serves it to its end: it checks the
 * handshake, announces all pieces, unchokes the other side and then reads messages until the peer
 * leaves or a stop is requested. The number of lies is capped across connections, while requests
 * per piece are counted anew for each one.
 */
#include "LyingPeer.h"

#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <stdexcept>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kProtocol = "BitTorrent protocol";
constexpr uint8_t kUnchoke = 1;
constexpr uint8_t kBitfield = 5;
constexpr uint8_t kRequest = 6;
constexpr uint8_t kPiece = 7;
/// The largest block that a peer asks for.
constexpr uint32_t kLargestBlock = 1 << 17;
/// Well inside the time after which a quiet peer is dropped.
constexpr auto kKeepAliveInterval = 2s;

/// Appends what arrives within the wait; false once the peer has gone.
bool Receive(int socket, std::vector<uint8_t>& pending, std::chrono::milliseconds wait)
{
    pollfd entry{socket, POLLIN, 0};
    const int ready = ::poll(&entry, 1, int(wait.count()));
    // A wait that runs out is no failure: it returns true with nothing appended, so callers check
    // the buffer again.
    if (ready <= 0)
        return ready == 0;
    uint8_t chunk[16384];
    const ssize_t count = ::recv(socket, chunk, sizeof chunk, 0);
    if (count <= 0)
        return false;
    pending.insert(pending.end(), chunk, chunk + count);
    return true;
}

bool SendAll(int socket, const std::vector<uint8_t>& bytes)
{
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t sent = ::send(socket, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        at += size_t(sent);
    }
    return true;
}

void PutBigEndian(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (const int shift : {24, 16, 8, 0})
        bytes.push_back(uint8_t(value >> shift));
}

uint32_t BigEndianAt(const std::vector<uint8_t>& bytes, size_t at)
{
    // The caller makes sure that four bytes are there from this position on.
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

std::vector<uint8_t> Message(uint8_t id, const std::vector<uint8_t>& payload = {})
{
    std::vector<uint8_t> message;
    // The length counts the id but not itself, so an unchoke is 00 00 00 01 01.
    PutBigEndian(message, uint32_t(payload.size() + 1));
    message.push_back(id);
    message.insert(message.end(), payload.begin(), payload.end());
    return message;
}

/// Every piece, with the spare bits of the last byte clear.
std::vector<uint8_t> FullBitfield(int pieces)
{
    // The highest bit of a byte stands for its first piece. Ten pieces take two bytes with six
    // spare bits, so the last byte becomes 0xC0.
    std::vector<uint8_t> bits(size_t(pieces + 7) / 8, 0xFF);
    if (const int spare = int(bits.size()) * 8 - pieces; spare > 0)
        bits.back() = uint8_t(0xFF << spare);
    return bits;
}

} // namespace

LyingPeer::LyingPeer(const InfoHash& infoHash, int pieces, int lies)
    : m_infoHash(infoHash), m_pieces(pieces), m_mostLies(lies), m_socket(ListenOnLoopback(m_port))
{
    m_acceptor = std::jthread([this](std::stop_token stop) { Accept(stop); });
}

LyingPeer::~LyingPeer()
{
    // The same thread accepts and serves, and both loops watch this stop token, so the join also
    // waits for a connection in progress. The socket is closed only after that.
    m_acceptor.request_stop();
    m_acceptor.join();
    ::close(m_socket);
}

void LyingPeer::Accept(std::stop_token stop)
{
    // One connection at a time is enough: the engine calls a peer once.
    while (!stop.stop_requested()) {
        pollfd entry{m_socket, POLLIN, 0};
        if (::poll(&entry, 1, 50) <= 0)
            continue;
        const int connection = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        Serve(connection, stop);
        ::close(connection);
    }
}

void LyingPeer::Serve(int connection, const std::stop_token& stop)
{
    std::vector<uint8_t> pending;
    // 1 + 19 + 8 + 20 + 20 = 68 bytes: the name's length, the name, the reserved bytes, the info
    // hash and the peer id.
    constexpr size_t kHandshakeBytes = 1 + kProtocol.size() + 8 + 20 + 20;
    while (pending.size() < kHandshakeBytes) {
        if (stop.stop_requested() || !Receive(connection, pending, 50ms))
            return;
    }
    // The hash starts at byte 28. A caller that wants another torrent is dropped without a reply.
    if (!std::equal(m_infoHash.begin(), m_infoHash.end(), pending.begin() + 1 + ptrdiff_t(kProtocol.size()) + 8))
        return;
    // Only the handshake is removed; messages that came along with it stay for the loop below.
    pending.erase(pending.begin(), pending.begin() + ptrdiff_t(kHandshakeBytes));

    // The same protocol and torrent back, without extensions, and a peer id of its own.
    constexpr std::string_view kPeerId = "-LY0001-liesliesl1es";
    std::vector<uint8_t> hello(kHandshakeBytes, 0);
    hello[0] = uint8_t(kProtocol.size());
    std::memcpy(hello.data() + 1, kProtocol.data(), kProtocol.size());
    std::memcpy(hello.data() + 1 + kProtocol.size() + 8, m_infoHash.data(), m_infoHash.size());
    std::memcpy(hello.data() + kHandshakeBytes - kPeerId.size(), kPeerId.data(), kPeerId.size());
    // The protocol allows a bitfield only as the first message after the handshake, so it goes
    // ahead of the unchoke.
    const std::vector<uint8_t> bitfield = Message(kBitfield, FullBitfield(m_pieces));
    hello.insert(hello.end(), bitfield.begin(), bitfield.end());
    const std::vector<uint8_t> unchoke = Message(kUnchoke);
    hello.insert(hello.end(), unchoke.begin(), unchoke.end());
    if (!SendAll(connection, hello))
        return;

    // Counts requests by piece, whichever block they ask for. With one lie allowed, the first
    // request for piece 3 goes unanswered, the second gets the lie and the third goes unanswered
    // again.
    std::map<uint32_t, int> asked;
    auto lastSent = std::chrono::steady_clock::now();
    while (!stop.stop_requested()) {
        if (std::chrono::steady_clock::now() - lastSent > kKeepAliveInterval) {
            // A message of length zero is the protocol's keep-alive. With no traffic the loop
            // still comes round about every 50 ms, so it is sent soon after it falls due.
            if (!SendAll(connection, {0, 0, 0, 0}))
                return;
            lastSent = std::chrono::steady_clock::now();
        }
        // Nothing is parsed before the whole message is in, which is what makes the fixed offsets
        // below valid.
        if (pending.size() < 4 || pending.size() < 4 + size_t(BigEndianAt(pending, 0))) {
            if (!Receive(connection, pending, 50ms))
                return;
            continue;
        }
        const uint32_t length = BigEndianAt(pending, 0);
        // A request holds its id and three 4-byte numbers, 13 bytes, found at offsets 5, 9 and 13
        // behind the length. The length is tested first, since a keep-alive has no id to read.
        if (length >= 13 && pending[4] == kRequest) {
            const uint32_t piece = BigEndianAt(pending, 5);
            const uint32_t begin = BigEndianAt(pending, 9);
            const uint32_t size = std::min(BigEndianAt(pending, 13), kLargestBlock);
            ++m_requests;
            // A lie comes with the second request for a piece, so that the first stays unanswered in it.
            if (++asked[piece] == 2 && m_lies < m_mostLies) {
                std::vector<uint8_t> payload;
                PutBigEndian(payload, piece);
                PutBigEndian(payload, begin);
                // Bytes that no song holds, so that the piece never matches its hash.
                payload.resize(payload.size() + size, 0x5A);
                if (!SendAll(connection, Message(kPiece, payload)))
                    return;
                lastSent = std::chrono::steady_clock::now();
                ++m_lies;
            } else {
                ++m_unanswered;
            }
        }
        // Drops the message whatever its kind, so the others are skipped and the next length
        // stands at the front.
        pending.erase(pending.begin(), pending.begin() + 4 + ptrdiff_t(length));
    }
}
