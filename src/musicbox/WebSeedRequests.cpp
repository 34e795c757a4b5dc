/*
 * Registers a libtorrent plugin that sets the contiguous-block preference to zero on each web seed
 * connection as it is made; other peers are left alone.
 */
#include "musicbox/BtEngine.h"

#include <libtorrent/extensions.hpp>
#include <libtorrent/peer_connection.hpp>
#include <libtorrent/peer_connection_handle.hpp>
#include <libtorrent/session.hpp>

namespace {

class BlockSizedWebRequests final : public lt::torrent_plugin {
public:
    std::shared_ptr<lt::peer_plugin> new_connection(const lt::peer_connection_handle& peer) override
    {
        if (peer.type() == lt::connection_type::url_seed)
            peer.native_handle()->prefer_contiguous_blocks(0);
        // No per-peer plugin is attached: the setting above is all this extension does.
        return nullptr;
    }
};

} // namespace

void AddBlockSizedWebRequests(lt::session& session)
{
    session.add_extension(
        [](const lt::torrent_handle&, lt::client_data_t) { return std::make_shared<BlockSizedWebRequests>(); });
}
