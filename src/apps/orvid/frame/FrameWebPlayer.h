#pragma once

#include "webserver/WebPlayer.h"

#include <QObject>

class CMainFrame;

/// The main window as the web remote sees it. Lives on the UI thread, where the server runs its calls.
class CFrameWebPlayer final : public QObject, public IWebPlayer {
    Q_OBJECT

public:
    explicit CFrameWebPlayer(CMainFrame& frame);

    WebPlayerState State() override;
    void RunCommand(int command) override;
    void SeekTo(REFERENCE_TIME position) override;
    void SetVolume(int level) override;
    void OpenFile(const QString& path, bool takeFocus) override;
    std::optional<Bytes> CurrentImage() override;
    QString PlaylistFilePath() override;
    std::vector<WebCommandEntry> Commands() override;
    std::optional<WebAttachment> Attachment(uint64_t id) override;

private:
    CMainFrame& m_frame;
    QString m_currentFile; ///< Of the media loaded now.
};
