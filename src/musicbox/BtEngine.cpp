#include "musicbox/BtEngine.h"

#include "content/DataFiles.h"
#include "content/ProductContext.h"
#include "musicbox/ContentService.h"
#include "platform/base/File.h"
#include "platform/base/Random.h"
#include "util/Trace.h"

#include <libtorrent/alert_types.hpp>
#include <libtorrent/announce_entry.hpp>
#include <libtorrent/bdecode.hpp>
#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>
#include <libtorrent/write_resume_data.hpp>

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace {

constexpr int64_t kLargestStateFile = 8'000'000;
constexpr int kShutdownPasses = 30;
/// Seconds: the shortest interval between announces that a tracker may ask for.
constexpr int kShortestAnnounceInterval = 5;

const lt::alert_category_t kAlertMask = lt::alert_category::error | lt::alert_category::peer |
                                        lt::alert_category::port_mapping | lt::alert_category::tracker |
                                        lt::alert_category::ip_block | lt::alert_category::performance_warning |
                                        lt::alert_category::piece_progress | lt::alert_category::status;

/// Between the engine's rounds of connecting, choking and handing out bandwidth.
constexpr int kTickMs = 100;
/// Passes over one piece whose data fails its hash, after which the torrent is given up.
constexpr int kMostFailedPasses = 3;

/// 1024 to 65535.
int RandomListenPort()
{
    return RandomInt30() % 64512 + 1024;
}

std::string DhtNodes(std::string_view routers)
{
    std::string nodes;
    for (const std::string& router : SplitBarList(routers)) {
        if (!nodes.empty())
            nodes += ',';
        nodes += router.find(':') == router.npos ? router + ":6881" : router;
    }
    return nodes;
}

std::string ListenInterfaces(const BtEngineOptions& options, int listenPort)
{
    return options.listenAddress + ":" + std::to_string(listenPort);
}

/// Listens nowhere until a torrent downloads or seeds (`CBTEngine::UpdateListening`).
lt::settings_pack SessionSettings(const BtEngineOptions& options)
{
    lt::settings_pack pack = lt::high_performance_seed();
    pack.set_str(lt::settings_pack::user_agent, kServiceUserAgent);
    pack.set_str(lt::settings_pack::peer_fingerprint, lt::generate_fingerprint("MD", 0, 16, 0, 0));
    pack.set_int(lt::settings_pack::alert_mask, kAlertMask);
    pack.set_str(lt::settings_pack::listen_interfaces, "");
    pack.set_int(lt::settings_pack::max_retry_port_bind, 10);
    const std::string nodes = DhtNodes(options.dhtRouters);
    pack.set_bool(lt::settings_pack::enable_dht, !nodes.empty());
    pack.set_str(lt::settings_pack::dht_bootstrap_nodes, nodes);
    pack.set_bool(lt::settings_pack::enable_lsd, false);
    pack.set_bool(lt::settings_pack::enable_upnp, false);
    pack.set_bool(lt::settings_pack::enable_natpmp, false);
    // Web seeds and peers on this machine are the same host as the engine.
    pack.set_bool(lt::settings_pack::allow_multiple_connections_per_ip, true);
    // A web seed is the content service, often a song's only source: banned after one piece that fails its hash, it
    // would never be asked again, and the song would wait forever. The piece is fetched again instead.
    pack.set_bool(lt::settings_pack::ban_web_seeds, false);
    // Peers that shared in a piece that failed its hash would be put on parole: each could then take only pieces that
    // no other peer has a block of, and one that stops answering would keep its requests. With the web seed among
    // them, the piece that they shared stays missing for good. The peer that sent the bad block is still found, and
    // banned, once the piece passes.
    pack.set_bool(lt::settings_pack::use_parole_mode, false);
    // A song plays while it downloads: the first pieces are the ones its player reads, never ones picked at random.
    pack.set_int(lt::settings_pack::initial_picker_threshold, 0);
    // The tracker says how often to ask again; a song that waits for a seeder that went away finds it when it is back.
    pack.set_int(lt::settings_pack::min_announce_interval, kShortestAnnounceInterval);
    // And a web seed that stopped answering is asked again soon, not after half a minute.
    pack.set_int(lt::settings_pack::urlseed_wait_retry, kShortestAnnounceInterval);
    // A web seed is first asked at the engine's tick after its torrent starts: at the default half second, a streamed
    // song's start waits up to that long before a byte is asked for.
    pack.set_int(lt::settings_pack::tick_interval, kTickMs);
    return pack;
}

lt::session_params LoadSessionState(const std::string& path)
{
    const Result<Bytes> state = ReadWholeFile(QString::fromStdString(path), kLargestStateFile);
    if (!state || state->empty())
        return {};
    lt::error_code error;
    const lt::bdecode_node root =
        lt::bdecode({reinterpret_cast<const char*>(state->data()), int(state->size())}, error, nullptr, 1000, 1000000);
    if (error)
        return {};
    try {
        return lt::read_session_params(root);
    } catch (const std::exception&) {
        return {};
    }
}

std::string JoinPath(const std::string& folder, std::initializer_list<std::string_view> parts)
{
    std::string path = folder;
    for (const std::string_view part : parts) {
        path += '/';
        path += part;
    }
    return path;
}

ByteSpan AsByteSpan(const std::vector<char>& buffer)
{
    return {reinterpret_cast<const uint8_t*>(buffer.data()), buffer.size()};
}

} // namespace

