/*
 * Builds and runs the panel where effects are listed, applied and placed over the preview. The
 * constructor makes the container of lists, then the grid that hosts it and the tool bar.
 * Selecting a row sets m_currentPath and fills the placement rows; edits travel back through
 * OnValueChanged into the applied effect of that path and are then saved. Applied-state changes
 * arrive through a handler registered for the panel's lifetime and are marked in each list holding
 * the path. PostTaskEntry and LoadCatalogue each do their work once, guarded by a flag.
 */
#include "effects/EffectLocalPanel.h"

#include "content/DataFiles.h"
#include "content/Desktop.h"
#include "content/ProductContext.h"
#include "effects/DrawnIcons.h"
#include "effects/EffectLocalTexts.h"
#include "effects/PlaylistBarInterface.h"
#include "effects/TaskEntries.h"
#include "musicbox/Catalogue.h"
#include "platform/base/Paths.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// In pixels, for each of the four placement rows.
constexpr int kPlacementRowHeight = 24;
// Set as the reset button's controlId property; the same in each row, so it identifies the button
// only within its row.
constexpr int kResetButtonId = 1;

/// The effect's file, its name over the whole width of the narrow panel.
class CEffectFileItem : public CCustomItemFileBox {
public:
    using CCustomItemFileBox::CCustomItemFileBox;

    bool HasCaptionAbove() const override { return true; }
};

/// The row that carries the list container, over the rest of the grid.
class CCustomItemEffectListCat : public CPropertyGridItem {
public:
    explicit CCustomItemEffectListCat(mdrToolRightbarViewEffectLocalCat& container)
        : CPropertyGridItem(QString()), m_container(&container)
    {}

    // Lets the row grow past the nominal height of 1 that BuildGrid gives it.
    bool IsFullHeight() const override { return true; }

protected:
    QWidget* CreateValueWidget(QWidget* parent) override
    {
        // The container starts as a child of the panel and moves here into the grid's own widget.
        // Qt hides a widget when its parent changes, so without the show() below the lists would
        // stay invisible.
        m_container->setParent(parent);
        m_container->show();
        return m_container;
    }
    // Nothing to refresh: the lists in the container draw themselves.
    void ShowValue() override {}

private:
    // Becomes null by itself when the container is destroyed with its parent widget, which the
    // item does not control.
    QPointer<mdrToolRightbarViewEffectLocalCat> m_container;
};

struct PlacementRow {
    mdrToolRightbarViewEffectLocal::ItemId id;
    const UiString* caption;
};
// The order is shared by three places: the ranges in BuildGrid, the indices of m_placement and the
// numbering in ShowPlacement. Moving a row here means moving it in all of them.
constexpr PlacementRow kPlacementRows[] = {
    {mdrToolRightbarViewEffectLocal::kOffsetXItem, &kOffsetXText},
    {mdrToolRightbarViewEffectLocal::kOffsetYItem, &kOffsetYText},
    {mdrToolRightbarViewEffectLocal::kScaleItem, &kVideoScaleText},
    {mdrToolRightbarViewEffectLocal::kOpacityItem, &kOpacityText},
};

/// The kinds of file that the effect's file dialogs offer.
QString ImageFileFilter()
{
    // Qt splits the filters at ";;" and takes the patterns from the last parentheses, separated by
    // spaces. The comma-separated patterns inside the translated captions are only for the reader.
    return Tr(kImageFilesText) + " (*.jpg *.bmp *.gif *.tga *.png);;" + Tr(kAllFilesText) + " (*)";
}

/// The mask catalogue's folder, where its list files lie.
QString MaskCatalogueFolder()
{
    return QFileInfo(FindDataFile(kMaskCatalogue)).absolutePath();
}

/// The path of a catalogue's list file, or empty when its name would leave the catalogue's folder.
QString MaskListPath(const QString& list)
{
    const QString folder = MaskCatalogueFolder();
    // cleanPath resolves any ".." before the comparison. With the folder /data/mask, a path that
    // resolves to /data/other/a.txt fails the prefix test and gives an empty result. The "/" added
    // to the folder also keeps out a sibling such as /data/mask2/a.txt, which shares the bare
    // prefix.
    const QString path = QDir::cleanPath(ResolveLooseName(folder, list));
    return !list.isEmpty() && path.startsWith(QDir::cleanPath(folder) + "/") ? path : QString();
}

} // namespace

