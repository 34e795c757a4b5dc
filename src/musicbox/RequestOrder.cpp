#include "musicbox/BtEngine.h"

#include <libtorrent/extensions.hpp>
#include <libtorrent/peer_connection.hpp>
#include <libtorrent/peer_connection_handle.hpp>
#include <libtorrent/session.hpp>

namespace {

/// A peer that chokes us may offer a few pieces of its own choosing. The engine would ask for them at once, in the
/// peer's order, and the peer sends what it is asked in the order asked: the pieces that a player waits for would come
/// only after them. They are asked for in the player's order once the peer unchokes us.
class IgnoreAllowedFast final : public lt::peer_plugin {
public:
    bool on_allowed_fast(lt::piece_index_t) override { return true; }
};

class StreamingRequestOrder final : public lt::torrent_plugin {
public:
    std::shared_ptr<lt::peer_plugin> new_connection(const lt::peer_connection_handle& peer) override
    {
        if (peer.type() == lt::connection_type::url_seed) {
            peer.native_handle()->prefer_contiguous_blocks(0);
            return nullptr;
        }
        return std::make_shared<IgnoreAllowedFast>();
    }
};

} // namespace

void AddStreamingRequestOrder(lt::session& session)
{
    session.add_extension(
        [](const lt::torrent_handle&, lt::client_data_t) { return std::make_shared<StreamingRequestOrder>(); });
}
