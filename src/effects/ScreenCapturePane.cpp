/*
 * Runs the pane for capturing the screen: a property grid of settings on top, a strip with the
 * picking help and the live preview below it, and a toolbar at the bottom. A button goes through
 * RunCommand, which asks IsEnabled, acts and then refreshes the buttons with UpdateCommands. An
 * edit in the grid goes through OnGridNotify, which updates m_settings or the shared state, stores
 * most values at once and passes the cursor effects and the pen on. What is enabled or checked is
 * worked out afresh from m_frame, m_drawing, the list's selection and the shared recording state.
 * Choice gathers the parameters of a recording, and ShowStatus, ShowState and AddRecording bring
 * its progress back into the pane.
 */
#include "effects/ScreenCapturePane.h"

#include "capture/AudioInputLines.h"
#include "capture/AudioMeter.h"
#include "capture/RecordTexts.h"
#include "capture/ScreenGrabber.h"
#include "content/ProductContext.h"
#include "effects/DrawnIcons.h"
#include "effects/OutputFormats.h"
#include "effects/RecordFailureBox.h"
#include "effects/RecordPane.h"
#include "effects/RecordTexts.h"
#include "effects/ScreenCaptureTexts.h"
#include "effects/ScreenDraw.h"
#include "effects/ScreenFinderStrip.h"
#include "effects/ScreenSizeFrame.h"
#include "platform/audio/SoundServer.h"
#include "platform/base/Sync.h"
#include "platform/desktop/ScreenHooks.h"
#include "platform/ui/GridRows.h"
#include "preview/Preview.h"
#include "preview/SourceGraphs.h"
#include "settings/Persistence.h"

#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>

namespace {

constexpr int kToolBarSpacing = 2;
constexpr int kCaptionShare = 40;
// The floor for the grid's caption column, so that a narrow pane still leaves the captions some
// room.
constexpr int kLeastCaptionWidth = 60;
constexpr int kCursorStyleCount = 13;
constexpr int kDrawToolCount = 6;
constexpr int kQualityCount = RecordingControl::kHighestQuality + 1;

// The position in this table is what the settings store, and the same index picks the colour from
// kScreenColours. The two tables must keep the same order, and reordering them would change the
// meaning of stored choices.
const UiString* const kColourNames[] = {&kBlackColourText,   &kBlueColourText,   &kCyanColourText,  &kGreenColourText,
                                        &kMagentaColourText, &kYellowColourText, &kWhiteColourText, &kRedColourText};

Profile& Store()
{
    return Product().Settings;
}

// Checks pass their bool straight in, so they are stored as 1 or 0.
void Write(const QString& name, int value)
{
    Store().WriteInt(kSettingsSection, name, value);
}

// The labels count from one while the grid's index counts from zero: Numbered(6) gives "1#" to
// "6#", and picking "1#" stores 0.
QStringList Numbered(int count)
{
    QStringList entries;
    for (int i = 1; i <= count; ++i)
        entries << QStringLiteral("%1#").arg(i);
    return entries;
}

std::vector<const UiString*> ColourNames()
{
    return {std::begin(kColourNames), std::end(kColourNames)};
}

/// The stereo-mix checks, stored under the record pane's labels.
struct MixCheck {
    // The row's id in the grid, by which OnGridNotify finds the label to store under. The value
    // itself is not kept in m_settings: Choice reads it from the grid.
    int id;
    const UiString& label;
    bool fallback;
};
constexpr int kStereoMixId = 24814;
constexpr int kMicMixLeftRightId = 24820;
constexpr int kMicMuteId = 24838;
const MixCheck kMixChecks[] = {
    {kStereoMixId, kStereoMixText, true},
    {kMicMixLeftRightId, kMicMixLeftRightText, false},
    {kMicMuteId, kMicMuteText, false},
};

// Neither the lookup nor the cast is checked: the id must belong to a row that CreateGrid added,
// and Item must be the type it was added with.
template <class Item>
Item& ItemOf(const CPropertyGrid& grid, int id)
{
    return static_cast<Item&>(*grid.FindItem(id));
}

} // namespace