QWidget* CPlacementNumberItem::CreateValueWidget(QWidget* parent)
{
    // The base makes the row's box and must give it a layout, since the button is appended to that
    // layout. The button is a child of the box and is destroyed with it.
    QWidget* box = CPropertyGridItemNumber::CreateValueWidget(parent);
    auto* reset = new QToolButton(box);
    reset->setProperty("controlId", kResetButtonId);
    reset->setIcon(PanelIcon(PanelGlyph::Repeat));
    reset->setToolTip(Tr(kResetPlacementText));
    reset->setAutoRaise(true);
    box->layout()->addWidget(reset);
    // The row only reports the press. The panel answers it, because a reset concerns all four rows
    // and the applied effect.
    connect(reset, &QToolButton::clicked, this, &CPlacementNumberItem::ResetPressed);
    return box;
}

mdrToolRightbarViewEffectLocalCat::mdrToolRightbarViewEffectLocalCat(QWidget* parent, IEffectListOwner* owner)
    : QWidget(parent), m_owner(owner)
{
    setObjectName(QStringLiteral("effectListContainer"));
    // Created before any catalogue list, which keeps the local list first in m_lists. Its second
    // argument is true, where AddList passes false.
    m_local = new mdrToolRightbarViewEffectLocalCtrl(this, true, owner);
    m_lists.push_back(m_local);
}

mdrToolRightbarViewEffectLocalCtrl* mdrToolRightbarViewEffectLocalCat::AddList()
{
    auto* list = new mdrToolRightbarViewEffectLocalCtrl(this, false, m_owner);
    // A provisional size, which LayoutLists or the next resize replaces.
    list->setGeometry(0, 0, 160, 120);
    m_lists.push_back(list);
    return list;
}

void mdrToolRightbarViewEffectLocalCat::LayoutLists()
{
    // Hidden lists are sized too, so that one shown later already fits.
    for (mdrToolRightbarViewEffectLocalCtrl* list : m_lists)
        list->setGeometry(rect());
}

void mdrToolRightbarViewEffectLocalCat::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Covers only the lists that exist at this moment; LoadCatalogue calls LayoutLists itself for
    // those it adds afterwards.
    LayoutLists();
}

void mdrToolRightbarViewEffectLocalCat::CancelAll()
{
    for (mdrToolRightbarViewEffectLocalCtrl* list : m_lists)
        list->CancelApplied();
}

void mdrToolRightbarViewEffectLocalCat::SetAppliedState(const QString& path, bool applied)
{
    for (mdrToolRightbarViewEffectLocalCtrl* list : m_lists) {
        for (int row = 0; row < list->count(); ++row) {
            if (list->EffectPath(row).compare(path, Qt::CaseInsensitive) == 0) {
                list->SetItemApplied(row, applied);
                // Leaves only the loop over rows. A path present in both the local list and a
                // catalogue list is marked in both, while a second row with the same path in one
                // list stays as it is.
                break;
            }
        }
    }
}

mdrToolRightbarViewEffectLocal::mdrToolRightbarViewEffectLocal(QWidget* parent, IRightbarHost* host)
    : QWidget(parent), m_host(host), m_grid(new CPropertyGrid(this)), m_toolBar(new QToolBar(this))
{
    setObjectName(QStringLiteral("effectLocalPanel"));
    // Must come before BuildGrid, which dereferences the container to make its row.
    m_container = new mdrToolRightbarViewEffectLocalCat(this, this);
    BuildGrid();
    BuildToolBar();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_toolBar);
    // The handler captures its own QPointer instead of the panel, so a call after the container is
    // gone finds null and does nothing.
    SetAppliedStateHandler([container = m_container](const QString& path, bool applied) {
        if (container)
            container->SetAppliedState(path, applied);
    });
}

mdrToolRightbarViewEffectLocal::~mdrToolRightbarViewEffectLocal()
{
    // The handler is registered outside the panel and would otherwise outlive it.
    SetAppliedStateHandler({});
}

