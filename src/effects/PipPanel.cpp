/*
 * Runs the picture-in-picture panel: a grid of settings, the lists of masks and films, and a bar
 * that opens a camera or film. Changes made in the grid land in m_configs, which Publish hands to
 * m_settings, shared with the source graph, and which Save also stores in the profile. A source
 * lives in m_graph from OpenPipSource to ClosePip, and m_closedSources tells late messages about
 * an earlier source apart. Background removal is a state in Product().Preview, stepped by a timer.
 * The grid is built only when first needed, so values may change before its rows exist.
 */
#include "effects/PipPanel.h"

#include "content/DataFiles.h"
#include "content/ProductContext.h"
#include "effects/DrawnIcons.h"
#include "effects/PanelGridItems.h"
#include "effects/PipLists.h"
#include "effects/PipTexts.h"
#include "effects/TaskEntries.h"
#include "effects/TaskView.h"
#include "platform/base/Paths.h"
#include "platform/graph/ClassIds.h"
#include "platform/graph/ClassRegistry.h"
#include "platform/ui/GridRows.h"
#include "platform/ui/MessageBoxes.h"
#include "platform/ui/PropertyGrid.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include <cmath>

namespace {

const QString kConfigsName = QStringLiteral("PIP Configs");
const QString kPipCameraSection = QStringLiteral("CapturePIP");
const QString kMainCameraSection = QStringLiteral("CaptureVid");
const QString kDisplayName = QStringLiteral("VidDispName");
const QString kNoCamera = QStringLiteral("dummy");
/// The file shown before the user chose one.
const QString kDefaultChannelFile = QStringLiteral("alpha/Circle.jpg");
const QStringList kSkippedMasks = {"remove_white.jpg", "remove_black.jpg"};

constexpr int kResetButton = 1;
constexpr int kCenterButton = 24769;
// The step of the removal countdown, and also the interval at which UpdateCommands polls the
// graph.
constexpr int kRemovalTimerMs = 1000;
constexpr int kRowHeight = 24;
/// Room for the button's four lines of text in the narrow pane.
constexpr int kRemovalRowHeight = 80;
constexpr int kToolSpacing = 2;
constexpr int kFunctionCount = 3;
/// The caption column's share of the grid, in percent.
constexpr int kCaptionShare = 40;
constexpr int kLeastCaptionWidth = 60;

const QStringList kVideoPatterns = {"*.avi", "*.qt",  "*.mov", "*.mpg",  "*.mpeg", "*.m1v", "*.dat", "*.vob",
                                    "*.wmv", "*.asf", "*.rm",  "*.rmvb", "*.swf",  "*.mp4", "*.mkv"};

// Builds the filter text for QFileDialog: each entry is a name with its patterns in brackets, as
// in "Name (*.mid *.midi *.rmi)", and ";;" parts the entries. The entry with (*) stands first, so
// the dialog starts with every file shown.
QString FileFilters()
{
    const auto join = [](const QStringList& patterns) { return patterns.join(u' '); };
    const QStringList image = {"*.jpg", "*.bmp", "*.gif", "*.tga", "*.png"};
    const QStringList audio = {"*.wma", "*.wav", "*.mpa", "*.mp2", "*.mp3", "*.au", "*.aif", "*.aiff", "*.snd"};
    const QStringList midi = {"*.mid", "*.midi", "*.rmi"};
    return QStringList{Tr(kMediaFilesText) + " (*)", QString("%1 (%2)").arg(Tr(kVideoFilesText), join(kVideoPatterns)),
                       QString("%1 (%2)").arg(Tr(kPipImageFilesText), join(image)),
                       QString("%1 (%2)").arg(Tr(kAudioFilesText), join(audio)),
                       QString("%1 (%2)").arg(Tr(kMidiFilesText), join(midi))}
        .join(";;");
}

/// The data folders that a list shows, the user's first.
QStringList DataFolders(const QString& name)
{
    QStringList folders = {QDir(UserDataFolder()).filePath(name)};
    const QString shipped = QDir(ShippedDataFolder()).filePath(name);
    // Both can be the same folder, and listing it twice would show each file twice.
    if (!IsSameFile(shipped, folders.front()))
        folders.push_back(shipped);
    return folders;
}

} // namespace

/// A row whose caption takes a line of its own: the pane is too narrow for a caption beside a long control.
template <class Item>
class CaptionAbove final : public Item {
public:
    using Item::Item;
    bool HasCaptionAbove() const override { return true; }
};

/// A number row with a small button that restores every setting, and for the scale one more that centres the picture.
class PipNumberItem final : public CPropertyGridItemNumber {
public:
    // `pressed` gets the row's id and the button's id, and may be empty. `withCenter` adds the
    // second button.
    PipNumberItem(QString caption, int value, bool withCenter, std::function<void(int id, int button)> pressed)
        : CPropertyGridItemNumber(std::move(caption), value), m_withCenter(withCenter), m_pressed(std::move(pressed))
    {
        AddSlider();
    }