BtEngineOptions BtEngineOptions::FromSettings(std::string serviceUrl)
{
    const Profile& settings = Product().Settings;
    BtEngineOptions options;
    options.cacheFolder = GetModuleFolderPath("Cache");
    options.serviceUrl = std::move(serviceUrl);
    options.dhtRouters = settings.ReadString(kMusicBoxSection, MusicBoxService::kDhtRouters).toStdString();
    options.defaultTrackers = settings.ReadString(kMusicBoxSection, MusicBoxService::kTrackers).toStdString();
    options.listenAddress = settings
                                .ReadString(kMusicBoxSection, MusicBoxService::kListenAddress,
                                            QString::fromStdString(options.listenAddress))
                                .toStdString();
    return options;
}

CBTEngine::CBTEngine(BtEngineOptions options)
    : m_options(std::move(options)),
      m_listenPort(RandomListenPort()),
      m_cacheFolder(m_options.cacheFolder.toStdString()),
      m_stateFile(JoinPath(m_cacheFolder, {"$Resume$", ".ses_state"}))
{}

CBTEngine::~CBTEngine()
{
    Shutdown();
}

void CBTEngine::StartSession()
{
    std::lock_guard lock(m_lock);
    if (!m_session) {
        lt::session_params params = LoadSessionState(m_stateFile);
        params.settings = SessionSettings(m_options);
        m_session = std::make_unique<lt::session>(std::move(params));
        AddBlockSizedWebRequests(*m_session);
        m_session->set_alert_notify([this] {
            std::lock_guard alertLock(m_alertLock);
            m_alertPending = true;
            m_alertReady.notify_all();
        });
        m_poller = std::jthread([this](std::stop_token stop) { PollAlerts(stop); });
    }
    m_ready = true;
}

bool CBTEngine::TogglePause()
{
    std::lock_guard lock(m_lock);
    if (!m_session)
        return false;
    if (!m_session->is_paused()) {
        m_session->pause();
        return true;
    }
    const auto listening = ListenFirst();
    m_session->resume();
    return false;
}

/// Wakes at each alert, or once a second; the engine lock is never taken here.
void CBTEngine::PollAlerts(std::stop_token stop)
{
    std::vector<lt::alert*> alerts;
    while (!stop.stop_requested()) {
        {
            std::unique_lock lock(m_alertLock);
            m_alertReady.wait_for(lock, stop, std::chrono::seconds(1), [this] { return m_alertPending; });
            m_alertPending = false;
        }
        if (stop.stop_requested())
            break;
        m_session->pop_alerts(&alerts);
        for (const lt::alert* alert : alerts)
            HandleAlert(*alert);
        if (!alerts.empty())
            WakeReaders();
        UpdateListening();
        AnnounceDueTrackers();
    }
}

void CBTEngine::UpdateListening()
{
    try {
        std::lock_guard lock(m_listenLock);
        const std::vector<lt::torrent_handle> torrents = m_session->get_torrents();
        const auto running = [](const lt::torrent_handle& handle) {
            return handle.is_valid() && !(handle.flags() & lt::torrent_flags::paused);
        };
        const bool active = !m_session->is_paused() && std::ranges::any_of(torrents, running);
        if (active == m_listening)
            return;
        ApplyListening(active);
        // Trackers are told only through a listening socket: those that were not told yet are told now.
        for (const lt::torrent_handle& handle : torrents) {
            if (active && running(handle))
                handle.force_reannounce();
        }
    } catch (const std::exception&) {
    }
}

