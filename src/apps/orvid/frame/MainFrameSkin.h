#pragma once

#include "platform/ui/UiString.h"

#include <QObject>

class CommandRouter;
class CPlayerSeekBar;
class CPlayerStatusBar;
class CPlayerToolBar;
class frameBottom;
class frameCaptionbar;
class frameLeftbar;
class frameRightbar;
class mdrToolTopbar;
class QMainWindow;
class QWidget;

inline constexpr UiString kReadyText{"Ready", "就绪", "就緒"};

/// The main window's skinned parts: the caption and the top bar above everything, the edges round it, and the player's
/// tool bar with its seek bar and status lines, which the preview window holds in its bottom strip. They keep their
/// places as the window changes size, and the window keeps the skin's shape.
class CMainFrameSkin : public QObject {
    Q_OBJECT

public:
    /// `playerStrip` is the window whose bottom strip takes the tool bar, which it places. The router runs the parts'
    /// commands; both must outlive the parts.
    CMainFrameSkin(QMainWindow& frame, QWidget& playerStrip, CommandRouter& commands);
    ~CMainFrameSkin() override;

    /// Makes the parts, in the order caption, tool bar, bottom, left and right edges, top bar. False when one fails.
    bool Create();

    frameCaptionbar& Caption() const { return *m_caption; }
    mdrToolTopbar& Topbar() const { return *m_topbar; }
    CPlayerToolBar& ToolBar() const { return *m_toolBar; }
    CPlayerSeekBar& SeekBar() const;
    CPlayerStatusBar& StatusBar() const;

    /// Shows or hides the caption and the top bar with its menus.
    void ShowCaptionAndMenu(bool show);
    void ShowParts();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AddMenus();
    void PlaceEdges();

    QMainWindow& m_frame;
    QWidget& m_playerStrip;
    CommandRouter& m_commands;
    frameCaptionbar* m_caption = nullptr;
    mdrToolTopbar* m_topbar = nullptr;
    frameLeftbar* m_left = nullptr;
    frameRightbar* m_right = nullptr;
    frameBottom* m_bottom = nullptr;
    CPlayerToolBar* m_toolBar = nullptr;
};
