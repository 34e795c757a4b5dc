/*
 * Carries a started song from its list row to a request that the mini player can play, and writes
 * the status texts of the rows. StartSong marks the song and then asks the content service, raises
 * a file's priority or plays the row; PlaySong numbers the start and gives it to a thread that
 * builds the engine, at once for a complete file or after the wanted range has arrived. Those
 * threads reach the player's widgets through calls posted to the application object, and a start
 * goes on only while its StartTicket is current. Failed requests are kept in a locked map, which
 * ApplyTorrentStatus consults until a new request or a known size clears the entry.
 */
#include "musicbox/player/SongDownload.h"

#include "content/DataFiles.h"
#include "content/ProductContext.h"
#include "musicbox/BtEngine.h"
#include "musicbox/ContentService.h"
#include "musicbox/JoinedThreads.h"
#include "musicbox/player/MusicBoxPlayer.h"
#include "musicbox/player/SongValues.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QUrl>

#include <map>
#include <mutex>
#include <thread>

namespace {

constexpr UiString kDownText{"Down...", "下载中...", "下載中..."};
constexpr UiString kLocalText{"Local√", "本地√", "本地√"};
constexpr UiString kOnlineText{"Online≈", "在线≈", "線上≈"};
constexpr UiString kNewItemText{"New Item", "新项目", "新項目"};

// What the row and the mini player say when the content service did not give a song's torrent: the row briefly, the
// player whole.
constexpr UiString kNoAnswerRowText{"No answer", "无应答", "無回應"};
constexpr UiString kNoAnswerText{"The content service does not answer", "内容服务没有应答", "內容服務沒有回應"};
constexpr UiString kHttpErrorRowText{"HTTP %1", "HTTP %1", "HTTP %1"};
constexpr UiString kHttpErrorText{"The content service failed: HTTP %1", "内容服务出错：HTTP %1",
                                  "內容服務出錯：HTTP %1"};
constexpr UiString kNotAnAnswerRowText{"Bad answer", "应答有误", "回應有誤"};
constexpr UiString kNotAnAnswerText{"The content service's answer is unreadable", "内容服务的应答无法识别",
                                    "內容服務的回應無法識別"};
constexpr UiString kWrongLengthRowText{"Bad length", "长度不对", "長度不對"};
constexpr UiString kWrongLengthText{"The content service's answer has the wrong length", "内容服务的应答长度不对",
                                    "內容服務的回應長度不對"};
constexpr UiString kBrokenPayloadRowText{"Bad torrent", "种子损坏", "種子損壞"};
constexpr UiString kBrokenPayloadText{"The song's torrent from the content service is damaged",
                                      "内容服务发来的种子已损坏", "內容服務傳來的種子已損壞"};
constexpr UiString kOtherTorrentRowText{"Wrong torrent", "种子不符", "種子不符"};
constexpr UiString kOtherTorrentText{"The content service sent another song's torrent",
                                     "内容服务发来的是别的歌曲的种子", "內容服務傳來的是別的歌曲的種子"};
// Shown when the torrent engine reports the torrent as failed; the texts above belong to failures
// of the content service.
constexpr UiString kCannotDownloadRowText{"Cannot download", "无法下载", "無法下載"};

/// What a song's row shows in place of "Down..." while its download has failed.
struct SongFailure {
    QString row;
    // The whole sentence for the mini player, passed on only if the song was still meant to play
    // when the failure came.
    QString player;
};

// Guards g_failures, which the service's failure callback writes and the row refresh reads.
// Readers get a copy, so that nothing points into the map once the lock is gone.
std::mutex g_failuresLock;
// Keyed by the address of the song's record. An entry lasts until ForgetFailure removes it.
std::map<const MY_MUSIC_ITEM*, SongFailure> g_failures;

std::optional<SongFailure> FailureOf(const MY_MUSIC_ITEM& song)
{
    std::lock_guard lock(g_failuresLock);
    const auto found = g_failures.find(&song);
    return found == g_failures.end() ? std::nullopt : std::optional(found->second);
}

// Erasing a song that has no entry does nothing, so callers need not look first.
void ForgetFailure(const MY_MUSIC_ITEM& song)
{
    std::lock_guard lock(g_failuresLock);
    g_failures.erase(&song);
}

// Gives a pair of texts for whatever outcome comes in: None and NoAnswer leave the switch and
// share the last line. Status 503 gives "HTTP 503" for the row and "The content service failed:
// HTTP 503" for the player.
SongFailure ServiceFailure(const ServiceOutcome& outcome)
{
    switch (outcome.fault) {
    case ServiceFault::HttpStatus:
        return {Tr(kHttpErrorRowText).arg(outcome.httpStatus), Tr(kHttpErrorText).arg(outcome.httpStatus)};
    case ServiceFault::NotAnAnswer:
        return {Tr(kNotAnAnswerRowText), Tr(kNotAnAnswerText)};
    case ServiceFault::WrongLength:
        return {Tr(kWrongLengthRowText), Tr(kWrongLengthText)};
    case ServiceFault::BrokenPayload:
        return {Tr(kBrokenPayloadRowText), Tr(kBrokenPayloadText)};
    case ServiceFault::OtherTorrent:
        return {Tr(kOtherTorrentRowText), Tr(kOtherTorrentText)};
    case ServiceFault::None:
    case ServiceFault::NoAnswer:
        break;
    }
    return {Tr(kNoAnswerRowText), Tr(kNoAnswerText)};
}

/// Shows a failed download in the song's row of the list on show, and in the mini player when the user started it.
void ShowFailure(const SongRecord& song, const SongFailure& failure, bool inPlayer)
{
    {
        // The failure is stored before the call is posted, so that a status refresh that runs in
        // between already finds it and does not write "Down..." again. The inner scope releases
        // the lock before any widget code can run.
        std::lock_guard lock(g_failuresLock);
        g_failures[song.get()] = failure;
    }
    // The row is looked up when the call runs, by record and not by number, because the list may
    // have changed by then. The loop does not stop at a match: a song that fills several rows gets
    // the text in each of them.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [song, failure, inPlayer] {
        if (ISongRows* list = ShownSongList()) {
            for (int row = 0; row < list->SongRowCount(); ++row) {
                if (list->SongAtRow(row) == song)
                    list->SetRowStatusText(row, failure.row);
            }
        }
        if (CChildViewMusicBoxViewRightPlayer* player = CChildViewMusicBoxViewRightPlayer::Instance();
            player && inPlayer)
            player->ShowDownloadFailure(song, failure.player);
    });
}

