// The subtitle database's three commands: search and upload open the service's pages in the browser; download looks
// the current file up, offers what the service has and opens the chosen subtitles. The exchanges run in a thread of
// their own, with a Cancel button, and every failure is told on the status line; loaded subtitles stay.

#include "apps/orvid/app/AppHelpers.h"
#include "apps/orvid/bars/PlayerPlaylistBar.h"
#include "apps/orvid/dialogs/ChildView.h"
#include "apps/orvid/dialogs/SaveDlg.h"
#include "apps/orvid/dialogs/SubtitleDb.h"
#include "apps/orvid/dialogs/SubtitleDlDlg.h"
#include "apps/orvid/frame/MainFrame.h"
#include "settings/Settings.h"
#include "subtitles/render/RenderedTextSubtitle.h"

#include <QFileInfo>
#include <QProgressDialog>
#include <QThread>

#include <cstdio>

namespace {

// Asks the subtitle database about the current file and opens what the user picks, passing between
// the window's thread and worker threads. A lookup thread hashes the file and reads the answer,
// the window shows the chooser, a second thread downloads, and the window opens the results.
// m_subtitleDbCancel is both the cancel flag that all these steps share and the sign that a
// download is under way, so every ending must reset it. Search and upload only build an address
// from the playlist's hashes and hand it to the browser.
constexpr UiString kLookingUpText{"Looking for subtitles online...", "正在在线查找字幕...", "正在線上尋找字幕..."};
constexpr UiString kDownloadingText{"Downloading subtitles...", "正在下载字幕...", "正在下載字幕..."};
constexpr UiString kCannotHashText{"The file cannot be read, so it cannot be looked up: %1",
                                   "无法读取文件，因此无法查找：%1", "無法讀取檔案，因此無法尋找：%1"};
constexpr UiString kLookupFailedText{"The subtitle database did not answer: %1", "字幕数据库没有回应：%1",
                                     "字幕資料庫沒有回應：%1"};
// Both values go in with a single arg call, so a "%2" inside a subtitle's name stays plain text;
// chained calls would replace it.
constexpr UiString kDownloadFailedText{"Subtitle %1 could not be downloaded: %2", "无法下载字幕 %1：%2",
                                       "無法下載字幕 %1：%2"};
constexpr UiString kNotSubtitleText{"%1 is not a subtitle", "%1 不是字幕文件", "%1 不是字幕檔案"};
constexpr UiString kNoneFoundText{"The subtitle database has no subtitles for this file", "字幕数据库没有此文件的字幕",
                                  "字幕資料庫沒有此檔案的字幕"};
constexpr int kMessageMs = 8000;

/// Over the picture, where a long text has room; on the status line, which shows its start; and on the error output,
/// where it is still seen after both have moved on.
void Tell(CMainFrame& frame, const QString& text)
{
    // Touches widgets, so it must run in the window's thread; the workers post their messages
    // there instead of calling it directly.
    frame.View().ShowMessage(text, kMessageMs);
    frame.ShowStatusMessage(text, kMessageMs);
    std::fprintf(stderr, "Melodra: %s\n", qUtf8Printable(text));
}

bool HasSubtitleDb()
{
    return !CurrentSettings().ISDb.isEmpty();
}

} // namespace

void CMainFrame::AddSubtitleDbCommands()
{
    // With no address there is no service to ask.
    m_commands.Add(
        Command::SubtitleDbSearch, [this] { OpenSubtitleDbPage("/index.php?"); }, [] { return HasSubtitleDb(); });
    m_commands.Add(
        Command::SubtitleDbUpload, [this] { OpenSubtitleDbPage("/ul.php?"); }, [] { return HasSubtitleDb(); });
    // Disabled while m_subtitleDbCancel is set, so a second download cannot start while the first
    // runs or its chooser is open.
    m_commands.Add(
        Command::SubtitleDbDownload, [this] { OnSubtitleDbDownload(); },
        [this] { return HasSubtitleDb() && !m_subtitleDbCancel && m_iMediaLoadState == LoadState::Loaded; });
}

