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
/// tool bar with its seek bar and status lines along the bottom of the view. They keep their places as the window and
/// the view change size, and the window keeps the skin's shape.
class CMainFrameSkin : public QObject {
    Q_OBJECT

public:
    /// `view` is the video area, whose bottom strip takes the tool bar. The router runs the parts' commands; both
    /// must outlive the parts.
    CMainFrameSkin(QMainWindow& frame, QWidget& view, CommandRouter& commands);
    ~CMainFrameSkin() override;

    /// Makes the parts, in the order caption, tool bar, bottom, left and right edges, top bar. False when one fails.
    bool Create();

    frameCaptionbar& Caption() const { return *m_caption; }
    mdrToolTopbar& Topbar() const { return *m_topbar; }
    CPlayerToolBar& ToolBar() const { return *m_toolBar; }
    CPlayerSeekBar& SeekBar() const;
    CPlayerStatusBar& StatusBar() const;

    /// The part of the view above the tool bar, where the picture goes.
    QRect VideoArea() const;

    /// Shows or hides the caption and the top bar with its menus.
    void ShowCaptionAndMenu(bool show);
    void ShowParts();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AddMenus();
    void PlaceEdges();
    void PlaceToolBar();

    QMainWindow& m_frame;
    QWidget& m_view;
    CommandRouter& m_commands;
    frameCaptionbar* m_caption = nullptr;
    mdrToolTopbar* m_topbar = nullptr;
    frameLeftbar* m_left = nullptr;
    frameRightbar* m_right = nullptr;
    frameBottom* m_bottom = nullptr;
    CPlayerToolBar* m_toolBar = nullptr;
};