/// How soon a streamed song's start sees that the pieces it waits for are there: the wait of a poll, and the progress
/// steps before it, which take no longer, kept its sound back by as much again.
constexpr auto kStreamPoll = std::chrono::milliseconds(20);
// Also the pause between two steps of a row's progress text in ApplyTorrentStatus.
constexpr auto kNoticeStep = std::chrono::milliseconds(10);

// A static inside a function exists from its first use, whatever the order in which the program's
// globals are set up.
std::function<ISongRows*()>& ShownListProvider()
{
    static std::function<ISongRows*()> provider;
    return provider;
}

/// Runs `call` on the UI thread with the player, when there still is one then.
void PostToPlayer(std::function<void(CChildViewMusicBoxViewRightPlayer&)> call)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), [call = std::move(call)] {
        if (CChildViewMusicBoxViewRightPlayer* player = CChildViewMusicBoxViewRightPlayer::Instance())
            call(*player);
    });
}

// The start threads pass a percentage with the song while they buffer, and 0 with a null song when
// no buffering is under way.
void PostBufferingNotice(int value, SongRecord song)
{
    PostToPlayer([value, song = std::move(song)](CChildViewMusicBoxViewRightPlayer& player) {
        player.OnBufferingNotice(value, song);
    });
}

void PostPlayRequest(std::unique_ptr<MUSIC_PLAY_REQUEST> request)
{
    // Capturing the unique_ptr itself would make the lambda move-only. The shared_ptr keeps it
    // copyable, while the request still has one owner, the inner pointer, which the player empties
    // by moving from it.
    auto shared = std::make_shared<std::unique_ptr<MUSIC_PLAY_REQUEST>>(std::move(request));
    // From a start thread this is queued; on the application object's own thread it runs at once,
    // as for a replay from PlaySong. When no player is left, the engine still goes to
    // MusicPlayerDeleteAsync; a replay carries none, so there is nothing to delete.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [shared] {
        if (CChildViewMusicBoxViewRightPlayer* player = CChildViewMusicBoxViewRightPlayer::Instance())
            player->OnPlayRequest(std::move(*shared));
        else if (*shared && (*shared)->engine)
            MusicPlayerDeleteAsync(std::move((*shared)->engine));
    });
}