// The members are built in order of need: the settings are read before CreateGrid fills its rows
// from them. The draw colour's key is the text of its label, so the same Tr(kDrawColorText) is
// passed here that OnGridNotify writes under.
myToolRightClientScreenCapture::myToolRightClientScreenCapture(QWidget* parent, IRightbarHost* host)
    : QWidget(parent),
      m_host(host),
      m_settings(ScreenCaptureSettings::Read(Product().Settings, Tr(kDrawColorText))),
      m_click([this] { return isVisible() || !Product().Recording.screen.state.IsIdle(); }),
      m_control(*this, RecordingTarget::Screen)
{
    setObjectName(QStringLiteral("screenCapturePane"));
    CreateGrid();
    m_select = new myToolRightClientScreenCaptureSelect(this);
    // Without a display no window can be picked: the strip says why, in full, where the status row has room for a
    // few words.
    m_texts.Set(*m_select, &myToolRightClientScreenCaptureSelect::SetText,
                CanCapture() ? kFinderHelpText : kNoDisplayText);
    CreateToolBar();
    // The sink holds a guarded pointer, which turns null once the pane is destroyed, and the frame
    // travels by a queued call so that the widget is touched on its own thread.
    ScreenCapture().SetPreviewSink([pane = QPointer(this)](const QImage& frame) {
        // An owned copy for the UI thread.
        QMetaObject::invokeMethod(
            pane.data(),
            [pane, frame = frame.copy()] {
                // Checked again when the queued call runs, since the pane may have gone after the
                // frame was posted.
                if (pane)
                    pane->m_select->Preview().SetBitmap(frame);
            },
            Qt::QueuedConnection);
    });
    connect(&m_pickTimer, &QTimer::timeout, this, &myToolRightClientScreenCapture::FollowPick);
    ApplyCursorEffects();
    // Comes last because it needs the toolbar, whose pause button it dereferences, and the grid,
    // whose status row it writes when there is no display.
    UpdateCommands();
}

myToolRightClientScreenCapture::~myToolRightClientScreenCapture()
{
    // The capture area goes while the pane's widgets still exist, and the empty sink then stops
    // further frames from being handed to this pane.
    CloseCaptureArea();
    ScreenCapture().SetPreviewSink({});
}

// The frame pointer doubles as the open flag, so it must be null whenever the area is closed.
bool myToolRightClientScreenCapture::IsCaptureAreaOpen() const
{
    return m_frame != nullptr;
}

ScreenSize* myToolRightClientScreenCapture::Frame() const
{
    return m_frame;
}

ScreenDraw* myToolRightClientScreenCapture::Drawing() const
{
    return m_drawing;
}

bool myToolRightClientScreenCapture::CanCapture()
{
    return CanGrabScreen();
}