void CMainFrame::OpenSubtitleDbPage(const char* page)
{
    CPlayerPlaylistBar* bar = PlaylistBar();
    if (!bar)
        return;
    std::vector<filehash> files;
    // The hashing is done here, in the calling thread, and the browser opens only once it has
    // finished.
    HashPlaylistFiles(bar->Service().Playlist(), CurrentSettings().MediaFormats, files);
    OpenInBrowser(
        SubtitleDbUrl(CurrentSettings().ISDb, page + BuildSubtitleDbQuery(files)).toString(QUrl::FullyEncoded));
}

void CMainFrame::OnSubtitleDbDownload()
{
    const QString path = CurrentPlaylistFile();
    if (path.isEmpty() || m_subtitleDbCancel)
        return;
    // Copied before the thread starts, so the workers never read the settings while the window may
    // change them.
    const QString server = CurrentSettings().ISDb;
    // Each lambda holds its own share, so the flag outlives the reset of m_subtitleDbCancel and
    // can still be read afterwards.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_subtitleDbCancel = cancel;
    // A range of 0 to 0 shows a busy bar, as the length of the wait is unknown.
    auto* progress = new QProgressDialog(Tr(kLookingUpText), Tr(kCancelText), 0, 0, this);
    progress->setAttribute(Qt::WA_DeleteOnClose);
    progress->setMinimumDuration(300);
    connect(progress, &QProgressDialog::canceled, this, [cancel] { *cancel = true; });
    // The dialog deletes itself when closed, so later steps must check this pointer before using
    // it.
    const QPointer<QProgressDialog> progressPtr(progress);
    // Runs in the window's thread at every end of the exchange. A path that missed it would leave
    // the download command disabled.
    const auto finish = [this, progressPtr] {
        m_subtitleDbCancel.reset();
        // Closing the dialog would say Cancel.
        if (progressPtr) {
            progressPtr->disconnect(this);
            progressPtr->close();
        }
    };

    QThread* lookup = QThread::create([this, path, server, cancel, finish, progressPtr] {
        filehash file;
        if (!ComputeFileHash(path, file)) {
            QMetaObject::invokeMethod(this, [this, path, finish] {
                finish();
                Tell(*this, Tr(kCannotHashText).arg(QFileInfo(path).fileName()));
            });
            return;
        }
        InternetRead read = ReadInternetUrl(SubtitleDbUrl(server, "/index.php?" + BuildLookupQuery(file)),
                                            kIsdbAnswerLimit, kIsdbTimeOutMs, cancel.get());
        QMetaObject::invokeMethod(this, [this, read, server, cancel, finish, progressPtr] {
            // Checked before the read's result, so that a cancelled read is not reported as a
            // failure of the service.
            if (cancel->load()) {
                finish();
                return;
            }
            if (!read.ok) {
                finish();
                Tell(*this, Tr(kLookupFailedText).arg(read.error));
                return;
            }
            const IsdbAnswer answer = ParseIsdbAnswer(read.body);
            // The chooser still opens after this message, with an empty list.
            if (answer.movies.empty())
                Tell(*this, Tr(kNoneFoundText));
            CSubtitleDlDlg chooser(answer.movies, this);
            if (chooser.exec() != QDialog::Accepted) {
                finish();
                return;
            }
            if (progressPtr)
                progressPtr->setLabelText(Tr(kDownloadingText));
            // Taken out by value, since the chooser is gone by the time the download thread uses
            // them.
            const std::vector<isdb_subtitle> chosen = chooser.Chosen();
            const bool replace = chooser.Replace();
            const QByteArray ticket = answer.ticket;
            QThread* download = QThread::create([this, chosen, replace, ticket, server, cancel, finish] {
                std::vector<std::pair<QString, QByteArray>> bodies;
                QStringList failures;
                for (const isdb_subtitle& sub : chosen) {
                    // Looked at before each subtitle, so cancelling also skips those not yet
                    // begun.
                    if (cancel->load())
                        break;
                    InternetRead got =
                        ReadInternetUrl(SubtitleDbUrl(server, "/dl.php?" + BuildDownloadQuery(sub.id, ticket)),
                                        kIsdbSubtitleLimit, kIsdbTimeOutMs, cancel.get());
                    const QString name = QString::fromUtf8(sub.name);
                    if (got.ok)
                        bodies.emplace_back(name, std::move(got.body));
                    else if (!cancel->load())
                        failures << Tr(kDownloadFailedText).arg(name, got.error);
                }
                // Sent once, after the last subtitle, so a cancelled download opens nothing, not
                // even what had already arrived.
                QMetaObject::invokeMethod(this, [this, bodies, failures, replace, cancel, finish] {
                    // Disconnects the dialog before closing it, so the flag read next tells of a
                    // real Cancel and not of this closing.
                    finish();
                    if (cancel->load())
                        return;
                    OpenDownloadedSubtitles(bodies, replace);
                    if (!failures.isEmpty())
                        Tell(*this, failures.join(QStringLiteral("; ")));
                });
            });
            connect(download, &QThread::finished, download, &QObject::deleteLater);
            // Takes the lookup's place: posting this step was the lookup's last act, so from here
            // on StopSubtitleDb has the download to wait for.
            m_subtitleDbThread = download;
            download->start();
        });
    });
    connect(lookup, &QThread::finished, lookup, &QObject::deleteLater);
    m_subtitleDbThread = lookup;
    lookup->start();
}

