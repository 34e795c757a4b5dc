/*
 * Runs the playlist panel: it makes a playlist window for each file, lays the windows over one
 * another above the tool bar, and sends the tool bar's commands to the current window or to the
 * host. The constructor registers the commands and makes the default playlist; LoadPlaylists then
 * adds the others hidden, and SelectPlaylistWindow moves m_current among them. m_bars owns the
 * bars, while m_current and m_closed only point to them, so a deleted playlist is hidden and
 * marked rather than destroyed. The host may be null, and the factory may give no bar.
 */
#include "effects/PlaylistPanel.h"

#include "content/ProductContext.h"
#include "effects/DrawnIcons.h"
#include "effects/TaskEntries.h"
#include "effects/TaskTexts.h"
#include "filters/decoders/switcher/ChannelMode.h"
#include "musicbox/GraphUtilities.h"
#include "musicbox/box/CommandFlowBar.h"
#include "platform/base/Paths.h"
#include "platform/graph/FilterInterfaces.h"
#include "platform/ui/MessageBoxes.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

namespace {

/// In the order of the menu. The host takes a channel mode as its number.
const mdrToolRightbarViewListPlaylist::ModeItem kChannelItems[] = {
    {ChannelMenuCommand(ChannelMode::Stereo), int(ChannelMode::Stereo), kDefaultChannelText},
    {ChannelMenuCommand(ChannelMode::Left), int(ChannelMode::Left), ChannelModeName(ChannelMode::Left)},
    {ChannelMenuCommand(ChannelMode::Right), int(ChannelMode::Right), ChannelModeName(ChannelMode::Right)},
    {ChannelMenuCommand(ChannelMode::RemoveVocal), int(ChannelMode::RemoveVocal),
     ChannelModeName(ChannelMode::RemoveVocal)},
};
// The numbers are those of IRightbarHost::PlayMode, and AddModeItems compares them to set the
// check mark: a host in mode 2 gets "random" checked.
const mdrToolRightbarViewListPlaylist::ModeItem kPlayModeItems[] = {
    {Command::PlaylistPlayOnce, 0, kPlayOnceText},
    {Command::PlaylistRepeatCurrent, 1, kRepeatCurrentText},
    {Command::PlaylistRandomPlay, 2, kRandomPlayText},
    {Command::PlaylistLoop, 3, kLoopPlaylistText},
};

// The dot is included. DefaultPlaylistPath and the filter in LoadPlaylists spell the same suffix
// out, so the three change together.
constexpr char kExtension[] = ".orvpl";

} // namespace

mdrToolRightbarViewListPlaylist::mdrToolRightbarViewListPlaylist(QWidget* parent, PlaylistBarFactory factory,
                                                                 IRightbarHost* host)
    : QWidget(parent),
      m_factory(std::move(factory)),
      m_host(host),
      m_toolBar(new CommandFlowBar(this)),
      m_tabCaption(Tr(kPlayListText))
{
    setObjectName(QStringLiteral("playlistPanel"));
    m_toolBar->setObjectName(QStringLiteral("playlistToolBar"));
    m_toolBar->MoreButton().setObjectName(QStringLiteral("playlistToolMore"));
    // All eight buttons fit the panel's width with the task list shown; a narrower skin puts the last into the
    // menu of the bar's "»".
    m_toolBar->setStyleSheet(QStringLiteral("QToolButton { padding: 2px; margin: 0px; }"));
    // The actions read m_current when they run, not now, so they can be registered before the
    // first bar exists.
    AddCommands();
    // MakeBar lays the panel out, which needs the tool bar from the initializer list. Without a
    // factory m_current stays null, and LoadPlaylists then does nothing.
    m_current = MakeBar(DefaultPlaylistPath(), true);
}

mdrToolRightbarViewListPlaylist::~mdrToolRightbarViewListPlaylist() = default;

QString mdrToolRightbarViewListPlaylist::PlaylistFolder()
{
    return UserDataFolder() + QStringLiteral("/Playlist");
}