// Adds the categories in the order they appear, with captions bound through m_texts rather than
// set once, so that they can follow the language. Each row that is looked up later needs its id,
// because the rest of the class reaches rows through FindItem.
void myToolRightClientScreenCapture::CreateGrid()
{
    m_grid = new CPropertyGrid(this);
    m_grid->setObjectName(QStringLiteral("screenCaptureGrid"));
    m_grid->setProperty("controlId", int(kGridId));
    const ScreenCaptureSettings& s = m_settings;
    const auto addCategory = [this](const UiString& text) {
        CPropertyGridCategory* category = m_grid->AddCategory({});
        m_texts.Set(*category, &CPropertyGridCategory::SetCaption, text);
        return category;
    };
    // Returns the item under its concrete type, which lets addNumber call SetRange and addEnum
    // hand back an enum item without a cast.
    const auto add = [this](CPropertyGridCategory* category, const UiString& text, auto item, int id) {
        auto* added = category->AddChildItem(std::move(item));
        added->SetID(id);
        m_texts.Set(*added, &CPropertyGridItem::SetCaption, text);
        return added;
    };
    const auto addBool = [&](CPropertyGridCategory* category, const UiString& text, bool value, int id) {
        add(category, text, std::make_unique<CPropertyGridItemBool>(QString(), value), id);
    };
    const auto addEnum = [&](CPropertyGridCategory* category, const UiString& text, QStringList entries, int index,
                             int id) {
        return add(category, text, std::make_unique<CPropertyGridItemEnum>(QString(), std::move(entries), index), id);
    };
    const auto addNumber = [&](CPropertyGridCategory* category, const UiString& text, int value, int least, int most,
                               int id) {
        add(category, text, std::make_unique<CPropertyGridItemNumber>(QString(), value), id)->SetRange(least, most);
    };
    const auto addChoices = [&](CPropertyGridCategory* category, const UiString& text,
                                std::vector<const UiString*> choices, int index, int id) {
        // The row starts without entries and FollowChoices supplies the translated ones. The index
        // is given to both, so that the stored choice is the one selected once the names are in.
        CPropertyGridItemEnum* item = addEnum(category, text, {}, index, id);
        FollowChoices(m_texts, *item, std::move(choices), index);
        return item;
    };

    CPropertyGridCategory* cursor = addCategory(kCursorSettingsText);
    addBool(cursor, kHideCursorText, s.hideCursor, kHideCursorId);
    addEnum(cursor, kCursorStyleText, Numbered(kCursorStyleCount), s.cursorStyle, kCursorStyleId);
    addBool(cursor, kHilightCursorText, s.highlight, kHighlightId);
    addChoices(cursor, kHilightColorText, ColourNames(), s.highlightColour, kHighlightColourId);
    addNumber(cursor, kHilightSizeText, s.highlightSize, kSmallestHighlight, kLargestHighlight, kHighlightSizeId);
    cursor->Collapse();

    CPropertyGridCategory* draw = addCategory(kDrawSettingsText);
    addEnum(draw, kDrawStyleText, Numbered(kDrawToolCount), s.drawTool, kDrawToolId);
    addChoices(draw, kDrawColorText, ColourNames(), s.drawColour, kDrawColourId);
    addNumber(draw, kDrawLineWidthText, s.drawWidth, kThinnestDrawWidth, kThickestDrawWidth, kDrawWidthId);
    draw->Collapse();

    CPropertyGridCategory* capture = addCategory(kCaptureSettingsText);
    // Starts on the first entry each time: the choice goes to m_areaMode and is not written to the
    // settings.
    addChoices(capture, kCaptureAreaText, {&kClientAreaText, &kWindowAreaText}, 0, kCaptureAreaId);
    CPropertyGridItemEnum* size = addEnum(capture, kCaptureSizeText, {}, s.sizeIndex, kCaptureSizeId);
    // The first entry is a translated word, so the whole list is set again when the texts are.
    // Passing the item's current index keeps the user's choice through that, where s.sizeIndex
    // would have been a value captured earlier.
    m_texts.Set([size] {
        size->SetChoices({Tr(kDefaultSizeText), "160x120", "176x144", "320x240", "352x288", "640x480"},
                         size->GetIndex());
    });
    // The entries follow the order of kOutputFormats, because the chosen index is stored and later
    // used by Choice to look up that table.
    QStringList formats;
    for (const OutputFormat& format : kOutputFormats)
        formats << QString::fromLatin1(format.label);
    // The formats' names need the pane's width.
    addEnum(capture, kVideoCodecText, formats, s.fourCc, kVideoCodecId)->SetCaptionAbove(true);
    // The row is hidden but still exists under its id. The quality read from the settings stays in
    // m_settings and still reaches the recording through Choice.
    addChoices(capture, kCodingBitrateText, {&kLowBitrateText, &kMediumBitrateText, &kHighBitrateText}, s.quality,
               kBitrateId)
        ->SetVisible(false);
    // Shows whether the graph is running now, not a stored wish. FollowVcamState keeps it in step
    // afterwards.
    addBool(capture, kEnableRelayText, GetVcamGraphState() == FilterState::Running, kRelayId);
    addBool(capture, kHideCaptureBoxText, s.hideFrame, kHideFrameId);
    addBool(capture, kMoveByCursorText, s.moveAround, kMoveAroundId);
    // Starts checked for each new pane. OnGridNotify has no case for it, so a change is not stored
    // and counts only when Choice reads the row.
    addBool(capture, kRecordAudioText, true, kRecordAudioId);
    // An empty list gets the index -1, as there is no entry 0 to select.
    const QStringList devices = ListAudioInputDevices();
    addEnum(capture, kAudioDeviceText, devices, devices.isEmpty() ? -1 : 0, kAudioDeviceId);
    // An absent key yields the check's own default, so on a first run the stereo mix is on and the
    // other two are off.
    for (const MixCheck& check : kMixChecks)
        addBool(capture, check.label, Store().ReadInt(kSettingsSection, Tr(check.label), check.fallback ? 1 : 0) != 0,
                check.id);
    capture->Collapse();

    m_meterItem = AddRecordOutputCategory(*m_grid, m_texts, kFolderId, kFileId, kStatusId);

    CPropertyGridCategory* files = addCategory(kRecordFileListText);
    m_listItem = files->AddChildItem(std::make_unique<CCustomItemCaptureListCtrl>(m_host));
    files->Expand();

    // Connected after the rows are filled, so that building the grid does not run OnGridNotify and
    // write the values it has just read.
    connect(m_grid, &CPropertyGrid::ValueChanged, this, &myToolRightClientScreenCapture::OnGridNotify);
    m_gridArea = PutGridInScrollArea(*m_grid, *this);
    // A hidden cursor has no style or highlight to set. OnGridNotify repeats this list of rows
    // when the check changes, and the two must stay alike.
    for (const int id : {kHighlightId, kCursorStyleId, kHighlightColourId, kHighlightSizeId})
        m_grid->FindItem(id)->SetReadOnly(s.hideCursor);
    FitGridRows(*m_grid);
}