// Carries the number of the start, so that the receiver can tell a replaced start from the present
// one. `buffering` is true from StreamSongThread and false from OpenSongThread.
void PostStartFailed(uint64_t start, bool buffering)
{
    PostToPlayer(
        [start, buffering](CChildViewMusicBoxViewRightPlayer& player) { player.OnStartFailed(start, buffering); });
}

/// What a start thread asks of the player: whether its start is still the one under way.
struct StartTicket {
    // Used directly on the start thread, for StillCurrent and for the stage, so the player has to
    // outlive the start threads.
    CChildViewMusicBoxViewRightPlayer* player;
    uint64_t start;
    SongRecord song;
    // A null pointer counts as not stopped.
    const std::atomic<bool>* stop;

    bool Stopped() const { return stop && stop->load(); }
    // Start 5 may still be buffering when the user picks a song again: PlaySong raises startSerial
    // to 6, and ticket 5 fails here at its next poll, even if it was the same song.
    bool StillCurrent() const
    {
        return !Stopped() && player->startSerial.load() == start && player->currentSong.Get() == song;
    }
};

// Builds the engine for a song whose file is complete. An engine that did not build, or that was
// overtaken meanwhile, goes to MusicPlayerDeleteAsync; otherwise it travels on inside the request.
void OpenSongThread(StartTicket ticket, std::unique_ptr<MUSIC_PLAY_REQUEST> request)
{
    const BusyScope busy;
    PostBufferingNotice(0, nullptr);
    auto engine = std::make_unique<CMusicPlayerEngine>(request->path, request->window, false);
    if (!engine->Built()) {
        MusicPlayerDeleteAsync(std::move(engine));
        PostStartFailed(ticket.start, false);
        return;
    }
    // Tested after the build, because another song may have been picked while it ran. The request
    // carries its number too, for the time until the posted call reaches the player.
    if (!ticket.StillCurrent()) {
        MusicPlayerDeleteAsync(std::move(engine));
        return;
    }
    request->engine = std::move(engine);
    PostPlayRequest(std::move(request));
}