    bool HasCaptionAbove() const override { return true; }

protected:
    QWidget* CreateValueWidget(QWidget* parent) override
    {
        // The box wraps the base class's control, which takes the width that the buttons leave. It
        // is also the context of the click connections, so they end with it. The row's id goes
        // into the buttons' object names, so it must be set before the row is laid out.
        auto* box = new QWidget(parent);
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(kToolSpacing);
        layout->addWidget(CPropertyGridItemNumber::CreateValueWidget(box), 1);
        const auto addButton = [&](int id, const QString& text, const QString& tip) {
            auto* button = new QToolButton(box);
            button->setObjectName(QStringLiteral("pipItem%1Button%2").arg(GetID()).arg(id));
            button->setText(text);
            button->setToolTip(tip);
            button->setAutoRaise(true);
            QObject::connect(button, &QToolButton::clicked, box, [this, id] {
                if (m_pressed)
                    m_pressed(GetID(), id);
            });
            layout->addWidget(button);
        };
        if (m_withCenter)
            addButton(kCenterButton, Tr(kCenterText), Tr(kCenterText));
        addButton(kResetButton, QStringLiteral("↺"), Tr(kResetAllText));
        return box;
    }

private:
    bool m_withCenter;
    std::function<void(int, int)> m_pressed;
};

/// Lists the cameras afresh each time it drops down.
class PipCameraList final : public QComboBox {
public:
    PipCameraList(QWidget* parent, std::function<void()> dropDown) : QComboBox(parent), m_dropDown(std::move(dropDown))
    {}

    void showPopup() override
    {
        // Called before the base class opens the list, so that the list shows the fresh rows; the
        // function must not be empty.
        m_dropDown();
        QComboBox::showPopup();
    }

private:
    std::function<void()> m_dropDown;
};

// The removal row

mdrToolRightbarViewEffectPIPKXPreview::mdrToolRightbarViewEffectPIPKXPreview(QWidget* parent)
    : QWidget(parent), m_button(new QPushButton(Tr(kDeductionStartText), this))
{
    setObjectName(QStringLiteral("pipRemovalRow"));
    m_button->setObjectName(QStringLiteral("pipRemovalButton"));
    m_button->setProperty("controlId", kButtonId);
    m_button->setStyleSheet(QStringLiteral("QPushButton { text-align: center; }"));
    // The row's 80 less the 2 pixels that resizeEvent leaves above and below the button: 76.
    m_button->setMinimumHeight(kRemovalRowHeight - 4);
    auto* label = new QLabel(m_button);
    label->setObjectName(QStringLiteral("pipRemovalText"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setText(m_button->text());
    // The text wraps in the label over the button.
    m_button->setText({});
    // The grid makes this window with nothing but a parent, so the panel is sought up the chain of
    // parents. Without one above, the button does nothing.
    for (QWidget* widget = parent; widget; widget = widget->parentWidget()) {
        if (auto* panel = qobject_cast<mdrToolRightbarViewEffectPIP*>(widget)) {
            connect(m_button, &QPushButton::clicked, panel, &mdrToolRightbarViewEffectPIP::OnDeductionButton);
            break;
        }
    }
}

// Clamps the fraction, so 1.2 fills the whole row, and asks for a repaint. It touches a widget, so
// it belongs to the UI thread; the panel's constructor posts the progress reports there.
void mdrToolRightbarViewEffectPIPKXPreview::SetProgress(float fraction)
{
    m_progress = std::clamp(fraction, 0.0f, 1.0f);
    update();
}

void mdrToolRightbarViewEffectPIPKXPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().button());
    if (m_progress > 0)
        painter.fillRect(QRectF(0, 0, width() * m_progress, height()), QColor(0, 255, 0));
}

void mdrToolRightbarViewEffectPIPKXPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_button->setGeometry(rect().adjusted(2, 2, -2, -2));
    if (auto* label = m_button->findChild<QLabel*>())
        label->setGeometry(m_button->rect().adjusted(4, 2, -4, -2));
}

namespace {

// Null is allowed, as the row's window exists only once the row was laid out while visible. A
// window made later starts enabled with the start text, which fits a removal that is off.
void SetRemovalText(mdrToolRightbarViewEffectPIPKXPreview* row, const QString& text, bool enabled)
{
    if (!row)
        return;
    if (auto* label = row->Button().findChild<QLabel*>())
        label->setText(text);
    row->Button().setToolTip(text);
    row->Button().setEnabled(enabled);
}

} // namespace

// The panel