void myToolRightClientScreenCapture::CreateToolBar()
{
    m_toolBar = new QWidget(this);
    m_toolBar->setObjectName(QStringLiteral("screenCaptureToolBar"));
    auto* layout = new QVBoxLayout(m_toolBar);
    layout->setContentsMargins(kToolBarSpacing, kToolBarSpacing, kToolBarSpacing, kToolBarSpacing);
    layout->setSpacing(kToolBarSpacing);
    QHBoxLayout* rows[3] = {new QHBoxLayout, new QHBoxLayout, new QHBoxLayout};
    for (QHBoxLayout* row : rows) {
        row->setSpacing(kToolBarSpacing);
        layout->addLayout(row);
    }
    // One button: its command, which is also its key in m_buttons, its text for caption and
    // tooltip, its icon and style, and the row from 0 to 2 it is placed in.
    struct Entry {
        int command;
        const UiString* text;
        PanelGlyph icon;
        Qt::ToolButtonStyle style;
        int row;
    };
    // A narrow pane: the area's commands, the captures' and the photo's, then the recording's with their captions.
    const Entry entries[] = {
        {kStartCommand, &kStartCaptureText, PanelGlyph::Play, Qt::ToolButtonTextBesideIcon, 0},
        {kStopCommand, &kStopCaptureText, PanelGlyph::Stop, Qt::ToolButtonIconOnly, 0},
        {kPlayCommand, &kPlayCaptureText, PanelGlyph::Play, Qt::ToolButtonIconOnly, 1},
        {kDeleteCommand, &kDeleteCaptureText, PanelGlyph::Empty, Qt::ToolButtonIconOnly, 1},
        {kPhotoCommand, &kScreenPhotoText, PanelGlyph::Photo, Qt::ToolButtonIconOnly, 1},
        {kDrawCommand, &kDrawStartStopText, PanelGlyph::MarkPosition, Qt::ToolButtonIconOnly, 1},
        {kRecordCommand, &kScreenRecordText, PanelGlyph::Record, Qt::ToolButtonTextUnderIcon, 2},
        {kPauseCommand, &kScreenPauseText, PanelGlyph::Pause, Qt::ToolButtonTextUnderIcon, 2},
        {kRecordStopCommand, &kScreenStopText, PanelGlyph::Stop, Qt::ToolButtonTextUnderIcon, 2},
    };
    for (const Entry& entry : entries) {
        auto* button = new QToolButton(m_toolBar);
        button->setObjectName(QStringLiteral("screen%1").arg(entry.command));
        button->setProperty("controlId", entry.command);
        button->setIcon(PanelIcon(entry.icon));
        m_texts.Set(*button, &QToolButton::setText, *entry.text);
        m_texts.Set(*button, &QToolButton::setToolTip, *entry.text);
        button->setToolButtonStyle(entry.style);
        button->setAutoRaise(true);
        // These are the commands for which IsChecked can return true. A command added there must
        // be made checkable here, or its state will not show.
        button->setCheckable(entry.command == kStartCommand || entry.command == kDrawCommand ||
                             entry.command == kRecordCommand || entry.command == kPauseCommand);
        // The command is copied into the lambda, since the entries are gone once this method
        // returns.
        connect(button, &QToolButton::clicked, this, [this, command = entry.command] { RunCommand(command); });
        rows[entry.row]->addWidget(button);
        m_buttons[entry.command] = button;
    }
    // The stretch takes up the spare width, which keeps the buttons together at the leading edge.
    for (QHBoxLayout* row : rows)
        row->addStretch(1);
    // Needs the record, pause and stop buttons in m_buttons, so it follows the loop.
    SetRecordingCaptions();
}

void myToolRightClientScreenCapture::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A language change can arrive before the toolbar is built. Without the test for the pause
    // button the calls below would dereference null.
    if (event->type() != QEvent::LanguageChange || !ToolButton(kPauseCommand))
        return;
    // The line breaks and the pause button's width are worked out from the translated texts, so
    // they have to be made again for the new language.
    SetRecordingCaptions();
    UpdateCommands();
    ShowFrameCaption();
}