// Works in three phases: it sets the range to stream, polls until the engine reports 100 percent
// of it, then builds the player engine on top of the torrent. A return without a message means
// that the ticket is no longer current, so there is no start left to report on.
void StreamSongThread(StartTicket ticket, std::unique_ptr<MUSIC_PLAY_REQUEST> request)
{
    const BusyScope busy;
    MY_MUSIC_ITEM& song = *request->song;
    if (!ticket.StillCurrent())
        return;
    if (!BtEngineSetStreamRange(song, request->fileOffset, request->fileSize))
        return PostStartFailed(ticket.start, true);
    int percent = BtEngineGetRangePercent(song, request->fileOffset, request->fileSize);
    // Starting at -1 makes the first round announce 0 as well.
    int shown = -1;
    while (percent < 100 && ticket.StillCurrent()) {
        if (BtEngineTorrentFailed(song.infoHash))
            return PostStartFailed(ticket.start, true);
        // The steps take no longer than a poll: the song must not wait for its own progress to be shown.
        const auto step = std::min<std::chrono::microseconds>(kNoticeStep, kStreamPoll / std::max(percent - shown, 1));
        // Announces the values between the last one shown and the new one. From 3 to 8 there are
        // five steps, and 20 / 5 gives 4 ms for each; a single step is held to 10 ms. When the
        // percentage has not risen, the divisor is kept at 1 and the loop posts nothing.
        for (int i = shown + 1; i <= percent && ticket.StillCurrent(); ++i) {
            PostBufferingNotice(i, request->song);
            std::this_thread::sleep_for(step);
        }
        // If the engine reports less than before, `shown` stays where it was, so that no value is
        // announced twice.
        shown = std::max(shown, percent);
        std::this_thread::sleep_for(kStreamPoll);
        if (ticket.StillCurrent())
            percent = BtEngineGetRangePercent(song, request->fileOffset, request->fileSize);
    }
    // The loop ends both at 100 percent and for a replaced start; this tells the two apart.
    if (!ticket.StillCurrent())
        return;
    PostBufferingNotice(0, nullptr);
    // PlaySong turns a song away while a start is in progress with the stage Idle. Opening, like
    // Buffering, therefore lets the user replace this start while the build may still wait for
    // data.
    ticket.player->stage = SongStartStage::Opening;
    // Building the graph reads the song's header and index, which may wait for pieces still to come: a start that is
    // replaced meanwhile ends those reads, so that they neither hold this thread nor compete with the new song.
    const auto readCancel = std::make_shared<TorrentReadCancel>();
    // The engine's constructor blocks this thread, so a second one has to watch the ticket, with a
    // delay of about one poll. It may hold the ticket by reference because it is joined before
    // this function ends; a jthread does that by itself if the constructor throws.
    std::jthread watch([&ticket, readCancel](std::stop_token building) {
        while (!building.stop_requested()) {
            if (!ticket.StillCurrent())
                return readCancel->Cancel();
            std::this_thread::sleep_for(kStreamPoll);
        }
    });
    TorrentSong torrent{request->song, request->fileSize, request->fileOffset, readCancel};
    auto engine = std::make_unique<CMusicPlayerEngine>(request->path, request->window, false, std::move(torrent));
    watch.request_stop();
    // Joined before the source's cancel is replaced, so that the watch cannot be inside Cancel at
    // that moment.
    watch.join();
    readCancel->SetSourceCancel({});
    // The ticket is tested before Built: a build whose reads were cancelled for a newer start must
    // not be reported as a failure of this song.
    if (!ticket.StillCurrent()) {
        MusicPlayerDeleteAsync(std::move(engine));
        return;
    }
    if (!engine->Built()) {
        MusicPlayerDeleteAsync(std::move(engine));
        return PostStartFailed(ticket.start, true);
    }
    // Set before the request is posted. From here PlaySong turns further songs away for as long as
    // startInProgress stays set.
    ticket.player->stage = SongStartStage::Idle;
    request->engine = std::move(engine);
    PostPlayRequest(std::move(request));
}

/// Threads of the song starts, which the program waits for at exit.
CJoinedThreads& Starts()
{
    static CJoinedThreads starts;
    return starts;
}

void RunStartThread(std::function<void()> body)
{
    // The stop token is not passed on. A start ends early through its ticket, so the closing flag
    // must be set before the threads are joined, or a start that is still buffering would hold up
    // the exit.
    Starts().Start([body = std::move(body)](const std::stop_token&) { body(); });
}

// Gives the extension with its dot. A dot counts only after the last separator of either kind:
// "a/song.mp3" gives ".mp3", while "a.b/song" gives an empty string, as does a path without a dot.
QString ExtensionOf(const QString& path)
{
    const int slash = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    const int dot = path.lastIndexOf('.');
    return dot > slash ? path.mid(dot) : QString();
}

/// Leaves a leading number of a progress text, or 0.
int LeadingNumber(const QString& text)
{
    // Reads back the percentage that FormatProgressText put first: "37%,12.5kB/s,3P" gives 37, and
    // "Down..." gives 0.
    int n = 0;
    for (const QChar c : text) {
        if (!c.isDigit())
            break;
        n = n * 10 + c.digitValue();
    }
    return n;
}

} // namespace

