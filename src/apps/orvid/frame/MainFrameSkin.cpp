/*
 * Makes the skinned parts of the main window, lays them out round its content and keeps them
 * there. Create has to succeed before anything else is called, because the other methods use the
 * part pointers without testing them. PlaceEdges is the one place that computes the geometry; it
 * runs at the end of Create, when the caption is shown or hidden, and from the event filter when
 * the window changes size or state. The contents margins set beside it keep the window's own
 * layout clear of the edges.
 */
#include "apps/orvid/frame/MainFrameSkin.h"

#include "apps/orvid/bars/PlayerStatusBar.h"
#include "apps/orvid/bars/PlayerToolBar.h"
#include "content/ProductContext.h"
#include "platform/ui/CommandRouter.h"
#include "skin/AlphaButton.h"
#include "skin/FrameBars.h"
#include "skin/HtmlAbout.h"
#include "skin/Skin.h"
#include "skin/SkinFile.h"
#include "skin/SkinTexts.h"
#include "skin/Topbar.h"

#include <QEvent>
#include <QMainWindow>
#include <QMenu>

// The window becomes the parent and so deletes this object; no part exists until Create.
CMainFrameSkin::CMainFrameSkin(QMainWindow& frame, QWidget& playerStrip, CommandRouter& commands)
    : QObject(&frame), m_frame(frame), m_playerStrip(playerStrip), m_commands(commands)
{}

CMainFrameSkin::~CMainFrameSkin() = default;

CPlayerSeekBar& CMainFrameSkin::SeekBar() const
{
    return m_toolBar->SeekBar();
}

CPlayerStatusBar& CMainFrameSkin::StatusBar() const
{
    return m_toolBar->StatusBar();
}

bool CMainFrameSkin::Create()
{
    // The skin draws the caption and the edges, so the window has none of its own.
    m_frame.setWindowFlag(Qt::FramelessWindowHint);
    // The icon is optional: a skin without one leaves the window's icon alone.
    const QImage icon = LoadSkinBitmap(Skin().SkinPath(), "Globals", "AppIcon");
    if (!icon.isNull())
        m_frame.setWindowIcon(QIcon(QPixmap::fromImage(icon)));

    m_caption = new frameCaptionbar;
    m_toolBar = new CPlayerToolBar(m_commands);
    m_bottom = new frameBottom;
    m_left = new frameLeftbar;
    m_right = new frameRightbar;
    m_topbar = new mdrToolTopbar;
    // The calls stop at the first failure, so the parts after it are constructed but not created.
    if (!m_caption->Create(m_frame) || !m_toolBar->Create(m_playerStrip) || !m_bottom->Create(m_frame) ||
        !m_left->Create(m_frame) || !m_right->Create(m_frame) || !m_topbar->Create(m_frame, m_commands))
        return false;
    // The top bar is the window's menu bar, so that the window's menus land in it; the caption lies above it.
    m_frame.setMenuBar(m_topbar);
    Product().Ui.topBarHeight = m_topbar->GetLayoutHeight();
    // The buttons of the play and audio-channel modes belong on the strip; the skin button has nothing to do.
    for (const Command command : {Command::VideoRepeat, Command::AudioChannel}) {
        if (AlphaButton* button = m_toolBar->Button(command))
            button->show();
    }
    m_toolBar->StatusBar().SetStatusMessage(Tr(kReadyText));
    m_toolBar->StatusBar().SetStatusTimerText(QStringLiteral("00:00/00:00"));

    AddMenus();
    // The title may have been set before the connection exists, so it is copied once by hand.
    m_caption->SetTitle(m_frame.windowTitle());
    connect(&m_frame, &QWidget::windowTitleChanged, m_caption, &frameCaptionbar::SetTitle);

    m_frame.setContentsMargins(m_left->Thickness(), m_caption->height(), m_right->Thickness(), m_bottom->Thickness());
    // Installed only now, because the filter leads to PlaceEdges, which needs every part.
    m_frame.installEventFilter(this);
    PlaceEdges();
    return true;
}

void CMainFrameSkin::AddMenus()
{
    // The top bar's open item is the window's own open command.
    m_commands.Add(
        Command::TopbarOpenFile, [this] { m_commands.Send(Command::OpenFile); },
        [this] { return m_commands.StateOf(Command::OpenFile); });
    m_commands.Add(Command::About, [] {
        HtmlAbout about;
        about.exec();
    });
    auto* menu = new QMenu(m_caption);
    m_commands.AddMenuItem(*menu, Command::About, Tr(kAboutMenuText));
    m_commands.AddMenuItem(*menu, Command::ShowUsage, Tr(kUsageMenuText));
    m_commands.AddMenuItem(*menu, Command::HomePage, Tr(kHomePageMenuText));
    menu->addSeparator();
    // The menu clicks the caption's own buttons, so both ways to minimise or close run the same
    // code.
    menu->addAction(Tr(kMinimizeText), m_caption, [this] { m_caption->MinimizeButton()->click(); });
    menu->addAction(Tr(kCloseText), m_caption, [this] { m_caption->CloseButton()->click(); });
    m_caption->SetIconMenu(menu);
}

void CMainFrameSkin::ShowCaptionAndMenu(bool show)
{
    m_caption->setVisible(show);
    m_topbar->setVisible(show);
    // A hidden caption gives its height back to the content; the other three margins do not
    // change.
    m_frame.setContentsMargins(m_left->Thickness(), show ? m_caption->height() : 0, m_right->Thickness(),
                               m_bottom->Thickness());
    PlaceEdges();
}

void CMainFrameSkin::ShowParts()
{
    for (QWidget* part : std::initializer_list<QWidget*>{m_bottom, m_caption, m_topbar, m_left, m_right, m_toolBar})
        part->show();
}

// The side edges fill what the caption and the bottom edge leave. In a window 600 high, with a
// caption of 30 and a bottom edge of 8, they start at 30 and are 562 high.
void CMainFrameSkin::PlaceEdges()
{
    const int w = m_frame.width();
    const int h = m_frame.height();
    m_caption->setGeometry(0, 0, w, m_caption->height());
    m_caption->raise();
    // Asks whether the caption would show if the window did, so the layout is right even before
    // the window first appears.
    const int top = m_caption->isVisibleTo(&m_frame) ? m_caption->height() : 0;
    const int bottom = m_bottom->Thickness();
    m_left->setGeometry(0, top, m_left->Thickness(), h - top - bottom);
    m_right->setGeometry(w - m_right->Thickness(), top, m_right->Thickness(), h - top - bottom);
    m_bottom->setGeometry(0, h - bottom, w, bottom);
    for (QWidget* edge :
         {static_cast<QWidget*>(m_left), static_cast<QWidget*>(m_right), static_cast<QWidget*>(m_bottom)})
        edge->raise();
}

bool CMainFrameSkin::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::Resize || event->type() == QEvent::WindowStateChange) && watched == &m_frame) {
        PlaceEdges();
        Skin().ApplyWindowShape(m_frame);
    }
    // The event is only observed, so the window still handles it itself.
    return false;
}