mdrToolRightbarViewEffectPIP::mdrToolRightbarViewEffectPIP(Profile profile, PipPanelHost host, QWidget* parent)
    : QWidget(parent), m_profile(std::move(profile)), m_host(std::move(host))
{
    setObjectName(QStringLiteral("pipPanel"));
    const auto stored = m_profile.ReadBinary(kSettingsSection, kConfigsName);
    if (const auto read = stored ? ParsePipConfigs(*stored) : std::nullopt)
        m_configs = *read;
    else
        m_configs.SetDefaults();
    // The mask function has a stored value of its own, which ReadStoredChoices puts in below.
    m_configs.maskFunction = 0;
    // The removal state belongs to the whole program and not to the panel, so a new panel sets it
    // to off.
    Product().Preview.backgroundRemoval = 0;
    // The report is posted to the panel's thread, where widgets must be used. The row is looked up
    // on delivery, as it may not have been laid out yet.
    m_settings->onRemovalProgress = [panel = QPointer(this)](float fraction) {
        QMetaObject::invokeMethod(
            panel.data(),
            [panel, fraction] {
                if (panel && panel->RemovalRow())
                    panel->RemovalRow()->SetProgress(fraction);
            },
            Qt::QueuedConnection);
    };
    Publish();

    ReadStoredChoices();
    m_fileListCaption = new QLabel(this);
    m_texts.Set(*m_fileListCaption, &QLabel::setText, kFileListText);
    m_fileListCaption->setObjectName(QStringLiteral("pipFileListCaption"));
    m_lists = new mdrToolRightbarViewEffectPIPTab(
        this, [this](const QString& path) { ApplyChannelFile(path); },
        [this](const QString& path) {
            if (m_host.openInPlayer)
                m_host.openInPlayer(path);
        });
    // The bar must exist before the first UpdateCommands, whose IsEnabled reads the camera list,
    // and before a resize, which asks the bar for its height.
    CreateToolBar();
    connect(&m_removalTimer, &QTimer::timeout, this, &mdrToolRightbarViewEffectPIP::OnRemovalTick);
    // The play and pause buttons follow the graph, which the worker runs again at each loop.
    connect(&m_commandTimer, &QTimer::timeout, this, &mdrToolRightbarViewEffectPIP::UpdateCommands);
    m_commandTimer.start(kRemovalTimerMs);
    UpdateCommands();
}

mdrToolRightbarViewEffectPIP::~mdrToolRightbarViewEffectPIP()
{
    m_removalTimer.stop();
    ClosePip();
}

QSize mdrToolRightbarViewEffectPIP::OutputSize() const
{
    return Product().CameraConfig.Size();
}

// Hands the settings to the object shared with the source graph, without storing them; Save does
// both. A change made to m_configs alone does not reach the graph.
void mdrToolRightbarViewEffectPIP::Publish()
{
    m_settings->Set(m_configs);
}

void mdrToolRightbarViewEffectPIP::Save()
{
    Publish();
    m_profile.WriteBinary(kSettingsSection, kConfigsName, SerializePipConfigs(m_configs));
}

void mdrToolRightbarViewEffectPIP::ReadStoredChoices()
{
    m_channelFile = m_profile.ReadString(kSettingsSection, Tr(kChannelFileText), FindDataFile(kDefaultChannelFile));
    // Going through unsigned keeps the result in 0 to 2 for any stored number: 5 gives 2, and -1,
    // read as 4294967295, gives 0, where a signed remainder would give -1.
    m_configs.maskFunction = int(uint32_t(m_profile.ReadInt(kSettingsSection, Tr(kFunctionText), 0)) % kFunctionCount);
    Publish();
}

CPropertyGrid& mdrToolRightbarViewEffectPIP::Grid()
{
    // The grid is made at the first call, by showEvent or by whoever asks earlier. A child made
    // after its parent was shown stays hidden until it is shown itself, hence the call to show.
    if (!m_grid) {
        BuildGrid();
        PlaceGrid();
        m_gridArea->show();
    }
    return *m_grid;
}