// Spreads the cache over two levels of folders named after the first two characters of the hash:
// one that starts with 37 lands below /3/7/. `fileName` matters for File alone, and Resume gives
// the folder itself, with its closing slash.
QString SongCachePath(const InfoHash& infoHash, SongCacheKind kind, bool createFolders, const QString& fileName)
{
    const QString hash = QString::fromStdString(HexText(infoHash));
    const QString cache = GetModuleFolderPath(QStringLiteral("Cache"));
    const QString shard = QStringLiteral("/%1/%2/").arg(hash.at(0)).arg(hash.at(1));
    const QString torrentFolder = cache + QStringLiteral("/$Torrent$") + shard;
    const QString resumeFolder = cache + QStringLiteral("/$Resume$") + shard;
    // Makes the torrent and resume folders, whichever kind is asked for; the folder below $Files$
    // is not made here.
    if (createFolders) {
        QDir().mkpath(torrentFolder);
        QDir().mkpath(resumeFolder);
    }
    switch (kind) {
    case SongCacheKind::Torrent:
        return torrentFolder + hash + QStringLiteral(".torrent");
    case SongCacheKind::Resume:
        return resumeFolder;
    case SongCacheKind::File:
        break;
    }
    return cache + QStringLiteral("/$Files$") + shard + fileName;
}

void SetShownSongListProvider(std::function<ISongRows*()> provider)
{
    ShownListProvider() = std::move(provider);
}

ISongRows* ShownSongList()
{
    // Calling an empty std::function would throw, so until a provider is set the answer is null.
    return ShownListProvider() ? ShownListProvider()() : nullptr;
}

// Chooses in four passes: a selected list with a caption of its own, then a selected one still
// called "New Item", then the first with its own caption, then the first of all. With "Rock"
// unselected and "New Item" selected, the second pass takes "New Item"; with neither selected,
// "Rock" wins. Without entries nothing is added.
void AddSongToFavouriteList(const std::vector<FavouriteListEntry>& favourites, const SongRecord& song)
{
    const QString newItem = Tr(kNewItemText);
    const FavouriteListEntry* target = nullptr;
    const auto first = [&](auto&& test) -> const FavouriteListEntry* {
        for (const FavouriteListEntry& entry : favourites)
            if (test(entry))
                return &entry;
        return nullptr;
    };
    target = first([&](const FavouriteListEntry& e) { return e.selected && e.caption != newItem; });
    if (!target)
        target = first([](const FavouriteListEntry& e) { return e.selected; });
    if (!target)
        target = first([&](const FavouriteListEntry& e) { return e.caption != newItem; });
    if (!target && !favourites.empty())
        target = &favourites.front();
    if (target && target->addSong)
        target->addSong(song, true);
}

void StartSong(ISongRows& list, int row, bool play)
{
    if (row < 0 || row >= list.SongRowCount())
        return;
    const SongRecord song = list.SongAtRow(row);
    if (!song)
        return;
    // Counted ahead of the state test, so a start that the test turns away is counted as well.
    IncrementSongPlayCount(*song);
    const SongState state = song->State();
    // A row in some other state, such as New, goes on only if it already shows a status text.
    const bool examined = state == SongState::Online || state == SongState::Local || state == SongState::Requested;
    if (!examined && list.RowStatusText(row).isEmpty())
        return;
    // Settled before the request goes out, because NotifySongTorrentReady reads the flag on the
    // service's thread once the torrent is there. A start without `play` also withdraws an earlier
    // wish to play.
    if (play)
        song->SetFlag(SongFlag::kPlayWhenReady);
    else
        song->ClearFlag(SongFlag::kPlayWhenReady);
    // Requested is not among these states, so starting a row again while its request runs goes to
    // PlayItem and sends no second request.
    if (state == SongState::New || state == SongState::Online || state == SongState::Waiting) {
        song->SetState(SongState::Requested);
        list.SetRowStatusText(row, Tr(kDownText));
        if (list.ContentService()) {
            // Such a song needs no request: its file is given priority in the engine, and PlayItem
            // can follow at once. The other branch plays later, through NotifySongTorrentReady.
            if (song->HasFlag(SongFlag::kTorrentFile)) {
                BtEnginePrioritizeFile(*song);
                if (play)
                    list.PlayItem(row);
            } else {
                RequestSongDownload(list, song, row);
            }
        }
    } else {
        list.PlayItem(row);
    }
    if (!list.IsFavouriteList())
        AddSongToFavouriteList(list.FavouriteLists(), song);
}