void CBTEngine::AnnounceDueTrackers()
{
    // The session holds a torrent's next announce also until the tracker's shortest interval between forced announces
    // has passed, which it takes as half a minute when the tracker names none: a song that waits for a seeder that
    // went away would hear of its return only then, though the tracker asked to be asked again far sooner.
    const auto now = std::chrono::time_point_cast<lt::seconds32>(lt::clock_type::now());
    if (now < m_nextAnnounceCheck)
        return;
    m_nextAnnounceCheck = now + lt::seconds32(1);
    try {
        for (const lt::torrent_handle& handle : m_session->get_torrents()) {
            if (!handle.is_valid() || (handle.flags() & lt::torrent_flags::paused) || handle.status({}).is_finished)
                continue;
            const std::vector<lt::announce_entry> trackers = handle.trackers();
            for (int index = 0; index < int(trackers.size()); ++index) {
                const auto due = [&](const lt::announce_endpoint& endpoint) {
                    const lt::announce_infohash& v1 = endpoint.info_hashes[lt::protocol_version::V1];
                    return v1.start_sent && !v1.updating && v1.fails == 0 && v1.next_announce <= now &&
                           v1.min_announce > now;
                };
                if (std::ranges::any_of(trackers[size_t(index)].endpoints, due))
                    handle.force_reannounce(0, index, lt::torrent_handle::ignore_min_interval);
            }
        }
    } catch (const std::exception&) {
    }
}

std::unique_lock<std::mutex> CBTEngine::ListenFirst()
{
    std::unique_lock lock(m_listenLock);
    if (!m_listening)
        ApplyListening(true);
    return lock;
}

void CBTEngine::ApplyListening(bool listening)
{
    m_listening = listening;
    lt::settings_pack pack;
    pack.set_str(lt::settings_pack::listen_interfaces, listening ? ListenInterfaces(m_options, m_listenPort) : "");
    m_session->apply_settings(std::move(pack));
}

void CBTEngine::CountHashFailure(const lt::hash_failed_alert& alert)
{
    try {
        const std::string hex = HexOf(alert.handle.info_hashes().v1);
        bool givenUp = false;
        {
            std::lock_guard lock(m_failureLock);
            if (++m_failedPasses[{hex, int(alert.piece_index)}] >= kMostFailedPasses)
                givenUp = m_failedTorrents.insert(hex).second;
        }
        if (!givenUp)
            return;
        DebugTrace(QString("given up after %1 passes over piece %2: %3")
                       .arg(kMostFailedPasses)
                       .arg(int(alert.piece_index))
                       .arg(QString::fromStdString(hex)));
        alert.handle.unset_flags(lt::torrent_flags::auto_managed);
        alert.handle.pause();
        WakeReaders();
    } catch (const std::exception&) {
    }
}

bool CBTEngine::HasFailed(const InfoHash& infoHash) const
{
    std::lock_guard lock(m_failureLock);
    return m_failedTorrents.contains(HexText(infoHash));
}

void CBTEngine::HandleAlert(const lt::alert& alert)
{
    if (const auto* saved = lt::alert_cast<lt::save_resume_data_alert>(&alert)) {
        SaveTorrentFileIfMissing(saved->handle);
        SaveResumeData(*saved);
    } else if (const auto* piece = lt::alert_cast<lt::read_piece_alert>(&alert)) {
        CompletePieceRead(*piece);
    } else if (const auto* failed = lt::alert_cast<lt::hash_failed_alert>(&alert)) {
        CountHashFailure(*failed);
    }
}

void CBTEngine::SaveResumeData(const lt::save_resume_data_alert& alert)
{
    if (!alert.handle.is_valid())
        return;
    const std::vector<char> buffer = lt::write_resume_data_buf(alert.params);
    if (!buffer.empty())
        SaveBufferToFile(AsByteSpan(buffer), ResumeFilePath(HexOf(alert.params.info_hashes.v1)));
}