void CMainFrame::StopSubtitleDb()
{
    // Set before the wait, which would otherwise last until the running read ended by itself.
    if (m_subtitleDbCancel)
        *m_subtitleDbCancel = true;
    // A cancelled read ends within its poll; what it then posts to this window is dropped with the window.
    if (m_subtitleDbThread)
        m_subtitleDbThread->wait();
}

void CMainFrame::OpenDownloadedSubtitles(const std::vector<std::pair<QString, QByteArray>>& bodies, bool replace)
{
    std::vector<ComPtr<ISubStream>> opened;
    QStringList failures;
    for (const auto& [name, body] : bodies) {
        const auto provider = MakeCom<CRenderedTextSubtitle>(&m_csSubLock);
        // Text that opens but holds no stream counts as a failure too. The stream is named after
        // the file without its last suffix: "film.en.srt" gives "film.en".
        if (provider->OpenFromMemory(AsBytes(body), kDefaultCharSet, QFileInfo(name).completeBaseName()) &&
            provider->GetStreamCount() > 0)
            opened.push_back(ComPtr<ISubStream>(provider.Get()));
        else
            failures << Tr(kNotSubtitleText).arg(name);
    }
    if (!failures.isEmpty())
        Tell(*this, failures.join(QStringLiteral("; ")));
    // Nothing is taken away unless something came to take its place.
    if (opened.empty())
        return;
    // Becomes the index of the first new stream. Added after providers with 2 and 1 streams it is
    // 3; after a replacement it is 0.
    int first = 0;
    {
        // Clearing, counting and inserting happen under one lock, so no other holder of it sees
        // the list half changed. The parsing is already done by then.
        const CAutoLock lock(m_csSubLock);
        if (replace)
            m_pSubStreams.clear();
        for (const ComPtr<ISubStream>& stream : m_pSubStreams)
            first += stream->GetStreamCount();
        m_pSubStreams.insert(m_pSubStreams.end(), opened.begin(), opened.end());
    }
    // Selects the first of the new subtitles, whatever was chosen before.
    m_iSubtitleSel = first;
    SelectSubtitleStream(true);
}
