/*
 * Opens a non-blocking socket to a station, sends the request, reads the headers and drops audio
 * up to the first fitting frame header. Open must succeed before Receive gives anything. Audio
 * passes from the socket through the body reader into m_pending, and Receive hands it out from
 * there. Socket waits share one polling loop, which is where a cancel from another thread takes
 * effect.
 */
#include "filters/splitters/shoutcast/IcyConnection.h"

#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

/// How long the frame search may look, and the most that one chunk of audio holds.
constexpr size_t kFrameSearch = 5761;
constexpr auto kConnectWait = std::chrono::seconds(10);
constexpr auto kAnswerWait = std::chrono::seconds(10);
/// How soon a cancel is seen.
constexpr auto kCancelLook = std::chrono::milliseconds(100);
constexpr size_t kReceiveSize = 16 * 1024;

} // namespace

IcyConnection::~IcyConnection()
{
    Close();
}

void IcyConnection::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

// Polls in slices of 100 ms and looks at the cancel flag between them. An interrupted poll just
// goes round again. An error or hang-up on the socket also counts as ready, and the caller's next
// socket call then reports it.
bool IcyConnection::WaitFor(short events, std::chrono::milliseconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!m_cancelled && std::chrono::steady_clock::now() < until) {
        pollfd ready{m_fd, events, 0};
        const int result = ::poll(&ready, 1, int(kCancelLook.count()));
        if (result > 0)
            return true;
        if (result < 0 && errno != EINTR)
            return false;
    }
    return false;
}

// Tries the host's addresses in turn, each with its own time limit, and closes a failed socket
// before the next one.
bool IcyConnection::Connect(const IcyAddress& address)
{
    Close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(address.host.constData(), std::to_string(address.port).c_str(), &hints, &found) != 0)
        return false;
    // Frees the address list on every return below.
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(found, ::freeaddrinfo);
    for (const addrinfo* candidate = found; candidate && !m_cancelled; candidate = candidate->ai_next) {
        m_fd = ::socket(candidate->ai_family, candidate->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                        candidate->ai_protocol);
        if (m_fd < 0)
            continue;
        // A non-blocking connect normally reports EINPROGRESS, which means that the attempt is
        // under way.
        const bool started = ::connect(m_fd, candidate->ai_addr, candidate->ai_addrlen) == 0 || errno == EINPROGRESS;
        int error = 0;
        socklen_t length = sizeof error;
        // Becoming writable only shows that the attempt is over; SO_ERROR tells whether it
        // succeeded.
        if (started && WaitFor(POLLOUT, kConnectWait) &&
            ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
            return true;
        Close();
    }
    return false;
}

// Reads first and waits only when nothing is there, so data that has already arrived costs no
// poll.
ptrdiff_t IcyConnection::ReceiveRaw(MutableByteSpan buffer)
{
    while (true) {
        const ptrdiff_t count = ::recv(m_fd, buffer.data(), buffer.size(), 0);
        if (count >= 0 || (errno != EAGAIN && errno != EINTR))
            return count;
        if (!WaitFor(POLLIN, kAnswerWait))
            return -1;
    }
}

IcyConnection::Answer IcyConnection::Ask(const IcyAddress& address, bool withUserAgent)
{
    if (!Connect(address))
        return Answer::Refused;
    const QByteArray request = address.Request(withUserAgent);
    for (qsizetype sent = 0; sent < request.size();) {
        // MSG_NOSIGNAL makes a closed peer an error here instead of a SIGPIPE that would end the
        // process.
        const ptrdiff_t count = ::send(m_fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (count < 0 && errno == EAGAIN && WaitFor(POLLOUT, kAnswerWait))
            continue;
        if (count <= 0)
            return errno == ECONNRESET ? Answer::Reset : Answer::Refused;
        sent += count;
    }
    IcyHeaderReader headers;
    for (IcyHeaderReader::State state = IcyHeaderReader::State::Reading; state == IcyHeaderReader::State::Reading;) {
        uint8_t byte = 0;
        // One byte at a time, so that nothing beyond the empty line is taken: those bytes belong
        // to the body reader, which does not exist yet.
        const ptrdiff_t count = ReceiveRaw(MutableByteSpan(&byte, 1));
        // A reset counts as one only before the accepting line; after it, asking again is not
        // tried.
        if (count <= 0)
            return count < 0 && errno == ECONNRESET && !headers.Accepted() ? Answer::Reset : Answer::Refused;
        state = headers.Take(byte);
        if (state == IcyHeaderReader::State::TooLong)
            return Answer::Refused;
    }
    // The bit rate is needed twice: to recognise the first frame, and as the divisor that gives
    // audio its duration.
    if (!headers.Accepted() || headers.BitRate() == 0)
        return Answer::Refused;
    m_bitRate = headers.BitRate();
    m_body = std::make_unique<IcyBodyReader>(headers.MetaInterval());
    return Answer::Accepted;
}

bool IcyConnection::Open(const IcyAddress& address)
{
    m_pending.clear();
    Answer answer = Ask(address, true);
    // The second Ask connects anew, which first closes the socket that was reset.
    if (answer == Answer::Reset)
        answer = Ask(address, false);
    if (answer != Answer::Accepted || !SynchroniseOnFrame()) {
        Close();
        return false;
    }
    return true;
}

bool IcyConnection::Gather(size_t count)
{
    Bytes received(kReceiveSize);
    // Counts the audio gained and not the bytes read, since a read may hold nothing but metadata.
    while (m_pending.size() < count && !m_cancelled) {
        // What one read gives falls under one title.
        const size_t wanted = std::min(kReceiveSize, m_body->BytesBeforeChange());
        const ptrdiff_t length = ReceiveRaw(MutableByteSpan(received).first(wanted));
        if (length <= 0)
            return false;
        m_body->Take(ByteSpan(received).first(size_t(length)), m_pending);
    }
    return m_pending.size() >= count;
}

// Tries each offset from 0 to 5760 and keeps four bytes available there. For a header at offset
// 300 it gathers 304 bytes, then drops the first 300, so that m_pending begins with the frame. The
// bit rate must match too, because audio data can look like a header by chance.
bool IcyConnection::SynchroniseOnFrame()
{
    for (size_t skipped = 0; skipped < kFrameSearch; ++skipped) {
        if (!Gather(skipped + 4))
            return false;
        const auto header = MpegAudioHeader::Parse(ByteSpan(m_pending).subspan(skipped, 4));
        if (header && header->bitRate == m_bitRate) {
            m_format = *header;
            m_pending.erase(m_pending.begin(), m_pending.begin() + ptrdiff_t(skipped));
            return true;
        }
    }
    return false;
}

// Hands out what is pending without waiting to fill `most`, and reads the socket only when nothing
// is left. A `most` of 0 would give the same empty result as an ended connection.
Bytes IcyConnection::Receive(size_t most)
{
    // An open socket after Open also means that m_body exists, which Gather relies on.
    if (m_fd < 0 || (m_pending.empty() && !Gather(1)))
        return {};
    const size_t count = std::min(most, m_pending.size());
    Bytes audio(m_pending.begin(), m_pending.begin() + ptrdiff_t(count));
    m_pending.erase(m_pending.begin(), m_pending.begin() + ptrdiff_t(count));
    return audio;
}