void RequestSongDownload(ISongRows& list, const SongRecord& song, int row)
{
    CBtService* service = list.ContentService();
    if (!service)
        return;
    const QString base = ContentServiceUrl();
    const QString fcrc = QString::fromStdString(HexText(song->fileHash));
    const qint64 size = song->SizeOrIndex();
    const QString pathText = GetSongPathText(*song);
    const QString extension = ExtensionOf(pathText);
    SongTorrentRequest request;
    request.song = song;
    // Neither callback below uses the row number; both find the song again by its record.
    request.notification = uint32_t(row);
    // The extension brings its own dot, hence none before %3: a size of 4096 and ".mp3" end the
    // name in ".4096.mp3".
    request.songPath = QStringLiteral("%1.%2%3").arg(fcrc).arg(size).arg(extension);
    request.torrentPath = SongCachePath(song->infoHash, SongCacheKind::Torrent, true);
    // The length limit is applied to the encoded URL, in which escapes have already lengthened the
    // text.
    request.requestUrl =
        QString::fromLatin1(
            QUrl(QStringLiteral("%1/qdepot/ReqID.ASP?ext=zip&fcrc=%2&fsize=%3").arg(base, fcrc).arg(size)).toEncoded())
            .left(2083);
    request.webSeeds = SongWebSeeds(base.toStdString(), *song, pathText.toStdString());
    request.trackers = Product().Settings.ReadString(kMusicBoxSection, MusicBoxService::kTrackers).toStdString();
    // The old failure goes before the new request is sent; done afterwards, this could erase a
    // failure that the new request had already reported.
    ForgetFailure(*song);
    service->RequestSongTorrent(
        std::move(request), NotifySongTorrentReady, [](const SongRecord& failed, uint32_t, ServiceOutcome outcome) {
            // The flag is read when the failure arrives, so a start made since the request decides
            // whether the player shows it.
            ShowFailure(failed, ServiceFailure(outcome), failed->HasFlag(SongFlag::kPlayWhenReady));
        });
}

void NotifySongTorrentReady(const SongRecord& song, uint32_t)
{
    if (!song || !song->HasFlag(SongFlag::kPlayWhenReady))
        return;
    // Cleared before the call is posted, so that a second notice for the same request does not
    // play the song again.
    song->ClearFlag(SongFlag::kPlayWhenReady);
    // The list may have changed since the request: the song is looked up in the one shown when the call arrives.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [song] {
        ISongRows* list = ShownSongList();
        if (!list)
            return;
        // Stops at the first match, since a song in several rows is to be played once.
        for (int row = 0; row < list->SongRowCount(); ++row) {
            if (list->SongAtRow(row) == song)
                return list->PlayItem(row);
        }
    });
}