QString mdrToolRightbarViewListPlaylist::DefaultPlaylistPath()
{
    return PlaylistFolder() + QStringLiteral("/default.orvpl");
}

// The file name is the translated placeholder text, so the path depends on the language of the
// interface.
QString mdrToolRightbarViewListPlaylist::NewItemPlaylistPath()
{
    return PlaylistFolder() + u'/' + Tr(kNewItemText) + kExtension;
}

// Returns null when there is no factory or it makes nothing, so callers check before they post a
// task entry.
IPlaylistBar* mdrToolRightbarViewListPlaylist::MakeBar(const QString& path, bool visible)
{
    if (!m_factory)
        return nullptr;
    std::unique_ptr<IPlaylistBar> bar = m_factory(*this, path);
    if (!bar)
        return nullptr;
    bar->Window().setVisible(visible);
    m_bars.push_back(std::move(bar));
    // The panel gets no resize event for a new child, so the window is given its place here.
    Layout();
    // The pointer stays good when m_bars grows, because the vector moves the owning pointers and
    // not the bars.
    return m_bars.back().get();
}

// Finds a bar by the address of its window. A null or foreign window gives null; a closed
// playlist's window is still found, as its bar stays in m_bars.
IPlaylistBar* mdrToolRightbarViewListPlaylist::BarOf(QWidget* window) const
{
    if (!window)
        return nullptr;
    for (const auto& bar : m_bars)
        if (&bar->Window() == window)
            return bar.get();
    return nullptr;
}

// Meant for one call: nothing here looks for a bar that a file already has, so a second call would
// make each of them again.
void mdrToolRightbarViewListPlaylist::LoadPlaylists(CTaskPanelGroup* group, QObject& taskView)
{
    if (!m_current)
        return;
    const QDir folder(PlaylistFolder());
    for (const QString& file : folder.entryList({QStringLiteral("*.orvpl")}, QDir::Files, QDir::Name)) {
        // The default playlist has its bar from the constructor, and the placeholder is added
        // last, so both are passed over. The comparison ignores case, so "Default.orvpl" counts as
        // the default too.
        const QString path = folder.filePath(file);
        if (path.compare(DefaultPlaylistPath(), Qt::CaseInsensitive) == 0 ||
            path.compare(NewItemPlaylistPath(), Qt::CaseInsensitive) == 0)
            continue;
        // completeBaseName drops only the last suffix: "a.b.orvpl" is listed as "a.b", not as "a".
        if (IPlaylistBar* bar = MakeBar(path, false))
            PostTaskItem(&bar->Window(), QFileInfo(file).completeBaseName(), kPlaylistIcon, group, taskView, false);
    }
    AddNewItemPlaylist(group, taskView);
}

void mdrToolRightbarViewListPlaylist::AddNewItemPlaylist(CTaskPanelGroup* group, QObject& taskView)
{
    if (IPlaylistBar* bar = MakeBar(NewItemPlaylistPath(), false))
        PostTaskItem(&bar->Window(), kNewItemText, kNewItemIcon, group, taskView, false);
    Layout();
}

void mdrToolRightbarViewListPlaylist::AddDefaultTaskItem(CTaskPanelGroup* group, QObject& taskView)
{
    if (m_current)
        PostTaskItem(&m_current->Window(), kPlayListText, kPlaylistIcon, group, taskView, true);
    Layout();
}

// Changes which bar the commands act on, but does not show or hide a window. The controls are
// updated because their conditions read the selection and the row count of m_current. An unknown
// window leaves everything as it was.
void mdrToolRightbarViewListPlaylist::SelectPlaylistWindow(QWidget* window)
{
    if (IPlaylistBar* bar = BarOf(window)) {
        m_current = bar;
        bar->RedrawBackground();
        m_commands.UpdateControls();
    }
}

