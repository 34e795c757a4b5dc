#pragma once

// The floating frame that marks the captured rectangle of the screen: a tool window above the others whose inside is
// cut out of it (clicks and the eye pass through), with blinking corner brackets and a small tool bar along its
// bottom. It may follow the pointer.

#include "platform/ui/LanguageTexts.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>

class QHBoxLayout;
class QToolButton;

/// Where the frame is as the pane keeps it, and the frame's arithmetic without a window.
struct ScreenFrameGeometry {
    /// The inner border that is not captured, in pixels.
    static constexpr int kBorder = 4;

    /// The client area's rectangle on the screen, less the border and the tool bar.
    static QRect CaptureRect(QRect client, int toolBarHeight);
    /// The client area whose capture rectangle is `capture`.
    static QRect ClientFor(QRect capture, int toolBarHeight);
    /// The zone in which the pointer moves without taking the frame along.
    static QRect InnerZone(QRect client, int toolBarHeight);
    /// Where the client area goes in follow mode when the pointer moved from `last` to `now`, kept so that its
    /// capture rectangle stays on `screen`.
    static QRect Follow(QRect client, int toolBarHeight, QPoint last, QPoint now, QRect screen);
    /// The corner brackets, in the client area's own pixels.
    static QRegion Brackets(QSize client, int toolBarHeight);
};

class ScreenSize : public QWidget {
    Q_OBJECT

public:
    enum CommandId {
        kRecordCommand = 33362,
        kPauseCommand = 33363,
        kStopCommand = 33364,
        kHideCommand = 33365,
        kPhotoCommand = 33366,
    };
    static constexpr int kTimerMs = 200;
    /// The window's size as made, before the pane places it.
    static constexpr QSize kInitialSize{176, 144};
    /// Of the tool bar and the brackets; the window is see-through at this where a compositor shows it.
    static constexpr int kAlpha = 200;

    ScreenSize();
    ~ScreenSize() override;

    QRect CaptureRect() const;
    /// Moves and sizes the window so that its capture rectangle becomes `rect`.
    void PlaceCaptureRect(QRect rect);
    /// The window's rectangle with the window manager's frame, on the screen.
    QRect WindowRect() const { return frameGeometry(); }
    /// Moves the window so that its frame's top-left lies at that of `rect`, and sizes its client area to hold
    /// `client`.
    void SetWindowPlace(QPoint frameTopLeft, QSize client);
    /// Sizes the client area, keeping its top-left corner.
    void SetClientSize(QSize client);
    void SetFollow(bool follow);
    bool Follows() const { return m_follow; }
    /// While a recording runs the size is fixed.
    void SetResizable(bool resizable);
    bool IsResizable() const { return m_resizable; }
    /// The tool bar's buttons follow the screen recording's state.
    void UpdateButtons(bool canRecord, bool recording, bool hasRecorder, bool paused);
    QToolButton* Button(int command) const;
    int ToolBarHeight() const;
    /// How many times the brackets have changed colour.
    int Ticks() const { return m_ticks; }

Q_SIGNALS:
    void CommandChosen(int command);
    /// The capture rectangle moved or changed its size.
    void CaptureRectChanged(QRect rect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    /// The buttons' texts follow the interface's language.
    void changeEvent(QEvent* event) override;

private:
    void CreateToolBar();
    void FitRecordCaption();
    void ApplyShape();
    void FollowPointer();

    QWidget* m_toolBar = nullptr;
    std::map<int, QToolButton*> m_buttons;
    LanguageTexts m_texts{*this};
    int m_timer = 0;
    int m_ticks = 0;
    bool m_follow = false;
    bool m_resizable = true;
    QPoint m_lastCursor{-1, -1};
};