// Leads to one of three starts: a rewind of the engine that already holds the song, a thread that
// opens a complete or local file, or a thread that streams. They share the request filled in here
// and differ in who supplies the engine.
void PlaySong(const SongRecord& song)
{
    if (!song)
        return;
    CChildViewMusicBoxViewRightPlayer* player = CChildViewMusicBoxViewRightPlayer::Instance();
    if (!player)
        return;
    UnscrambleMusicItemStrings(*song);
    auto [title, artist] = GetSongTitleAndArtist(*song);
    QString path = GetSongPathText(*song);
    const bool local = IsLocalSongFile(*song);
    BtTorrentStatus status;
    std::string name;
    BtEngineGetTorrentStatus(&status, song.get(), &name);
    if (!local) {
        // The cache folder already ends in a slash, so leading separators are taken off the
        // torrent's name: "/disc/a.mp3" becomes "disc/a.mp3".
        QString file = QString::fromStdString(name);
        while (file.startsWith('\\') || file.startsWith('/'))
            file.remove(0, 1);
        path = SongCachePath(song->infoHash, SongCacheKind::File, false, file);
    }
    // Opening a complete file leaves the stage Idle and cannot be replaced halfway, so the new
    // song is ignored. A start that is buffering or opening from the torrent can be replaced, and
    // goes on below.
    if (player->startInProgress && player->stage == SongStartStage::Idle)
        return;

    player->startInProgress = true;
    auto request = std::make_unique<MUSIC_PLAY_REQUEST>();
    player->OnMusicPlayerPause();
    player->SetTransportEnabled(false);
    player->stage = SongStartStage::Idle;
    player->playLocalFile = local;
    request->fileOffset = status.offset;
    request->fileSize = status.size;
    request->stop = &Product().Closing;
    request->song = song;
    request->path = path;
    request->title = title;
    request->artist = artist;
    request->window = player->EngineWindow();
    // Makes the tickets of earlier starts stale at once; a streaming thread notices at its next
    // poll.
    request->start = ++player->startSerial;

    // Again the song that the engine holds: from its start, without a new graph.
    if (player->engine() && player->engineSong() == song) {
        // The player keeps its engine, so the request carries none and no thread is started.
        request->replay = true;
        player->currentSong.Set(song);
        MusicPlayerSeek(player->engine(), 0, SeekReason::ThumbReleased);
        PostPlayRequest(std::move(request));
        return;
    }
    // Must precede the thread: StillCurrent compares this song, and a thread that ran first would
    // find the former one and give up without a message.
    player->currentSong.Set(song);
    // Made before the request is moved into a lambda, since it reads the number and the stop flag
    // from it.
    const StartTicket ticket{player, request->start, song, request->stop};
    if (status.percent == 100 || local) {
        // std::function needs a copyable target, so the request crosses in a shared_ptr, and the
        // thread moves its contents into a unique_ptr of its own.
        RunStartThread([ticket, request = std::shared_ptr<MUSIC_PLAY_REQUEST>(std::move(request))]() mutable {
            OpenSongThread(ticket, std::make_unique<MUSIC_PLAY_REQUEST>(std::move(*request)));
        });
        return;
    }
    // Set before the thread starts, because the thread moves the stage on to Opening and Idle
    // itself and a later write here would undo that.
    player->stage = SongStartStage::Buffering;
    player->OnBufferingNotice(0, song);
    RunStartThread([ticket, request = std::shared_ptr<MUSIC_PLAY_REQUEST>(std::move(request))]() mutable {
        StreamSongThread(ticket, std::make_unique<MUSIC_PLAY_REQUEST>(std::move(*request)));
    });
}

void WaitForSongStarts()
{
    Starts().JoinAll();
}

// The percentage has to stay in front, where LeadingNumber looks for it. Units are decimal: 12,500
// gives "12.5kB/s" and 1,300,000 gives "1.3MB/s", while exactly 1,000,000 still reads
// "1000.0kB/s".
QString FormatProgressText(int percent, const BtTorrentStatus& status)
{
    const double rate = status.downloadRate;
    if (rate > 1'000'000)
        return QString::asprintf("%d%%,%.1fMB/s,%dP", percent, rate / 1000 / 1000, status.peers);
    return QString::asprintf("%d%%,%.1fkB/s,%dP", percent, rate / 1000, status.peers);
}