bool mdrToolRightbarViewListPlaylist::IsAcceptableName(const QString& name, const IPlaylistBar* renamed) const
{
    const QString trimmed = name.trimmed();
    // These would let the name lead out of the playlist folder or cut the path short. The test for
    // ".." is a plain search, so "a..b" is refused as well.
    if (trimmed.isEmpty() || trimmed.contains(u'/') || trimmed.contains(u'\\') || trimmed.contains(u"..") ||
        trimmed.contains(QChar(0)))
        return false;
    const QString path = PlaylistFolder() + u'/' + trimmed + kExtension;
    if (path.compare(DefaultPlaylistPath(), Qt::CaseInsensitive) == 0)
        return false;
    // The bar being renamed is passed over, so that a change of case alone is accepted: for "rock"
    // to "ROCK" the last line finds its own path and skips the test for an existing file, which
    // would meet that very file where the file system ignores case. Closed bars still hold their
    // old paths and are passed over too.
    for (const auto& bar : m_bars)
        if (bar.get() != renamed && !m_closed.contains(bar.get()) &&
            bar->PlaylistPath().compare(path, Qt::CaseInsensitive) == 0)
            return false;
    // A file of that name that no window shows belongs to a closed playlist; it is not overwritten either.
    return renamed && renamed->PlaylistPath().compare(path, Qt::CaseInsensitive) == 0 ? true : !QFile::exists(path);
}

bool mdrToolRightbarViewListPlaylist::RenamePlaylistWindow(QWidget* window, const QString& name)
{
    IPlaylistBar* bar = BarOf(window);
    if (!bar || !IsAcceptableName(name, bar))
        return false;
    // A file cannot be renamed into a folder that is missing; mkpath does nothing when it is
    // there.
    QDir().mkpath(PlaylistFolder());
    // Trimmed as in IsAcceptableName, so the name used is the one that was checked.
    return bar->RenamePlaylist(name.trimmed());
}

// m_current is not moved here. If it points to this bar it stays valid, since the bar lives on,
// until SelectPlaylistWindow chooses another.
void mdrToolRightbarViewListPlaylist::DeletePlaylistWindow(QWidget* window)
{
    if (IPlaylistBar* bar = BarOf(window)) {
        QFile::remove(bar->PlaylistPath());
        bar->Window().hide();
        // The bar stays for the run, but its name is free for a new playlist.
        m_closed.insert(bar);
    }
}