// Puts the part from the last bracket on a line of its own when m_twoLineCaptions is set. In a
// caption such as "Record (F9)" the bracket is at 7, so the break goes in just before "(F9)". A
// caption without a bracket gives -1 and one that begins with it gives 0, and both stay on one
// line.
QString myToolRightClientScreenCapture::RecordingCaption(const UiString& text) const
{
    QString caption = Tr(text);
    if (const qsizetype key = caption.lastIndexOf(QLatin1Char('(')); m_twoLineCaptions && key > 0)
        caption.insert(key, QLatin1Char('\n'));
    return caption;
}

void myToolRightClientScreenCapture::SetRecordingCaptions()
{
    ToolButton(kRecordCommand)->setText(RecordingCaption(kScreenRecordText));
    ToolButton(kRecordStopCommand)->setText(RecordingCaption(kScreenStopText));
    // The pause button keeps the width of its longer caption, so that the row stands still as it changes.
    QToolButton& pause = *ToolButton(kPauseCommand);
    pause.setMinimumWidth(0);
    // A size hint measures the text that is set at the time, so both captions are put in one after
    // the other. If they need 90 and 70 pixels, the minimum becomes 90 whichever is shown.
    pause.setText(RecordingCaption(kScreenContinueText));
    const int wider = pause.sizeHint().width();
    pause.setText(RecordingCaption(kScreenPauseText));
    pause.setMinimumWidth(std::max(wider, pause.sizeHint().width()));
    // Measuring ended on the pause caption, so a paused recording gets its continue caption back.
    if (Product().Recording.screen.state.IsPaused())
        pause.setText(RecordingCaption(kScreenContinueText));
}

// Chooses between captions on one line and on two for the given pane width. It begins with one
// line each time, so a pane that has been widened returns to the single-line form.
void myToolRightClientScreenCapture::FitRecordingCaptions(int width)
{
    const auto rowWidth = [this] {
        // Both margins, then each button with one spacing after it. With buttons of 80, 90 and 70
        // the row is 4 + 82 + 92 + 72 = 250, so a pane of 240 switches to two lines.
        int row = 2 * kToolBarSpacing;
        for (const int command : {kRecordCommand, kPauseCommand, kRecordStopCommand}) {
            const QToolButton& button = *ToolButton(command);
            row += std::max(button.minimumWidth(), button.sizeHint().width()) + kToolBarSpacing;
        }
        return row;
    };
    m_twoLineCaptions = false;
    SetRecordingCaptions();
    if (rowWidth() > width) {
        m_twoLineCaptions = true;
        SetRecordingCaptions();
    }
}

// Gives null for a command without a button, which also covers the time before CreateToolBar has
// run.
QToolButton* myToolRightClientScreenCapture::ToolButton(int command) const
{
    const auto found = m_buttons.find(command);
    return found == m_buttons.end() ? nullptr : found->second;
}

// Can be null, so callers test the result before using it.
myToolRightClientScreenCaptureListCtrl* myToolRightClientScreenCapture::CaptureList() const
{
    return m_listItem ? m_listItem->InplaceWindow() : nullptr;
}

// The one place that decides whether a command may run: UpdateCommands greys the buttons by it and
// RunCommand refuses by it.
bool myToolRightClientScreenCapture::IsEnabled(int command) const
{
    const RecordingState& state = Product().Recording.screen.state;
    const bool open = IsCaptureAreaOpen();
    switch (command) {
    case kStartCommand:
        // The start button is disabled while the area is open, yet IsChecked shows it pressed in,
        // which marks the area as open.
        return !open && CanCapture();
    case kStopCommand:
    case kPhotoCommand:
    case kDrawCommand:
        return open;
    case kRecordCommand:
        // Asks IsTaken rather than IsIdle, unlike pause and stop below, which need a recording
        // that has left the idle state.
        return open && !state.IsTaken();
    case kPauseCommand:
    case kRecordStopCommand:
        return !state.IsIdle();
    case kPlayCommand:
    case kDeleteCommand:
        return CaptureList() && CaptureList()->SelectedCount() != 0;
    default:
        return false;
    }
}

bool myToolRightClientScreenCapture::IsChecked(int command) const
{
    const RecordingState& state = Product().Recording.screen.state;
    switch (command) {
    case kStartCommand:
        return IsCaptureAreaOpen();
    case kDrawCommand:
        return m_drawing != nullptr;
    case kRecordCommand:
        return state.IsRecording();
    case kPauseCommand:
        return state.IsPaused();
    default:
        return false;
    }
}