// Makes the rows from m_configs as it stands at this moment. Rows are made with empty captions,
// and m_texts sets the translated ones. OnGridNotify, OnItemButton and ShowValues find their rows
// by id, so a new setting needs its place there too.
void mdrToolRightbarViewEffectPIP::BuildGrid()
{
    m_grid = new CPropertyGrid(this);
    m_grid->setObjectName(QStringLiteral("pipGrid"));
    m_grid->setProperty("controlId", int(kGridId));

    const QSize output = OutputSize();
    const auto pressed = [this](int id, int button) { OnItemButton(id, button); };
    const auto addNumber = [&](CPropertyGridCategory* category, const UiString& text, int least, int most, int value,
                               int id, bool withCenter = false) {
        auto item = std::make_unique<PipNumberItem>(QString(), value, withCenter, pressed);
        item->SetID(id);
        m_texts.Set(*item, &CPropertyGridItem::SetCaption, text);
        item->SetHeight(kRowHeight);
        item->SetRange(least, most);
        category->AddChildItem(std::move(item));
    };
    const auto addBool = [this](CPropertyGridCategory* category, const UiString& text, bool value, int id) {
        auto* item = category->AddChildItem(std::make_unique<CPropertyGridItemBool>(QString(), value));
        item->SetID(id);
        m_texts.Set(*item, &CPropertyGridItem::SetCaption, text);
    };

    CPropertyGridCategory* deduction = m_grid->AddCategory({});
    m_texts.Set(*deduction, &CPropertyGridCategory::SetCaption, kPipDeductionText);
    m_removalItem = deduction->AddChildItem(
        std::make_unique<CaptionAbove<CCustomItemInplace<mdrToolRightbarViewEffectPIPKXPreview>>>(QString(), false, 0));
    m_removalItem->SetHeight(kRemovalRowHeight);
    addNumber(deduction, kKxThresholdText, 1, 99, m_configs.kxThreshold, kKxThresholdId);
    addNumber(deduction, kBorderThresholdText, 0, 99, m_configs.borderThreshold, kBorderThresholdId);
    // While the category is collapsed its rows are not laid out, so RemovalRow stays null until it
    // is opened.
    deduction->Collapse();

    CPropertyGridCategory* settings = m_grid->AddCategory({});
    m_texts.Set(*settings, &CPropertyGridCategory::SetCaption, kPipSettingsText);
    addBool(settings, kDynamicBackgroundText, m_configs.dynamicBackground, kDynamicBackgroundId);
    addBool(settings, kEffectOverPipText, m_configs.effectOverPip, kEffectOverId);
    addBool(settings, kOpenAtStartText, m_configs.openAtStart, kOpenAtStartId);
    const QString shown = GetFileSize64(m_channelFile) > 0 ? m_channelFile : QString();
    m_channelItem = settings->AddChildItem(std::make_unique<CaptionAbove<CCustomItemFileBox>>(QString(), shown));
    m_channelItem->SetID(kChannelFileId);
    m_texts.Set(*m_channelItem, &CPropertyGridItem::SetCaption, kChannelFileText);
    m_texts.Set([item = m_channelItem] {
        item->SetNameFilter(QString("%1 (*.jpg *.jpeg *.png *.bmp *.gif *.tga)").arg(Tr(kPipImageFilesText)));
    });
    addNumber(settings, kChannelSmoothText, 0, 99, m_configs.channelSmoothing, kSmoothingId);
    // Offsets are kept as fractions of the output and shown in pixels: at a width of 640 an offset
    // of 0.25 shows as 160, in a range from -1280 to 1280. OnGridNotify divides by the same size
    // to get the fraction back.
    addNumber(settings, kPipOffsetXText, -2 * output.width(), 2 * output.width(),
              int(m_configs.offsetX * output.width()), kOffsetXId);
    addNumber(settings, kPipOffsetYText, -2 * output.height(), 2 * output.height(),
              int(m_configs.offsetY * output.height()), kOffsetYId);
    addNumber(settings, kPipVideoScaleText, 20, 100, int(m_configs.scale * 100), kScaleId, true);
    addNumber(settings, kOpacityText, 0, 255, m_configs.opacity, kOpacityId);
    addNumber(settings, kMovieVolumeText, 0, 100, m_configs.movieVolume, kVolumeId);
    settings->Collapse();
    // Connected after the rows are filled, so nothing they signal meanwhile is taken for the
    // user's change and saved.
    connect(m_grid, &CPropertyGrid::ValueChanged, this, &mdrToolRightbarViewEffectPIP::OnGridNotify);
    m_gridArea = PutGridInScrollArea(*m_grid, *this);
}

void mdrToolRightbarViewEffectPIP::CreateToolBar()
{
    m_toolBar = new QWidget(this);
    m_toolBar->setObjectName(QStringLiteral("pipToolBar"));
    auto* layout = new QVBoxLayout(m_toolBar);
    layout->setContentsMargins(kToolSpacing, kToolSpacing, kToolSpacing, kToolSpacing);
    layout->setSpacing(kToolSpacing);
    auto* cameraRow = new QHBoxLayout;
    auto* label = new QLabel(m_toolBar);
    m_texts.Set(*label, &QLabel::setText, kPipCameraText);
    label->setObjectName(QStringLiteral("pipCameraLabel"));
    label->setProperty("controlId", 33308);
    cameraRow->addWidget(label);
    m_cameraList = new PipCameraList(m_toolBar, [this] { OnCameraListDropDown(); });
    m_cameraList->setObjectName(QStringLiteral("pipCameraList"));
    m_cameraList->setProperty("controlId", int(kCameraListId));
    m_cameraList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_cameraList->setMinimumContentsLength(4);
    cameraRow->addWidget(m_cameraList, 1);
    layout->addLayout(cameraRow);

    struct Entry {
        int command;
        const UiString* text;
        std::optional<PanelGlyph> icon;
        int row;
    };
    // The table gives each button its place: row 0 is the camera's own line, and rows 1 to 3
    // follow below it. A button with an icon shows no text but keeps it as its tooltip.
    const Entry entries[] = {
        {kApplyCommand, &kPipApplyText, std::nullopt, 0},
        {kPlayCommand, &kPipPlayText, PanelGlyph::Play, 1},
        {kPauseCommand, &kPipPauseText, PanelGlyph::Pause, 1},
        {kCloseCommand, &kPipCloseText, PanelGlyph::Stop, 1},
        {kOpenMovieCommand, &kForegroundMovieText, std::nullopt, 2},
        {kBackMovieCommand, &kBackgroundMovieText, std::nullopt, 3},
    };
    QHBoxLayout* rows[4] = {cameraRow, new QHBoxLayout, new QHBoxLayout, new QHBoxLayout};
    for (int row = 1; row < 4; ++row)
        layout->addLayout(rows[row]);
    for (const Entry& entry : entries) {
        auto* button = new QToolButton(m_toolBar);
        button->setObjectName(QStringLiteral("pip%1").arg(entry.command));
        button->setProperty("controlId", entry.command);
        m_texts.Set(*button, &QToolButton::setText, *entry.text);
        m_texts.Set(*button, &QToolButton::setToolTip, *entry.text);
        if (entry.icon) {
            button->setIcon(PanelIcon(*entry.icon));
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        } else {
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        }
        button->setAutoRaise(true);
        button->setCheckable(entry.command == kPlayCommand || entry.command == kPauseCommand);
        // The command is copied into the lambda, as the table ends with this function.
        connect(button, &QToolButton::clicked, this, [this, command = entry.command] { RunCommand(command); });
        rows[entry.row]->addWidget(button);
        m_buttons[entry.command] = button;
    }
    for (int row = 1; row < 4; ++row)
        rows[row]->addStretch(1);
    FillCameraList();
    // QComboBox sends activated for the user's choice only, so filling the list or setting its row
    // in code opens no camera.
    connect(m_cameraList, &QComboBox::activated, this, [this] { OpenSelectedCamera(); });
}