void mdrToolRightbarViewEffectLocal::BuildGrid()
{
    m_grid->setObjectName(QStringLiteral("effectLocalGrid"));
    m_grid->setProperty("controlId", 24015);
    ApplyDefaultFont(*m_grid);
    m_settings = m_grid->AddCategory({});
    m_texts.Set(*m_settings, &CPropertyGridCategory::SetCaption, kEffectSettingsText);
    auto file = std::make_unique<CEffectFileItem>(QString(), QString());
    file->SetID(kEffectFileItem);
    m_texts.Set(*file, &CPropertyGridItem::SetCaption, kEffectFileText);
    // The raw pointer stays valid after the move below: moving a unique_ptr hands over ownership
    // but leaves the item where it is.
    m_texts.Set([item = file.get()] {
        item->SetBrowseCaption(Tr(kEffectFileAddText));
        item->SetNameFilter(ImageFileFilter());
    });
    m_fileItem = m_settings->AddChildItem(std::move(file));

    const VCamConfig& output = Product().CameraConfig;
    // Minimum, maximum and default for each placement row. The offsets reach two output sizes
    // either way: a width of 1280 gives -2560 to 2560. Scale is in percent, opacity from 0 to 255.
    // The sizes are read once, when the grid is built.
    const std::array<std::array<int, 3>, 4> ranges{{
        {-2 * output.width, 2 * output.width, 0},
        {-2 * output.height, 2 * output.height, 0},
        {10, 200, 100},
        {0, 255, 255},
    }};
    for (size_t i = 0; i < std::size(kPlacementRows); ++i) {
        auto row = std::make_unique<CPlacementNumberItem>(QString(), ranges[i][2]);
        row->SetID(kPlacementRows[i].id);
        m_texts.Set(*row, &CPropertyGridItem::SetCaption, *kPlacementRows[i].caption);
        row->SetHeight(kPlacementRowHeight);
        row->AddSlider();
        row->SetRange(ranges[i][0], ranges[i][1]);
        // The rows stay locked until SetPlacementEditable opens them.
        row->SetReadOnly(true);
        // Pressing any row's button resets all four. The reset runs first because the save is
        // given only the path, so the applied effect must already hold the defaults.
        connect(row.get(), &CPlacementNumberItem::ResetPressed, this, [this] {
            ResetPlacement();
            SavePlacement(m_currentPath);
        });
        m_placement[i] = m_settings->AddChildItem(std::move(row));
    }
    m_settings->Collapse();

    // Assigned before the setter below is registered, since ShowDownloadActivity writes this
    // category's caption.
    m_listCategory = m_grid->AddCategory({});
    m_texts.Set([this] { ShowDownloadActivity(m_activityDone); });
    auto lists = std::make_unique<CCustomItemEffectListCat>(*m_container);
    lists->SetHeight(1);
    m_listCategory->AddChildItem(std::move(lists));
    m_listCategory->Expand();
    // Connected last, so that filling the rows above cannot reach OnValueChanged.
    connect(m_grid, &CPropertyGrid::ValueChanged, this, &mdrToolRightbarViewEffectLocal::OnValueChanged);
}