// Brings the buttons, the pause caption and the frame's own buttons in line with the current
// state. Call it after anything that changes the frame, the drawing, the recording or the list's
// selection.
void myToolRightClientScreenCapture::UpdateCommands()
{
    for (const auto& [command, button] : m_buttons) {
        button->setEnabled(IsEnabled(command));
        button->setChecked(IsChecked(command));
    }
    const RecordingState& state = Product().Recording.screen.state;
    ToolButton(kPauseCommand)->setText(RecordingCaption(state.IsPaused() ? kScreenContinueText : kScreenPauseText));
    // The first flag also asks that no recording is starting, because the state can still be idle
    // while a start is under way.
    if (m_frame)
        m_frame->UpdateButtons(state.IsIdle() && !state.IsStarting(), state.IsRecording(), !state.IsIdle(),
                               state.IsPaused());
    // Written on each refresh, so without a display this text replaces whatever the status row
    // held.
    if (!CanCapture())
        ShowStatus(Tr(kNoDisplayText));
}

void myToolRightClientScreenCapture::RunCommand(int command)
{
    // The state may have changed since the buttons were last refreshed, so the command is tested
    // again at the moment it runs.
    if (!IsEnabled(command))
        return;
    switch (command) {
    case kStartCommand:
        OpenCaptureArea();
        break;
    case kStopCommand:
        CloseCaptureArea();
        break;
    case kPlayCommand:
        if (auto* list = CaptureList())
            list->Play();
        break;
    case kDeleteCommand:
        if (auto* list = CaptureList())
            list->Delete();
        break;
    case kPhotoCommand:
        TakePhoto();
        break;
    case kDrawCommand:
        ToggleDrawing();
        break;
    case kRecordCommand:
        StartRecording();
        break;
    case kPauseCommand:
        TogglePause();
        break;
    case kRecordStopCommand:
        StopRecording();
        break;
    default:
        break;
    }
    // A click flips a checkable button by itself. This sets it back to the real state, for
    // instance when starting a recording came to nothing.
    UpdateCommands();
}

// Sends the whole set of effects, not just the changed one. The colour index is used unchecked, so
// it must lie within kScreenColours.
void myToolRightClientScreenCapture::ApplyCursorEffects()
{
    const ScreenCaptureSettings& s = m_settings;
    ScreenCapture().SetCursorEffects({.hide = s.hideCursor,
                                      .highlight = s.highlight,
                                      .highlightColour = kScreenColours[size_t(s.highlightColour)],
                                      .highlightSize = s.highlightSize,
                                      .style = s.cursorStyle});
}

// The dynamic cast yields null for a missing row as well as for a row of another type, and the
// call then does nothing.
void myToolRightClientScreenCapture::SetCheckItem(int id, bool value)
{
    if (auto* item = dynamic_cast<CPropertyGridItemBool*>(m_grid->FindItem(id)))
        item->SetBool(value);
}