QToolButton* mdrToolRightbarViewEffectPIP::ToolButton(int command) const
{
    const auto found = m_buttons.find(command);
    return found == m_buttons.end() ? nullptr : found->second;
}

// Null before the grid is built and until the row was laid out while visible, so callers must
// check it. The cast holds because BuildGrid makes the row as a class derived from Row.
mdrToolRightbarViewEffectPIPKXPreview* mdrToolRightbarViewEffectPIP::RemovalRow() const
{
    using Row = CCustomItemInplace<mdrToolRightbarViewEffectPIPKXPreview>;
    return m_removalItem ? static_cast<Row*>(m_removalItem)->InplaceWindow() : nullptr;
}

// From the top come the grid, the caption, the lists and the bar. With a height of 900, a bar of
// 100 and a caption of 16, the lists take 300 and the grid 484; the caption then sits at 484, the
// lists at 500 and the bar at 800.
void mdrToolRightbarViewEffectPIP::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int barHeight = m_toolBar->sizeHint().height();
    const int captionHeight = m_fileListCaption->sizeHint().height();
    const int gridHeight = GridHeight();
    m_fileListCaption->setGeometry(4, gridHeight, width() - 8, captionHeight);
    m_lists->setGeometry(0, gridHeight + captionHeight, width(),
                         std::max(0, height() - barHeight - gridHeight - captionHeight));
    m_toolBar->setGeometry(0, height() - barHeight, width(), barHeight);
    if (m_grid)
        PlaceGrid();
}

int mdrToolRightbarViewEffectPIP::GridHeight() const
{
    // The lists get a third of the panel, but at least 2 * (59 + 30) = 178, which rules below a
    // height of 534. The grid gives way first, down to 0.
    const int listsHeight = std::max(height() / 3, 2 * (CListThumbnailRefresher::kThumbnailSize.height() + 30));
    return std::max(0,
                    height() - m_toolBar->sizeHint().height() - listsHeight - m_fileListCaption->sizeHint().height());
}

// To be called only once BuildGrid has made the grid and its scroll area; resizeEvent checks for
// that. The caption width is set only when it changes.
void mdrToolRightbarViewEffectPIP::PlaceGrid()
{
    m_gridArea->setGeometry(0, 0, width(), GridHeight());
    const int captionWidth = std::max(kLeastCaptionWidth, width() * kCaptionShare / 100);
    if (captionWidth != m_grid->CaptionWidth())
        m_grid->SetCaptionWidth(captionWidth);
    SizeGridInArea(*m_grid, *m_gridArea);
}

void mdrToolRightbarViewEffectPIP::showEvent(QShowEvent* event)
{
    // The grid's many rows are dear to make, and a start seldom shows this panel first.
    Grid();
    QWidget::showEvent(event);
    LoadMovieLists();
}

// Task entries and lists

void mdrToolRightbarViewEffectPIP::AddTaskItems(CTaskPanelGroup* group, int icon, mdrToolRightbarViewTask& tasks)
{
    m_lists->Channels().show();
    m_lists->Movies().hide();
    PostTaskItem(&m_lists->Channels(), kChannelBitmapText, icon, group, tasks, true);
    PostTaskItem(&m_lists->Movies(), kBackgroundMovieText, icon, group, tasks, false);
}

void mdrToolRightbarViewEffectPIP::LoadAtStartup()
{
    // The stored channel file needs no list: the masks' pictures are made as the list first shows, not before the
    // film that a start opens.
    m_lists->Channels().FillWhenFirstShown([this] { LoadAlphaMasks(); });
    if (m_configs.openAtStart)
        OpenSelectedCamera();
}

// The user's folder comes first, and a mask of the same name in both folders gets two rows.
void mdrToolRightbarViewEffectPIP::LoadAlphaMasks()
{
    for (const QString& folder : DataFolders("alpha"))
        m_lists->Channels().AddFolder(folder, {"*.jpg"}, kSkippedMasks);
}

// Each show of the panel calls this and AddFolder only appends, so the flag keeps the rows from
// being added again. The rows follow the folder names, and under each name the user's files come
// before the shipped ones.
void mdrToolRightbarViewEffectPIP::LoadMovieLists()
{
    static bool filled = false;
    if (filled)
        return;
    filled = true;
    for (const QString& name : {QStringLiteral("video"), QStringLiteral("mask")})
        for (const QString& folder : DataFolders(name))
            m_lists->Movies().AddFolder(folder, {"*"});
}

// The source

void mdrToolRightbarViewEffectPIP::ClosePip()
{
    // Read before the graph is handed over, as SourceChanged goes out only if there was a source.
    const bool hadGraph = m_graph != nullptr;
    if (m_graph)
        DeletePipSourceGraph(std::move(m_graph));
    // Raised even when nothing was open, so that a message posted for an earlier source no longer
    // matches.
    ++m_closedSources;
    m_settings->SetSourceName({});
    UpdateCommands();
    if (hadGraph)
        Q_EMIT SourceChanged();
}