void mdrToolRightbarViewEffectLocal::BuildToolBar()
{
    m_toolBar->setObjectName(QStringLiteral("effectLocalToolBar"));
    m_toolBar->setIconSize({16, 15});
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_commands.Add(Command::EffectListAddFiles, [this] {
        // A cancelled dialog returns an empty list, and AddEffectFiles then does nothing.
        AddEffectFiles(QFileDialog::getOpenFileNames(this, Tr(kAddImagesText), {}, ImageFileFilter()));
    });
    m_commands.Add(
        Command::EffectListDelFile,
        [this] {
            if (m_container && m_container->LocalList())
                m_container->LocalList()->DeleteSelectedFile();
        },
        [] { return false; });
    m_commands.Add(
        Command::EffectListCancelAll,
        [this] {
            if (m_container)
                m_container->CancelAll();
        },
        [] { return GetAppliedEffectCount() != 0; });

    // The text serves as both label and tooltip, so an icon-only button still explains itself. The
    // commands are added above before any button is bound to them.
    const auto addButton = [this](Command command, const UiString& text, PanelGlyph icon, bool withCaption) {
        auto* button = new QToolButton(m_toolBar);
        m_texts.Set(*button, &QToolButton::setText, text);
        m_texts.Set(*button, &QToolButton::setToolTip, text);
        button->setIcon(PanelIcon(icon));
        button->setToolButtonStyle(withCaption ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
        button->setProperty("controlId", int(command));
        button->setAutoRaise(true);
        m_toolBar->addWidget(button);
        m_commands.Bind(*button, command);
    };
    addButton(Command::EffectListAddFiles, kAddEffectText, PanelGlyph::AddFiles, false);
    m_toolBar->addSeparator();
    addButton(Command::EffectListDelFile, kDeleteEffectText, PanelGlyph::Remove, false);
    m_toolBar->addSeparator();
    addButton(Command::EffectListCancelAll, kCancelEffectsText, PanelGlyph::Empty, true);
}

void mdrToolRightbarViewEffectLocal::AddEffectFiles(const QStringList& paths)
{
    for (const QString& path : paths) {
        // Leaves out empty files, as well as paths whose size cannot be read if that gives zero or
        // less; the rest of the selection still goes through.
        if (GetFileSize64(path) <= 0)
            continue;
        CopyFileToProgramFolder(mdrToolRightbarViewEffectLocalCtrl::kKind, path);
        // The list receives the chosen path, not that of the copy made in the line above.
        if (m_container && m_container->LocalList())
            m_container->LocalList()->AddEffectFile(path);
    }
}

void mdrToolRightbarViewEffectLocal::PostTaskEntry(CTaskPanelGroup* group, QObject& taskView)
{
    // The flag is set only after these checks, so a call made without a container does not use up
    // the single run.
    if (m_entryPosted || !m_container || !m_container->LocalList())
        return;
    m_entryPosted = true;
    mdrToolRightbarViewEffectLocalCtrl& local = *m_container->LocalList();
    // Loaded before the entry is posted, because the caption captures the row count by value: 12
    // rows give a caption ending in "(12)", which later additions do not change here.
    local.LoadLocalList();
    PostTaskItem(
        &local, [count = local.count()] { return QString("%1(%2)").arg(Tr(kLocalEffectsText)).arg(count); },
        kEffectListIcon, group, taskView, true);
}

void mdrToolRightbarViewEffectLocal::LoadCatalogue(CTaskPanelGroup* group, QObject& taskView)
{
    if (m_catalogueLoaded || !m_container)
        return;
    // Set before the file is looked at, so a missing or empty catalogue is not tried again.
    m_catalogueLoaded = true;
    const QString catalogue = FindDataFile(kMaskCatalogue);
    if (GetFileSize64(catalogue) <= 0)
        return;
    ReadCatalogueFile(catalogue, [&](const CatalogueItem& item) { AddCatalogueList(item, group, taskView); });
    // One pass after all lists are added replaces their provisional geometry.
    m_container->LayoutLists();
}

void mdrToolRightbarViewEffectLocal::AddCatalogueList(const CatalogueItem& item, CTaskPanelGroup* group,
                                                      QObject& taskView)
{
    mdrToolRightbarViewEffectLocalCtrl* list = m_container->AddList();
    if (!list)
        return;
    const QString listName = GbkToDisplayText(item.list);
    // Loaded before the caption below is made, which needs the row count. The entry is posted even
    // when the list file could not be used.
    LoadMaskListFile(*list, listName);
    list->hide();
    // Backslashes become slashes because QFileInfo does not treat them as separators on every
    // platform. "sub\stars.txt" gives "stars"; only the last extension is dropped, so "a.b.txt"
    // gives "a.b".
    const QString base = QFileInfo(QString(listName).replace('\\', '/')).completeBaseName();
    PostTaskItem(list, QString("%1(%2)").arg(base).arg(list->count()), kEffectListIcon, group, taskView, false);
}

void mdrToolRightbarViewEffectLocal::LoadMaskListFile(mdrToolRightbarViewEffectLocalCtrl& list, const QString& listName)
{
    const QString path = MaskListPath(listName);
    // An unusable name or an empty file leaves the list as it was.
    if (path.isEmpty() || GetFileSize64(path) <= 0)
        return;
    list.SetRecords(LoadPackageListFile(path));
    // Packages that came back applied at start-up are marked here too.
    for (int row = 0; row < list.count(); ++row)
        if (FindAppliedEffect(list.EffectPath(row)))
            list.SetItemApplied(row, true);
}

void mdrToolRightbarViewEffectLocal::ShowPlacement(const EffectPlacement& placement)
{
    // Rounded: the fractions kept in single precision lie a little either side of the numbers that made them.
    const VCamConfig& output = Product().CameraConfig;
    // Offsets are kept as fractions of the output size: at a width of 1920, an x of 0.25 shows as
    // 480. Scale 1.5 shows as 150, and opacity is shown unchanged.
    m_placement[0]->SetNumber(int(std::lround(placement.x * float(output.width))));
    m_placement[1]->SetNumber(int(std::lround(placement.y * float(output.height))));
    m_placement[2]->SetNumber(int(std::lround(placement.scale * 100)));
    m_placement[3]->SetNumber(placement.opacity);
}

void mdrToolRightbarViewEffectLocal::ResetPlacement()
{
    ShowPlacement(EffectPlacement{});
    // With no applied effect at the current path, only the rows go back to their defaults and
    // nothing is saved.
    if (AppliedEffect* effect = FindAppliedEffect(m_currentPath)) {
        effect->Set(EffectPlacement{});
        SaveEffectApplyList();
    }
}

void mdrToolRightbarViewEffectLocal::SavePlacement(const QString& path)
{
    SaveEffectPlacement(path);
}

void mdrToolRightbarViewEffectLocal::OnValueChanged(CPropertyGridItem& item)
{
    if (item.GetID() == kEffectFileItem) {
        // A new value in the file row is a file to add, not a change to the selected effect.
        AddEffectFiles({item.GetValue()});
        return;
    }
    AppliedEffect* effect = FindAppliedEffect(m_currentPath);
    const auto* number = dynamic_cast<CPropertyGridItemNumber*>(&item);
    // Placement edits count only for an applied effect; otherwise there is nothing to store them
    // in.
    if (!effect || !number)
        return;
    const VCamConfig& output = Product().CameraConfig;
    // The inverse of ShowPlacement: -480 at a width of 1920 is stored as -0.25, and 150 percent as
    // 1.5. Fractions keep the relative position when the output size differs.
    switch (item.GetID()) {
    case kOffsetXItem:
        effect->x = float(number->GetNumber()) / float(output.width);
        break;
    case kOffsetYItem:
        effect->y = float(number->GetNumber()) / float(output.height);
        break;
    case kScaleItem:
        effect->scale = float(number->GetNumber()) / 100;
        break;
    case kOpacityItem:
        // The row's range of 0 to 255 fits the byte exactly.
        effect->opacity = uint8_t(number->GetNumber());
        break;
    default:
        // Returns before the saves, since an unknown row has changed nothing.
        return;
    }
    SaveEffectApplyList();
    SavePlacement(m_currentPath);
}

void mdrToolRightbarViewEffectLocal::OnEffectSelected(const QString& path, const QString& displayName)
{
    // The real path is kept here because the file row shows only the display name, which could not
    // find the effect again.
    m_currentPath = path;
    m_fileItem->SetValue(displayName);
    if (const AppliedEffect* effect = FindAppliedEffect(path))
        ShowPlacement(effect->Get());
    else
        ShowPlacement(EffectPlacement{});
}

void mdrToolRightbarViewEffectLocal::SetPlacementEditable(bool editable)
{
    for (CPlacementNumberItem* row : m_placement)
        row->SetReadOnly(!editable);
}

void mdrToolRightbarViewEffectLocal::ShowDownloadActivity(bool done)
{
    m_activityDone = done;
    // While a download runs, each call shows the next count of dots, from 0 to 5 and then 0 again.
    // When done, the dots go and the counter stands still, so the next download continues from
    // there.
    m_listCategory->SetCaption(Tr(kClickIconText) + (done ? QString() : QString(m_activity++ % 6, '.')));
}

void mdrToolRightbarViewEffectLocal::OpenInPlayer(const QString& path)
{
    // Without a host the request is dropped.
    if (m_host)
        m_host->OpenPath(path);
}