void myToolRightClientScreenCapture::OnGridNotify(CPropertyGridItem& item)
{
    using namespace screen_settings;
    // Held until the method returns, so the calls made from the cases below run under it too.
    CAutoLock lock(Product().CapturePaneLock);
    ScreenCaptureSettings& s = m_settings;
    // These three casts are unchecked. Each may be used only in a case whose row CreateGrid added
    // with that type.
    const auto index = [&item] { return static_cast<CPropertyGridItemEnum&>(item).GetIndex(); };
    const auto number = [&item] { return static_cast<CPropertyGridItemNumber&>(item).GetNumber(); };
    const auto check = [&item] { return static_cast<CPropertyGridItemBool&>(item).GetBool(); };
    switch (item.GetID()) {
    case kVideoCodecId:
        s.fourCc = index();
        Write(kFourCc, s.fourCc);
        break;
    case kBitrateId:
        s.quality = index();
        Write(kQuality, s.quality);
        break;
    case kHideCursorId:
        s.hideCursor = check();
        Write(kHideCursor, s.hideCursor);
        for (const int id : {kHighlightId, kCursorStyleId, kHighlightColourId, kHighlightSizeId})
            m_grid->FindItem(id)->SetReadOnly(s.hideCursor);
        ApplyMouseHook();
        break;
    case kHighlightId:
        s.highlight = check();
        Write(kHighlight, s.highlight);
        break;
    case kHighlightSizeId:
        // Clamped again here, so that the stored value keeps the range whatever number the row
        // returns.
        s.highlightSize = std::clamp(number(), kSmallestHighlight, kLargestHighlight);
        Write(kHighlightSize, s.highlightSize);
        break;
    case kCaptureAreaId:
        m_areaMode = index();
        break;
    case kCaptureSizeId:
        s.sizeIndex = CaptureSizeIndex(index());
        Write(kSize, s.sizeIndex);
        // The size stays while a recording runs.
        if (m_frame && m_frame->IsResizable()) {
            m_frame->SetClientSize(kCaptureSizes[size_t(s.sizeIndex)]);
            m_frame->setVisible(!s.hideFrame);
            ShowFrameCaption();
        }
        break;
    case kRelayId:
        if (check())
            RunVcamGraph();
        else
            PauseVcamGraph();
        break;
    case kHideFrameId:
        s.hideFrame = check();
        Write(kHideFrame, s.hideFrame);
        if (m_frame)
            m_frame->setVisible(!s.hideFrame);
        break;
    case kMoveAroundId:
        s.moveAround = check();
        Write(kMoveAround, s.moveAround);
        // While drawing is on, the frame is left where it is and only the setting changes.
        if (m_frame && !m_drawing)
            m_frame->SetFollow(s.moveAround);
        break;
    case kCursorStyleId:
        s.cursorStyle = index();
        Write(kCursorStyle, s.cursorStyle);
        ApplyMouseHook();
        break;
    case kDrawToolId:
        s.drawTool = index();
        Write(kDrawTool, s.drawTool);
        break;
    case kDrawColourId:
        s.drawColour = index();
        Write(Tr(kDrawColorText), s.drawColour);
        break;
    case kDrawWidthId:
        s.drawWidth = std::clamp(number(), kThinnestDrawWidth, kThickestDrawWidth);
        Write(kDrawWidth, s.drawWidth);
        break;
    case kHighlightColourId:
        s.highlightColour = index();
        Write(kHighlightColour, s.highlightColour);
        break;
    case kStereoMixId:
    case kMicMixLeftRightId:
    case kMicMuteId:
        // The result of the search is dereferenced directly, so an id listed in these cases must
        // also have its entry in kMixChecks.
        Write(Tr(std::ranges::find(kMixChecks, item.GetID(), &MixCheck::id)->label), check() ? 1 : 0);
        break;
    case kFolderId: {
        const QString folder = item.GetValue();
        // An empty or nonexistent folder is neither taken over nor stored.
        if (!folder.isEmpty() && QDir(folder).exists()) {
            Product().Recording.folder.Set(folder);
            Store().WriteString(kSettingsSection, ProductSettings::kWorkFolder, folder);
        }
        // Runs in both cases: it writes the folder in force back into the row, so a rejected entry
        // is replaced by the last accepted one.
        FollowRecordFolder();
        break;
    }
    default:
        break;
    }
    // Run after any change, whichever row it was, so the cases above need not call them. Both just
    // send the current settings again.
    ApplyCursorEffects();
    RefreshDrawingPen();
}

void myToolRightClientScreenCapture::RefreshDrawingPen()
{
    const ScreenCaptureSettings& s = m_settings;
    if (m_drawing)
        m_drawing->SetPen(DrawTool(s.drawTool), kScreenColours[size_t(s.drawColour)], s.drawWidth);
}

// Combines the stored settings with the checks and the device as they stand in the grid at the
// time of the call. Later edits do not alter a choice already returned.
RecordingChoice myToolRightClientScreenCapture::Choice()
{
    // The mask is applied before the lookup, so the table is indexed by the masked value and not
    // by the stored number itself.
    const OutputFormat& format = kOutputFormats[size_t(m_settings.fourCc & kOutputFormatMask)];
    RecordingChoice choice;
    choice.code = QString::fromLatin1(format.kind);
    // The file extension is the first three characters of the label, so a label beginning with
    // "avi" gives "avi". Labels in kOutputFormats have to begin with their extension.
    choice.extension = QString::fromLatin1(format.label).left(3);
    choice.video = true;
    const auto checked = [this](int id) { return ItemOf<CPropertyGridItemBool>(*m_grid, id).GetBool(); };
    // Sound needs both the check and a named device. With an empty device name the recording is
    // made without sound even if the check is on.
    choice.audio = checked(kRecordAudioId) && !SoundDevice().isEmpty();
    choice.quality = m_settings.quality;
    choice.systemMix = checked(kStereoMixId);
    choice.micMixLeftRight = checked(kMicMixLeftRightId);
    choice.micMute = checked(kMicMuteId);
    choice.device = SoundDevice();
    return choice;
}

QString myToolRightClientScreenCapture::SoundDevice() const
{
    return m_grid->FindItem(kAudioDeviceId)->GetValue();
}

AudioGrabberIPTransformFilterMeter* myToolRightClientScreenCapture::Meter() const
{
    return m_meterItem->Meter();
}