// The name is compared as it was given to OpenPipSource: the path for a film, the list's label for
// a camera.
void mdrToolRightbarViewEffectPIP::ClosePipIfFile(const QString& name)
{
    if (m_graph && m_settings->SourceName() == name)
        ClosePip();
}

// Replaces whatever is open and returns the new graph, which the panel keeps owning, or null. When
// one source replaces another, SourceChanged goes out twice: once from ClosePip and once after the
// new source is ready.
CPipSourceGraph* mdrToolRightbarViewEffectPIP::OpenPipSource(const QString& name)
{
    ClosePip();
    // A film or camera opened while the removal counts down or runs starts without it.
    m_removalTimer.stop();
    Product().Preview.backgroundRemoval = 0;
    SetRemovalText(RemovalRow(), Tr(kDeductionStartText), true);
    m_settings->SetSourceName(name);
    const QPointer panel(this);
    // The message carries the count as it is after the ClosePip above. If that was 5 and the
    // source is closed before the message arrives, the count is 6 and the message is dropped;
    // otherwise it would close the source that came next.
    m_graph = CreatePipSourceGraph(m_settings, [panel, name, source = m_closedSources] {
        QMetaObject::invokeMethod(
            panel.data(),
            [panel, name, source] {
                // The broken film may have been closed, or another source opened, while this waited.
                if (!panel || panel->m_closedSources != source)
                    return;
                panel->ClosePip();
                ShowNotice(*panel, Tr(kPictureInPictureText), Tr(kPipFilmBrokeText).arg(name),
                           QStringLiteral("pipFilmBroke"));
            },
            Qt::QueuedConnection);
    });
    // A graph can be made although its camera failed, so this case is closed again here and
    // returned as null.
    if (m_graph && m_graph->CameraFailed()) {
        ClosePip();
        ShowNotice(*this, Tr(kPictureInPictureText), Tr(kCameraFailedText), QStringLiteral("pipCameraFailed"));
        return nullptr;
    }
    if (m_graph)
        ApplyChannelFile(m_channelFile);
    UpdateCommands();
    if (m_graph)
        Q_EMIT SourceChanged();
    return m_graph.get();
}

// A path replaces the channel file, shows in the grid and is stored. An empty one keeps the
// current file and passes null to SetPipMaskFile, as the smoothing and reset code does. It works
// without a graph too: the settings then hold the path, and OpenPipSource applies it to the next
// one.
void mdrToolRightbarViewEffectPIP::ApplyChannelFile(const QString& path)
{
    if (!path.isEmpty()) {
        m_channelFile = path;
        // A path browsed for in the row is there already when OnGridNotify passes it on, so the
        // row is not written again.
        if (m_channelItem && m_channelItem->GetValue() != path)
            m_channelItem->SetValue(GetFileSize64(path) > 0 ? path : QString());
        m_profile.WriteString(kSettingsSection, Tr(kChannelFileText), path);
    }
    m_settings->SetMaskPath(m_channelFile);
    if (m_graph)
        SetPipMaskFile(m_graph.get(), path.isEmpty() ? nullptr : &path);
}

// The rows and m_displayNames must stay in step, as OpenSelectedCamera looks the name up by row
// number; a skipped device is left out of both. The first row that matches the stored camera is
// selected. With three cameras and no match, `remembered` stays -1 and row 0 is taken.
void mdrToolRightbarViewEffectPIP::FillCameraList()
{
    const QString last = m_profile.ReadString(kPipCameraSection, kDisplayName, kNoCamera);
    m_cameraList->clear();
    m_displayNames.clear();
    int remembered = -1;
    for (const FilterRegistration& device : EnumCategory(CLSID_VideoInputDeviceCategory)) {
        const QString displayName = device.DisplayName();
        // A device without a display name would shift the names of the rows after it.
        if (displayName.isEmpty() || (m_host.isUsableCamera && !m_host.isUsableCamera(device.name)))
            continue;
        m_cameraList->addItem(device.name);
        m_displayNames.push_back(displayName);
        if (remembered < 0 && displayName == last)
            remembered = int(m_displayNames.size()) - 1;
    }
    const int rows = m_cameraList->count();
    m_cameraList->setCurrentIndex(rows == 0 ? -1 : rows == 1 ? 0 : std::max(remembered, 0) % rows);
}

void mdrToolRightbarViewEffectPIP::OnCameraListDropDown()
{
    // Refilling selects the stored camera, so the one shown before is found again by its label; if
    // it is gone, findText gives -1 and the first row is taken.
    const QString chosen = m_cameraList->currentText();
    FillCameraList();
    if (m_cameraList->count() > 0)
        m_cameraList->setCurrentIndex(std::max(m_cameraList->findText(chosen, Qt::MatchExactly), 0));
}

