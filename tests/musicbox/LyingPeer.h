#pragma once

// A peer on 127.0.0.1 that says it has every piece of a torrent, answers a few requests with damaged blocks and leaves
// the rest unanswered: it keeps the connection open and alive, but sends no good block.

#include "musicbox/MusicItem.h"

#include <atomic>
#include <thread>

class LyingPeer {
public:
    /// Lies about `lies` of the `pieces` pieces of the torrent `infoHash`, each in reply to the second request for it,
    /// so that the first stays unanswered in the same piece.
    LyingPeer(const InfoHash& infoHash, int pieces, int lies);
    LyingPeer(const LyingPeer&) = delete;
    ~LyingPeer();

    int Port() const { return m_port; }
    int Requests() const { return m_requests; }
    int Lies() const { return m_lies; }
    /// Requests that were never answered.
    int Unanswered() const { return m_unanswered; }

private:
    void Accept(std::stop_token stop);
    void Serve(int connection, const std::stop_token& stop);

    const InfoHash m_infoHash;
    const int m_pieces;
    const int m_mostLies;
    /// Before the socket, which sets it.
    int m_port = 0;
    int m_socket = -1;
    std::atomic<int> m_requests = 0;
    std::atomic<int> m_lies = 0;
    std::atomic<int> m_unanswered = 0;
    std::jthread m_acceptor;
};