void myToolRightClientScreenCapture::ShowFile(const QString& path)
{
    m_grid->FindItem(kFileId)->SetValue(path);
}

QString myToolRightClientScreenCapture::FileText() const
{
    return m_grid->FindItem(kFileId)->GetValue();
}

QString myToolRightClientScreenCapture::StatusText() const
{
    return m_grid->FindItem(kStatusId)->GetValue();
}

void myToolRightClientScreenCapture::ShowStatus(const QString& text)
{
    // Outside a recording the title is left alone, as ShowFrameCaption looks after it then.
    m_grid->FindItem(kStatusId)->SetValue(text);
    // The frame's caption follows the recording.
    if (m_frame && !Product().Recording.screen.state.IsIdle())
        m_frame->setWindowTitle(text);
}

// The text goes to the status row as well as into the box.
void myToolRightClientScreenCapture::ShowFailure(const QString& text)
{
    ShowStatus(text);
    ShowRecordFailureBox(*this, text);
}

void myToolRightClientScreenCapture::ShowState()
{
    // A start that recorded nothing, the recorder refused or the wait for the sound given up, gives the frame its
    // border back.
    const RecordingState& state = Product().Recording.screen.state;
    // All the conditions are needed: a start still under way or an existing writer leaves the
    // frame as it is.
    if (m_frame && state.IsIdle() && !state.IsStarting() && !Product().Recording.screen.writer)
        RecordingEnds();
    UpdateCommands();
    // Emitted last, so that listeners find the frame and the buttons already up to date.
    Q_EMIT CaptureStateChanged();
}

// Lifts the size lock and replaces the recording's status in the title with the frame's usual
// caption. A frame closed in the meantime leaves nothing to do.
void myToolRightClientScreenCapture::RecordingEnds()
{
    if (m_frame) {
        m_frame->SetResizable(true);
        ShowFrameCaption();
    }
}

void myToolRightClientScreenCapture::AddRecording(const QString& path)
{
    if (auto* list = CaptureList())
        list->AddFile(path);
}

void myToolRightClientScreenCapture::FollowVcamState()
{
    SetCheckItem(kRelayId, GetVcamGraphState() == FilterState::Running);
}

// Takes the folder from the shared recording state, so it also serves when the folder was changed
// elsewhere. The list is reloaded only if it shows another folder, which spares it a needless
// reload.
void myToolRightClientScreenCapture::FollowRecordFolder()
{
    const QString folder = Product().Recording.folder.Get();
    m_grid->FindItem(kFolderId)->SetValue(folder);
    if (auto* list = CaptureList(); list && list->Folder() != folder)
        list->Reload();
    // A reload can change the selection, on which the play and delete buttons depend.
    UpdateCommands();
}

void myToolRightClientScreenCapture::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_click.OpenAhead();
    if (auto* list = CaptureList()) {
        list->LoadFolder();
        // The pane can be shown many times. The unique connection keeps one link to UpdateCommands
        // instead of adding another at each show.
        connect(list, &QListWidget::itemSelectionChanged, this, &myToolRightClientScreenCapture::UpdateCommands,
                Qt::UniqueConnection);
    }
    FollowRecordFolder();
}

void myToolRightClientScreenCapture::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Comes first, because captions on two lines make the bar taller and its height is read next.
    FitRecordingCaptions(width());
    const int barHeight = m_toolBar->sizeHint().height();
    // The layout is built up from the bottom edge. In a pane 600 high with a bar of 90 and a strip
    // of 110, the bar starts at 510, the strip at 400, and the grid gets the 400 above.
    m_toolBar->setGeometry(0, height() - barHeight, width(), barHeight);
    const int stripHeight = m_select->heightForWidth(width());
    m_select->setGeometry(0, height() - barHeight - stripHeight, width(), stripHeight);
    // In a pane too low for the bar and the strip the grid's height stops at 0 instead of going
    // negative.
    m_gridArea->setGeometry(0, 0, width(), std::max(0, height() - barHeight - stripHeight));
    // Forty percent of the width but at least 60: a pane of 300 gives 120, one of 140 would give
    // 56 and gets 60.
    const int captionWidth = std::max(kLeastCaptionWidth, width() * kCaptionShare / 100);
    if (captionWidth != m_grid->CaptionWidth())
        m_grid->SetCaptionWidth(captionWidth);
    // Done after the area and the caption column have their new sizes, since the grid is fitted
    // into that area.
    SizeGridInArea(*m_grid, *m_gridArea);
}