void mdrToolRightbarViewEffectPIP::OpenSelectedCamera()
{
    const int row = m_cameraList->currentIndex();
    if (row < 0 || row >= m_displayNames.size())
        return;
    // As the state is not 0, the button's code turns the removal of an open source off here, and
    // clears its progress, before the source changes.
    if (Product().Preview.backgroundRemoval != 0 && RemovalRow())
        OnDeductionButton();
    const QString displayName = m_displayNames[row];
    // When the main view shows the same camera it is closed first, as a capture device often
    // serves one user at a time.
    if (m_host.showsCamera && m_host.showsCamera(displayName) && m_host.closeMedia)
        m_host.closeMedia();
    if (!OpenPipSource(m_cameraList->itemText(row)))
        return;
    // Remembered only after the source has opened, so a camera that fails does not replace the
    // stored one.
    m_cameraName = displayName;
    m_profile.WriteString(kPipCameraSection, kDisplayName, displayName);
    Product().Preview.backgroundRemoval = 0;
    SetRemovalText(RemovalRow(), Tr(kDeductionStartText), true);
}

bool mdrToolRightbarViewEffectPIP::OpenForegroundMovie(const QString& path)
{
    if (path.isEmpty() || !OpenPipSource(path))
        return false;
    SetSourceGraphVolume(m_graph.get(), m_configs.movieVolume);
    return true;
}

// The foreground film becomes the picture-in-picture source; the background one goes to the host's
// player, if the host offers that. A cancelled dialog gives an empty path and changes nothing.
void mdrToolRightbarViewEffectPIP::ChooseMovie(int command)
{
    const QString path = QFileDialog::getOpenFileName(
        this, Tr(command == kOpenMovieCommand ? kForegroundMovieText : kBackgroundMovieText), {}, FileFilters());
    if (path.isEmpty())
        return;
    if (command == kOpenMovieCommand)
        OpenForegroundMovie(path);
    else if (GetFileSize64(path) != 0 && m_host.openInPlayer)
        m_host.openInPlayer(path);
}

// Commands

bool mdrToolRightbarViewEffectPIP::IsEnabled(int command) const
{
    switch (command) {
    case kApplyCommand:
        return m_cameraList->count() > 0;
    case kPlayCommand:
    case kPauseCommand:
        return GetSourceGraphState(m_graph.get()) != PipGraphState::None;
    case kCloseCommand:
        return m_graph != nullptr;
    default:
        return true;
    }
}

bool mdrToolRightbarViewEffectPIP::IsChecked(int command) const
{
    const PipGraphState state = GetSourceGraphState(m_graph.get());
    return (command == kPlayCommand && state == PipGraphState::Running) ||
           (command == kPauseCommand && state == PipGraphState::Paused);
}

// setChecked sends no clicked signal, so following the graph here runs no command.
void mdrToolRightbarViewEffectPIP::UpdateCommands()
{
    for (const auto& [command, button] : m_buttons) {
        button->setEnabled(IsEnabled(command));
        if (button->isCheckable())
            button->setChecked(IsChecked(command));
    }
}

void mdrToolRightbarViewEffectPIP::RunCommand(int command)
{
    if (!IsEnabled(command)) {
        UpdateCommands();
        return;
    }
    switch (command) {
    case kApplyCommand:
        OpenSelectedCamera();
        break;
    case kBackMovieCommand:
    case kOpenMovieCommand:
        ChooseMovie(command);
        break;
    case kPlayCommand:
        RunSourceGraph(m_graph.get());
        break;
    case kPauseCommand:
        ToggleSourceGraphPause(m_graph.get());
        break;
    case kCloseCommand:
        ClosePip();
        break;
    }
    // A checkable button has flipped itself at the click; this puts it back to the graph's state.
    // Play pressed on a running film would otherwise look released.
    UpdateCommands();
}

// Settings

void mdrToolRightbarViewEffectPIP::OnGridNotify(CPropertyGridItem& item)
{
    const QSize output = OutputSize();
    // The id decides the row's class, so each case may use only the reader that fits the row
    // BuildGrid made for it.
    const auto number = [&] { return static_cast<CPropertyGridItemNumber&>(item).GetNumber(); };
    const auto flag = [&] { return static_cast<CPropertyGridItemBool&>(item).GetBool(); };
    switch (item.GetID()) {
    case kOffsetXId:
        m_configs.offsetX = float(number()) / float(output.width());
        break;
    case kOffsetYId:
        m_configs.offsetY = float(number()) / float(output.height());
        break;
    case kOpacityId:
        m_configs.opacity = uint8_t(number());
        break;
    case kScaleId:
        m_configs.scale = float(number()) / 100;
        break;
    case kVolumeId:
        m_configs.movieVolume = number();
        SetSourceGraphVolume(m_graph.get(), m_configs.movieVolume);
        break;
    case kKxThresholdId:
        m_configs.kxThreshold = number();
        break;
    case kBorderThresholdId:
        m_configs.borderThreshold = number();
        break;
    case kSmoothingId:
        m_configs.channelSmoothing = number();
        // The settings must hold the new smoothing before the mask is set again; the Save at the
        // end would come too late.
        Publish();
        SetPipMaskFile(m_graph.get(), nullptr);
        break;
    case kEffectOverId:
        m_configs.effectOverPip = flag();
        break;
    case kDynamicBackgroundId:
        m_configs.dynamicBackground = flag();
        break;
    case kOpenAtStartId:
        m_configs.openAtStart = flag();
        break;
    case kChannelFileId:
        // A file browsed for in the row is the channel file, as one chosen in the list.
        ApplyChannelFile(item.GetValue());
        // ApplyChannelFile stores the path itself and m_configs is unchanged, so there is nothing
        // to save.
        return;
    default:
        return;
    }
    Save();
}