void CBTEngine::SaveTorrentFileIfMissing(const lt::torrent_handle& handle)
{
    try {
        const std::shared_ptr<const lt::torrent_info> info = handle.torrent_file();
        if (!info || info->piece_length() <= 0)
            return;
        const std::string path = TorrentFilePath(HexOf(info->info_hashes().v1));
        if (QFile::exists(QString::fromStdString(path)))
            return;
        std::vector<char> buffer;
        lt::bencode(std::back_inserter(buffer), lt::create_torrent(*info).generate());
        if (!buffer.empty())
            SaveBufferToFile(AsByteSpan(buffer), path);
    } catch (const std::exception& error) {
        DebugTrace(QString::fromStdString(error.what()));
    }
}

void CBTEngine::Shutdown()
{
    std::lock_guard lock(m_lock);
    if (!m_session)
        return;
    // Reads that wait for pieces end first, while the session still answers them.
    m_shutDown = true;
    WakeReaders();
    if (m_poller.joinable()) {
        m_poller.request_stop();
        m_poller.join();
    }
    m_session->pause();

    int outstanding = 0;
    for (const lt::torrent_status& status :
         m_session->get_torrent_status([](const lt::torrent_status&) { return true; })) {
        if (status.handle.is_valid() && status.has_metadata && status.need_save_resume) {
            status.handle.save_resume_data(lt::torrent_handle::flush_disk_cache);
            ++outstanding;
        }
    }
    std::vector<lt::alert*> alerts;
    for (int pass = 0; pass < kShutdownPasses && outstanding > 0; ++pass) {
        DebugTrace(QString::number(outstanding));
        if (!m_session->wait_for_alert(std::chrono::seconds(1)))
            continue;
        m_session->pop_alerts(&alerts);
        for (const lt::alert* alert : alerts) {
            if (lt::alert_cast<lt::save_resume_data_failed_alert>(alert)) {
                --outstanding;
            } else if (const auto* saved = lt::alert_cast<lt::save_resume_data_alert>(alert)) {
                --outstanding;
                SaveResumeData(*saved);
            } else if (const auto* piece = lt::alert_cast<lt::read_piece_alert>(alert)) {
                CompletePieceRead(*piece);
            }
        }
    }

    DebugTrace("saving session state...");
    const std::vector<char> state = lt::write_session_params_buf(m_session->session_state());
    if (!state.empty())
        SaveBufferToFile(AsByteSpan(state), m_stateFile);
    DebugTrace("closing session...");
    m_session.reset();
    DebugTrace("closing session...done!");
    // A magnet link is kept only for the run that added it; .torrent, .resume and downloaded files stay.
    if (!m_cacheFolder.empty()) {
        QDirIterator magnets(QString::fromStdString(JoinPath(m_cacheFolder, {"$Torrent$"})),
                             {QStringLiteral("*.magnet")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (magnets.hasNext())
            QFile::remove(magnets.next());
    }
}

std::string CBTEngine::TorrentFilePath(const std::string& hex) const
{
    return JoinPath(m_cacheFolder, {"$Torrent$", hex.substr(0, 1), hex.substr(1, 1), hex + ".torrent"});
}

std::string CBTEngine::MagnetFilePath(const std::string& hex) const
{
    return JoinPath(m_cacheFolder, {"$Torrent$", hex.substr(0, 1), hex.substr(1, 1), hex + ".magnet"});
}

std::string CBTEngine::ResumeFilePath(const std::string& hex) const
{
    return JoinPath(m_cacheFolder, {"$Resume$", hex.substr(0, 1), hex.substr(1, 1), hex + ".resume"});
}

std::string CBTEngine::SavePath(const std::string& hex) const
{
    return JoinPath(m_cacheFolder, {"$Files$", hex.substr(0, 1), hex.substr(1, 1)});
}

int SaveBufferToFile(ByteSpan buffer, const std::string& path)
{
    const QString name = QString::fromStdString(path);
    (void)CreateDirectoryTree(name);
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    const qint64 written = file.write(reinterpret_cast<const char*>(buffer.data()), qint64(buffer.size()));
    return written == qint64(buffer.size()) && file.flush() ? 0 : -3;
}

std::vector<std::string> SplitBarList(std::string_view text)
{
    std::vector<std::string> items;
    while (!text.empty()) {
        const size_t bar = std::min(text.find('|'), text.size());
        if (bar > 0)
            items.emplace_back(text.substr(0, bar));
        text.remove_prefix(std::min(bar + 1, text.size()));
    }
    return items;
}