void mdrToolRightbarViewListPlaylist::AddCommands()
{
    // The remove and play actions use m_current without a check of their own and rely on this
    // condition, which covers a missing bar as well as an empty selection.
    const auto hasSelection = [this] { return m_current && m_current->GetSelIdx() >= 0; };
    const auto loadedWithVideo = [this] { return m_host && m_host->IsLoadedWithVideo(); };
    m_commands.Add(Command::PlaylistAddFiles, [this] {
        if (m_host)
            m_host->QuickOpen();
    });
    m_commands.Add(
        Command::PlaylistRemoveFile, [this] { m_current->RemoveSelectedAndClose(); }, hasSelection);
    m_commands.Add(
        Command::PlaylistEmpty,
        [this] {
            // A refusal leaves both the open media and the list untouched; after consent the media
            // is closed before the rows go.
            if (!AskYesNo(this, Tr(kWarningText), Tr(kReallyClearText)))
                return;
            if (m_host)
                m_host->CloseMedia();
            m_current->Empty();
        },
        [this] { return m_current && m_current->GetCount() > 0; });
    m_commands.Add(
        Command::PlaylistPlayFile, [this] { m_current->PlaySelected(); }, hasSelection);
    // Only leaves a request in the product context. The thumbnail command writes the same field,
    // so the later of two requests replaces an earlier one still waiting there.
    m_commands.Add(
        Command::PlaylistMarkPoint, [] { Product().Effects.captureRequest = CaptureReason::MarkPoint; },
        loadedWithVideo);
    m_commands.Add(
        Command::PlaylistUpdateThumbnail, [] { Product().Effects.captureRequest = CaptureReason::UpdateThumbnail; },
        loadedWithVideo);
    // The modes are registered once, here; the menus are built anew at each opening and refer to
    // them by command.
    for (const auto& item : kChannelItems)
        m_commands.Add(item.command, [this, mode = item.mode] {
            if (m_host)
                m_host->SetChannelMode(mode);
        });
    for (const auto& item : kPlayModeItems)
        m_commands.Add(item.command, [this, mode = item.mode] {
            if (m_host)
                m_host->SetPlayMode(mode);
        });

    const auto addButton = [this](Command command, const UiString& text, PanelGlyph icon) {
        // Made without a parent and handed to the tool bar below. The object name and the
        // controlId property both carry the command's number, so each button can be found by it.
        auto* button = new QToolButton;
        button->setObjectName(QStringLiteral("playlistTool%1").arg(int(command)));
        m_texts.Set(*button, &QToolButton::setText, text);
        m_texts.Set(*button, &QToolButton::setToolTip, text);
        button->setIcon(PanelIcon(icon));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setProperty("controlId", int(command));
        button->setAutoRaise(true);
        button->setFixedSize(22, 22);
        m_toolBar->AddButton(*button);
        return button;
    };
    m_commands.Bind(*addButton(Command::PlaylistAddFiles, kMovieText, PanelGlyph::AddFiles), Command::PlaylistAddFiles);
    m_commands.Bind(*addButton(Command::PlaylistRemoveFile, kRemoveText, PanelGlyph::Remove),
                    Command::PlaylistRemoveFile);
    m_commands.Bind(*addButton(Command::PlaylistEmpty, kEmptyPlaylistText, PanelGlyph::Empty), Command::PlaylistEmpty);
    m_toolBar->AddSeparator();
    // These two buttons come before their commands, because each action needs its button to place
    // the menu under it.
    QToolButton* repeat = addButton(Command::PlaylistRepeatMenu, kVideoRepeatText, PanelGlyph::Repeat);
    QToolButton* channel = addButton(Command::PlaylistChannelMenu, kAudioChannelText, PanelGlyph::Channel);
    m_commands.Add(Command::PlaylistRepeatMenu, [this, repeat] { ShowDropDown(*repeat, true); });
    m_commands.Add(Command::PlaylistChannelMenu, [this, channel] { ShowDropDown(*channel, false); });
    m_commands.Bind(*repeat, Command::PlaylistRepeatMenu);
    m_commands.Bind(*channel, Command::PlaylistChannelMenu);
    m_toolBar->AddSeparator();
    m_commands.Bind(*addButton(Command::PlaylistPlayFile, kPlayText, PanelGlyph::Play), Command::PlaylistPlayFile);
    m_commands.Bind(*addButton(Command::PlaylistMarkPoint, kMarkPointText, PanelGlyph::MarkPosition),
                    Command::PlaylistMarkPoint);
    m_commands.Bind(*addButton(Command::PlaylistUpdateThumbnail, kUpdateThumbnailText, PanelGlyph::UpdateThumbnail),
                    Command::PlaylistUpdateThumbnail);
}

// The check mark follows the mode number passed in, so a number that no item has leaves the whole
// group unchecked.
void mdrToolRightbarViewListPlaylist::AddModeItems(QMenu& menu, std::span<const ModeItem> items, int mode)
{
    for (const ModeItem& item : items) {
        QAction* action = m_commands.AddMenuItem(menu, item.command, Tr(item.text));
        action->setCheckable(true);
        action->setChecked(item.mode == mode);
    }
}

void mdrToolRightbarViewListPlaylist::FillPlayModeMenu(QMenu& menu)
{
    AddModeItems(menu, kPlayModeItems, m_host ? m_host->PlayMode() : 0);
}

void mdrToolRightbarViewListPlaylist::FillChannelMenu(QMenu& menu)
{
    AddModeItems(menu, kChannelItems, m_host ? m_host->CurrentChannelMode() : int(ChannelMode::Stereo));
    AddAudioStreamItems(menu);
}