void mdrToolRightbarViewEffectPIP::OnItemButton(int itemId, int buttonId)
{
    if (buttonId == kCenterButton) {
        const auto* scale = static_cast<CPropertyGridItemNumber*>(m_grid->FindItem(kScaleId));
        const float s = float(scale ? scale->GetNumber() : 100) / 100;
        // At 50 percent this gives a scale of 0.5 and offsets of 0.5 and -0.5; at an output of 640
        // by 480 the rows then show 320 and -240. At 100 percent both offsets are 0.
        m_configs.scale = s;
        m_configs.offsetX = 1 - s;
        m_configs.offsetY = s - 1;
        ShowValues();
        Save();
        return;
    }
    static constexpr int kResettable[] = {kBorderThresholdId, kKxThresholdId, kSmoothingId, kVolumeId,
                                          kScaleId,           kOpacityId,     kOffsetYId,   kOffsetXId};
    if (std::ranges::find(kResettable, itemId) == std::end(kResettable))
        return;
    ResetToDefaults();
    Save();
}

// Publishes before the mask is set again, so that the default smoothing applies. The channel file
// stays, being kept outside m_configs. Nothing is stored here: the caller saves.
void mdrToolRightbarViewEffectPIP::ResetToDefaults()
{
    m_configs.SetDefaults();
    Publish();
    SetPipMaskFile(m_graph.get(), nullptr);
    SetSourceGraphVolume(m_graph.get(), m_configs.movieVolume);
    ShowValues();
}

void mdrToolRightbarViewEffectPIP::ShowValues()
{
    // A grid built later shows the values as they are then.
    if (!m_grid)
        return;
    const QSize output = OutputSize();
    const std::pair<int, int> numbers[] = {{kOffsetXId, int(m_configs.offsetX * output.width())},
                                           {kOffsetYId, int(m_configs.offsetY * output.height())},
                                           {kOpacityId, m_configs.opacity},
                                           {kScaleId, int(std::lround(m_configs.scale * 100))},
                                           {kVolumeId, m_configs.movieVolume},
                                           {kSmoothingId, m_configs.channelSmoothing},
                                           {kKxThresholdId, m_configs.kxThreshold},
                                           {kBorderThresholdId, m_configs.borderThreshold}};
    // The cast passes over an id that has no row, or whose row is of another class.
    for (const auto& [id, value] : numbers)
        if (auto* item = dynamic_cast<CPropertyGridItemNumber*>(m_grid->FindItem(id)))
            item->SetNumber(value);
    const std::pair<int, bool> flags[] = {{kEffectOverId, m_configs.effectOverPip},
                                          {kDynamicBackgroundId, m_configs.dynamicBackground},
                                          {kOpenAtStartId, m_configs.openAtStart}};
    for (const auto& [id, value] : flags)
        if (auto* item = dynamic_cast<CPropertyGridItemBool*>(m_grid->FindItem(id)))
            item->SetBool(value);
}

// Background removal

void mdrToolRightbarViewEffectPIP::OnDeductionButton()
{
    // The state is 0 when off, above 0 while counting down and -1 while the removal runs. Anything
    // but 0 goes back to 0 here; from 0 the countdown starts, with the button disabled until it
    // ends. Without a source only the bar is cleared.
    mdrToolRightbarViewEffectPIPKXPreview* row = RemovalRow();
    if (row)
        row->SetProgress(0);
    if (!m_graph)
        return;
    std::atomic<int>& removal = Product().Preview.backgroundRemoval;
    if (removal != 0) {
        m_removalTimer.stop();
        removal = 0;
        SetRemovalText(row, Tr(kDeductionStartText), true);
        return;
    }
    ResetPipBackground(m_graph.get());
    m_removalTimer.stop();
    removal = kCountdown;
    ResetPipBackground(m_graph.get());
    SetRemovalText(row, Tr(kDeductionCountText).arg(kCountdown - 1), false);
    m_removalTimer.start(kRemovalTimerMs);
}

// The row's text depends on the removal state, so it is not bound in m_texts and must be set again
// when the language changes. In both states handled here the button is enabled.
void mdrToolRightbarViewEffectPIP::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A countdown writes its next step itself.
    const int removal = Product().Preview.backgroundRemoval;
    if (event->type() == QEvent::LanguageChange && (removal == 0 || removal < 0))
        SetRemovalText(RemovalRow(), Tr(removal == 0 ? kDeductionStartText : kDeductionStopText), true);
}

// Runs once a second. From a state of 3 the ticks show 2, then 1, each lowering the state by one;
// the third finds 1, stops the timer, sets the state to -1 and enables the button again, now with
// the stop text.
void mdrToolRightbarViewEffectPIP::OnRemovalTick()
{
    std::atomic<int>& removal = Product().Preview.backgroundRemoval;
    if (removal < 2) {
        SetRemovalText(RemovalRow(), Tr(kDeductionStopText), true);
        m_removalTimer.stop();
        removal = -1;
        return;
    }
    SetRemovalText(RemovalRow(), Tr(kDeductionCountText).arg(removal - 1), false);
    --removal;
}
