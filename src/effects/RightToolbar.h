#pragma once

#include "effects/TaskView.h"
#include "platform/base/Profile.h"
#include "platform/ui/LanguageTexts.h"

#include <QWidget>

class CChildViewMusicBox;
class QTabBar;
class QToolButton;

/// The small button at the right of the bar's header: it hides or shows the task list, and offers a menu of the
/// entries of the first task group.
class mdrToolRightbarShowhide : public QWidget {
    Q_OBJECT

public:
    static constexpr int kButtonId = 24822;
    static constexpr int kFirstTaskCommand = 24823;

    explicit mdrToolRightbarShowhide(QWidget* parent);
    QToolButton& Button() { return *m_button; }

Q_SIGNALS:
    void MenuRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QToolButton* m_button;
    LanguageTexts m_texts{*this};
};

/// The bar at the right edge of the main window: under a header with the title of the task last chosen, the task view
/// with its panels. The task list strip can be hidden, which narrows the bar.
class mdrToolRightbar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTaskList = 33449;
    static constexpr int kMusicBox = 24743;
    static constexpr int kTaskStripWidth = 138;

    /// `settings` holds the hidden flag under the localised name of "Show/Hide Task bar" in "Settings".
    mdrToolRightbar(QWidget* parent, PlaylistBarFactory factory, IRightbarHost* host, Profile settings);
    ~mdrToolRightbar() override;

    /// The width with the task list shown; hidden it is `kTaskStripWidth` less.
    void SetBaseWidth(int width) { m_baseWidth = width; }
    int BarWidth() const;
    static bool IsTaskBarHiddenStored(const Profile& settings);

    void SwitchPanel(int command);
    QWidget* GetVisiblePanel() const;
    void ShowTaskMenu();
    /// The commands of the quick menu, in order: the show/hide item, then the first group's entries.
    std::vector<std::pair<int, QString>> TaskMenuItems() const;
    void RunTaskMenuCommand(int command);
    void ToggleTaskBar();

    mdrToolRightbarViewTask& TaskView() { return m_taskView; }
    /// The music box is built when its tab is first chosen or it is first asked for.
    CChildViewMusicBox& MusicBox();
    /// Null until the music box is built.
    CChildViewMusicBox* BuiltMusicBox() const { return m_musicBox; }
    /// The main window's closing flag, for the music box's content service.
    void SetClosePending(const std::atomic<bool>* closePending);
    QTabBar& Header() { return *m_header; }

Q_SIGNALS:
    /// The music box, and the player in it, are there now.
    void MusicBoxBuilt();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    /// The tabs follow a change of the interface's language: the music box's until the box, built, names it itself.
    void changeEvent(QEvent* event) override;

private:
    void Layout();

    /// Sets the bar's own style sheet before its parts exist, so that each is polished once, as it first shows.
    struct DarkLook {
        explicit DarkLook(QWidget& bar);
    };

    IRightbarHost* m_host;
    Profile m_settings;
    DarkLook m_look;
    mdrToolRightbarViewTask m_taskView;
    QTabBar* m_header;
    mdrToolRightbarShowhide m_showHide;
    CChildViewMusicBox* m_musicBox = nullptr;
    const std::atomic<bool>* m_closePending = nullptr;
    std::vector<QWidget*> m_panels;
    int m_baseWidth = 338;
};