// Adds nothing, not even the separator, when there is no host, no open graph, no filter that
// selects streams, or no stream.
void mdrToolRightbarViewListPlaylist::AddAudioStreamItems(QMenu& menu)
{
    const ComPtr<IBaseFilter> filter = FindStreamSelectFilter(m_host ? m_host->MediaGraph() : nullptr);
    const auto select = filter ? ComQuery<IAMStreamSelect>(filter) : nullptr;
    if (!select)
        return;
    // The items are numbered 2201 to 2299, which leaves room for 2299 - 2201 + 1 = 99: of 120
    // streams the first 99 are listed.
    const int count = std::min(select->Count(), 2299 - kFirstAudioStream + 1);
    if (count > 0)
        menu.addSeparator();
    for (int k = 0; k < count; ++k) {
        // A stream that gives no information keeps its place under its number, counted from 1, but
        // cannot be chosen. Leaving it out of the menu would hide that it exists.
        const std::optional<StreamInfo> info = select->Info(k);
        QAction* action = menu.addAction(info ? info->name : QString::number(k + 1));
        action->setEnabled(info.has_value());
        action->setCheckable(true);
        action->setChecked(info && (info->flags & (AMSTREAMSELECTINFO_ENABLED | AMSTREAMSELECTINFO_EXCLUSIVE)));
        // Only the index is kept. SelectAudioStream looks the filter up again, as the graph may
        // have changed since the menu was filled.
        QObject::connect(action, &QAction::triggered, this, [this, k] { SelectAudioStream(k); });
    }
}

void mdrToolRightbarViewListPlaylist::SelectAudioStream(int index)
{
    const ComPtr<IBaseFilter> filter = FindStreamSelectFilter(m_host ? m_host->MediaGraph() : nullptr);
    const auto select = filter ? ComQuery<IAMStreamSelect>(filter) : nullptr;
    if (!select)
        return;
    // The remainder keeps the index in range if there are fewer streams now than when the menu was
    // filled: index 4 of 3 streams enables stream 1. The test for a positive count also prevents a
    // division by zero.
    if (const int count = select->Count(); count > 0)
        select->Enable(index % count, AMSTREAMSELECTENABLE_ENABLE);
    CProductContext& product = Product();
    // The index is stored as chosen, not as reduced above, and the setting is written only when it
    // changes.
    if (index != product.Karaoke.musicAudioLanguage) {
        product.Karaoke.musicAudioLanguage = index;
        product.Settings.WriteInt(kSettingsSection, ProductSettings::kAudioLanguage, index);
    }
}

void mdrToolRightbarViewListPlaylist::ShowDropDown(QToolButton& button, bool playMode)
{
    // exec returns once the menu has closed, so the menu can live on the stack, filled each time
    // with the modes then in force.
    QMenu menu(this);
    playMode ? FillPlayModeMenu(menu) : FillChannelMenu(menu);
    // A button that the bar has no room for is reached through the bar's "»", where its menu opens.
    const QWidget& at = button.isHidden() ? static_cast<const QWidget&>(m_toolBar->MoreButton()) : button;
    menu.exec(at.mapToGlobal(at.rect().bottomLeft()));
}

void mdrToolRightbarViewListPlaylist::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), QColor(0x17, 0x1b, 0x22));
}

void mdrToolRightbarViewListPlaylist::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

// Every bar gets the same rectangle, hidden ones too, so switching playlists needs no new layout.
// The tool bar keeps its full row height at the bottom: in a panel 20 pixels high with a row of 26
// it starts at -6, and the windows get height 0 instead of a negative one.
void mdrToolRightbarViewListPlaylist::Layout()
{
    const int barHeight = m_toolBar->RowHeight();
    m_toolBar->setGeometry(0, height() - barHeight, width(), barHeight);
    for (const auto& bar : m_bars)
        bar->Window().setGeometry(0, 0, width(), std::max(0, height() - barHeight));
}