void ApplyTorrentStatus(ISongRows& list, BtStatusResult code, int row, MY_MUSIC_ITEM& song,
                        const BtTorrentStatus& status)
{
    // The engine does not know the torrent while the service is still being asked; the row keeps
    // its text instead of falling back to "Online≈".
    if (song.State() == SongState::Requested && code == BtStatusResult::Unknown)
        return;
    // The cast relies on both enums using the same numbers, so a change in one has to be matched
    // in the other.
    song.SetState(SongState(int(code)));
    if (status.size == 0) {
        // A failed request keeps saying what failed while its magnet link waits for peers.
        if (const std::optional<SongFailure> failure = FailureOf(song); failure && code != BtStatusResult::Unknown)
            list.SetRowStatusText(row, failure->row);
        else
            list.SetRowStatusText(row, Tr(code == BtStatusResult::Unknown ? kOnlineText : kDownText));
        return;
    }
    // A known size means that the torrent has arrived, so an earlier failure is out of date.
    ForgetFailure(song);
    if (status.percent == 100) {
        song.SetState(SongState::Local);
        list.SetRowStatusText(row, Tr(kLocalText));
        return;
    }
    song.SetState(SongState::Downloading);
    const int percent = status.percent;
    // The row's own text is the record of the last percentage. A text without one gives 0, and the
    // new value is then shown without steps.
    const int shown = LeadingNumber(list.RowStatusText(row));
    const auto step = [&](int value) {
        list.SetRowStatusText(row, FormatProgressText(value, status));
        list.RepaintRowsNow();
        std::this_thread::sleep_for(kNoticeStep);
    };
    // A rise shows the last eight values at most, since each step sleeps on the UI thread: from 20
    // to 50 it starts at max(21, 42) and runs from 42 to 49. A fall from 50 to 47 shows 49 and 48.
    // The final value is written after the loops.
    if (shown != 0 && shown < percent) {
        for (int value = std::max(shown + 1, percent - 8); value < percent; ++value)
            step(value);
    } else if (shown != 0 && shown > percent) {
        for (int value = shown - 1; value > percent; --value)
            step(value);
    }
    list.SetRowStatusText(row, FormatProgressText(percent, status));
}

namespace {

// Gives the engine the .torrent files that are already in the cache, for rows whose state is still
// open. A song whose file is missing, empty or refused becomes Online.
void CheckTorrents(ISongRows& list, int first, int last)
{
    if (list.IsTorrentCategoryList())
        return;
    for (int row = first; row <= last; ++row) {
        const SongRecord song = list.SongAtRow(row);
        if (!song)
            continue;
        const SongState state = song->State();
        if (state != SongState::New && state != SongState::Waiting && state != SongState::Unused6 &&
            state != SongState::Unused7)
            continue;
        if (BtEngineHasTorrent(song->infoHash))
            continue;
        UnscrambleMusicItemStrings(*song);
        // Looking must not create folders, hence false. QFileInfo gives size 0 for a missing file,
        // so one test covers missing and empty.
        const QString path = SongCachePath(song->infoHash, SongCacheKind::Torrent, false);
        // The list's own check may have found the song's file meanwhile, on its thread: that state stays.
        if ((QFileInfo(path).size() <= 0 || !BtEngineAddTorrentWithSeeds(song, song->infoHash, path)) &&
            song->ReplaceState(state, SongState::Online))
            list.SetRowStatusText(row, list.RowStatusText(row));
    }
}

void RefreshStatus(ISongRows& list, int first, int last)
{
    for (int row = first; row <= last; ++row) {
        const SongRecord song = list.SongAtRow(row);
        // Both states are settled and need no query; an Online song comes back here once StartSong
        // has made it Requested.
        if (!song || song->State() == SongState::Online || song->State() == SongState::Local)
            continue;
        // Tested before the status, which would otherwise overwrite the text with "Down...".
        if (BtEngineTorrentFailed(song->infoHash)) {
            list.SetRowStatusText(row, Tr(kCannotDownloadRowText));
            continue;
        }
        BtTorrentStatus status;
        const BtStatusResult code = BtEngineGetTorrentStatus(&status, song.get(), nullptr);
        ApplyTorrentStatus(list, code, row, *song, status);
    }
}

} // namespace

void RefreshVisibleStatus(ISongRows& list)
{
    const int count = list.SongRowCount();
    if (!list.IsListVisible() || count == 0 || !list.ContentService() || !BtEngineIsReady())
        return;
    const auto [top, bottom] = list.VisibleRowRange();
    // Takes one row more on either side, held within the list: rows 10 to 20 of 100 become 9 to
    // 21.
    const int first = std::max(top - 1, 0);
    const int last = std::min(bottom + 1, count - 1);
    // Runs first, so that a torrent added from the cache shows its status in the same tick.
    CheckTorrents(list, first, last);
    RefreshStatus(list, first, last);
    // The playing row may be scrolled out of sight, yet its progress is still wanted.
    if (const int playing = list.PlayingRow(); playing >= 0 && playing < count)
        RefreshStatus(list, playing, playing);
}
