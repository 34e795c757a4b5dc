/*
 * Shows the player's media formats as rows and ties them to the desktop's file associations.
 * OnInitDialog makes a row for each category and reads the check states from the desktop, not from
 * the settings. The row's stored number leads back to the category, and the handlers of the
 * extension field, engine box and buttons go through it. Engine, Set and Default write to the
 * settings' categories at once, while associations change only in OnApply, which then reads the
 * desktop again. While m_filling is true, changes made by code do not mark the page modified.
 */
#include "apps/orvid/dialogs/PPageFormats.h"

#include "apps/orvid/dialogs/PPageGeneral.h"
#include "platform/desktop/FileAssociations.h"
#include "settings/Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The three texts of each UiString are English, Simplified Chinese and Traditional Chinese, in
// that order.
constexpr UiString kCategoryText{"Category", "类别", "類別"};
constexpr UiString kEngineText{"Engine", "引擎", "引擎"};
constexpr UiString kExtensionsText{"Extensions:", "扩展名：", "副檔名："};
constexpr UiString kDefaultText{"Default", "默认", "預設"};
constexpr UiString kSetText{"Set", "设置", "設定"};
constexpr UiString kContextMenuText{"Explorer Context Menu", "资源管理器右键菜单", "檔案總管右鍵選單"};
constexpr UiString kDirectoryText{"Directory", "目录", "目錄"};
constexpr UiString kAssociationText{"Association", "关联", "關聯"};
constexpr UiString kWithIconsText{"With icons", "带图标", "附圖示"};
constexpr UiString kAutoplayText{"Autoplay", "自动播放", "自動播放"};
constexpr UiString kDvdText{"DVD", "DVD", "DVD"};
constexpr UiString kAudioCdText{"Audio CD", "音频 CD", "音訊 CD"};
// The letter after & is the button's shortcut: V, U and L differ, so that each key reaches one
// button of this row.
constexpr UiString kVideoText{"&Video", "视频(&V)", "視訊(&V)"};
constexpr UiString kAudioText{"A&udio", "音频(&U)", "音訊(&U)"};
constexpr UiString kAllText{"A&ll", "全部(&L)", "全部(&L)"};
constexpr UiString kFailedText{"Some file types could not be changed:\n%1", "部分文件类型无法更改：\n%1",
                               "部分檔案類型無法變更：\n%1"};

// A PlaybackEngine's number is the index here and also the index in the engine box, so the order
// must follow the enum. A name put in the middle would shift the choices after it.
constexpr const char* kEngineNames[] = {"DirectShow", "RealMedia", "QuickTime", "ShockWave"};
// These are the desktop's own type names for a folder, a video DVD and an audio CD. They have no
// file extension, so they are associated by type and not through the categories.
constexpr char kDirectoryType[] = "inode/directory";
constexpr char kDvdType[] = "x-content/video-dvd";
constexpr char kAudioCdType[] = "x-content/audio-cdda";

// The bounds are checked because the number may come from stored settings: 1 gives "RealMedia",
// while 4 or -1 gives "-".
QString EngineName(PlaybackEngine engine)
{
    const int n = int(engine);
    return n >= 0 && n < int(std::size(kEngineNames)) ? QString::fromLatin1(kEngineNames[n]) : QStringLiteral("-");
}

// Splits the category's extensions at spaces. Doubled spaces leave no empty entries, and a
// category without extensions gives an empty list, so the loops over it do nothing.
QStringList Extensions(const CMediaFormatCategory& category)
{
    return category.GetExts().split(u' ', Qt::SkipEmptyParts);
}

/// The types of the extensions that the player opens now.
QStringList OwnedTypes(const CMediaFormats& formats)
{
    // Several extensions can share one desktop type, so a type goes into the list only the first
    // time it is met. The order is that of the categories.
    QStringList types;
    for (const CMediaFormatCategory& category : formats.Categories())
        for (const QString& extension : Extensions(category))
            if (IsExtensionAssociated(extension))
                if (const QString type = DesktopTypeOfExtension(extension); !types.contains(type))
                    types << type;
    return types;
}

} // namespace

CPPageFormats::CPPageFormats() : CPPageBase(kPageFormats, {"Player::Formats", "播放器::格式", "播放器::格式"})
{
    auto* layout = new QVBoxLayout(this);
    m_list = new QTreeWidget(this);
    m_texts.Set(*m_list, &QWidget::setAccessibleName, kCategoryText);
    // Both column titles go in with one call as a list, so a function is registered here in place
    // of a setter with a single text.
    m_texts.Set([this] { m_list->setHeaderLabels({Tr(kCategoryText), Tr(kEngineText)}); });
    m_list->setRootIsDecorated(false);
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    layout->addWidget(m_list, 1);

    auto* extsRow = new QHBoxLayout;
    auto* extsLabel = m_texts.With(new QLabel(this), &QLabel::setText, kExtensionsText);
    m_exts = new QLineEdit(this);
    extsLabel->setBuddy(m_exts);
    m_texts.Set(*m_exts, &QWidget::setAccessibleName, kExtensionsText);
    m_engine = new QComboBox(this);
    m_texts.Set(*m_engine, &QWidget::setAccessibleName, kEngineText);
    for (const char* name : kEngineNames)
        m_engine->addItem(QString::fromLatin1(name));
    m_default = m_texts.With(new QPushButton(this), &QAbstractButton::setText, kDefaultText);
    m_set = m_texts.With(new QPushButton(this), &QAbstractButton::setText, kSetText);
    extsRow->addWidget(extsLabel);
    extsRow->addWidget(m_exts, 1);
    extsRow->addWidget(m_engine);
    extsRow->addWidget(m_default);
    extsRow->addWidget(m_set);
    layout->addLayout(extsRow);

    auto* groups = new QHBoxLayout;
    auto* contextGroup = m_texts.With(new QGroupBox(this), &QGroupBox::setTitle, kContextMenuText);
    auto* contextLayout = new QVBoxLayout(contextGroup);
    m_directory = m_texts.With(new QCheckBox(contextGroup), &QAbstractButton::setText, kDirectoryText);
    contextLayout->addWidget(KeepRoomBeyondText(m_texts, m_directory));
    auto* associationGroup = m_texts.With(new QGroupBox(this), &QGroupBox::setTitle, kAssociationText);
    auto* associationLayout = new QVBoxLayout(associationGroup);
    m_icons = m_texts.With(new QCheckBox(associationGroup), &QAbstractButton::setText, kWithIconsText);
    associationLayout->addWidget(KeepRoomBeyondText(m_texts, m_icons));
    // The desktop has no events for a stick of videos or of music: only the discs can be played on arrival.
    auto* autoplayGroup = m_texts.With(new QGroupBox(this), &QGroupBox::setTitle, kAutoplayText);
    auto* autoplayLayout = new QVBoxLayout(autoplayGroup);
    m_dvd = m_texts.With(new QCheckBox(autoplayGroup), &QAbstractButton::setText, kDvdText);
    m_audioCd = m_texts.With(new QCheckBox(autoplayGroup), &QAbstractButton::setText, kAudioCdText);
    autoplayLayout->addWidget(KeepRoomBeyondText(m_texts, m_dvd));
    autoplayLayout->addWidget(KeepRoomBeyondText(m_texts, m_audioCd));
    groups->addWidget(contextGroup);
    groups->addWidget(associationGroup);
    groups->addWidget(autoplayGroup);
    layout->addLayout(groups);

    auto* bulk = new QHBoxLayout;
    bulk->addStretch();
    for (const auto& [text, which] : {std::pair{kVideoText, Selection::Video}, std::pair{kAudioText, Selection::Audio},
                                      std::pair{kAllText, Selection::All}}) {
        auto* button = m_texts.With(new QPushButton(this), &QAbstractButton::setText, text);
        bulk->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, which] { Select(which); });
    }
    layout->addLayout(bulk);

    connect(m_list, &QTreeWidget::currentItemChanged, this, [this] { LoadSelected(); });
    // itemChanged also fires when code changes a row, hence the m_filling test. Only column 0
    // holds the check box; a new engine name in column 1 is marked as modified by the engine box's
    // own handler.
    connect(m_list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int column) {
        if (!m_filling && column == 0)
            SetModified();
    });
    connect(m_exts, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    // activated comes only from the user's choice. LoadSelected can therefore set the box's index
    // for another row without writing an engine into that row's category.
    connect(m_engine, &QComboBox::activated, this, [this](int index) {
        const int n = SelectedCategory();
        if (n < 0)
            return;
        CurrentSettings().MediaFormats.Categories()[n].SetEngine(PlaybackEngine(index));
        m_list->currentItem()->setText(1, EngineName(PlaybackEngine(index)));
        SetModified();
    });
    connect(m_default, &QPushButton::clicked, this, [this] {
        const int n = SelectedCategory();
        if (n < 0)
            return;
        CurrentSettings().MediaFormats.Categories()[n].RestoreDefaultExts();
        // The field is loaded again before the row is refreshed, so field, buttons, row text and
        // check state all show the restored extensions. The check state can change too, since it
        // counts the extensions of the new list.
        LoadSelected();
        RefreshRowState(m_list->currentItem());
        SetModified();
    });
    connect(m_set, &QPushButton::clicked, this, [this] {
        const int n = SelectedCategory();
        if (n < 0)
            return;
        CurrentSettings().MediaFormats.Categories()[n].SetExts(m_exts->text());
        // The field is filled again from the category, so the user sees the list as SetExts stored
        // it and not as it was typed. UpdateButtons then compares equal texts and disables Set.
        LoadSelected();
        RefreshRowState(m_list->currentItem());
        SetModified();
    });
    for (QCheckBox* box : {m_directory, m_icons, m_dvd, m_audioCd})
        connect(box, &QCheckBox::toggled, this, [this] {
            if (!m_filling)
                SetModified();
        });
}

// Gives the index into Categories() that OnInitDialog stored in the row, or -1 when no row is
// current. Callers must test for -1 before they use it as an index.
int CPPageFormats::SelectedCategory() const
{
    const QTreeWidgetItem* row = m_list->currentItem();
    return row ? row->data(0, Qt::UserRole).toInt() : -1;
}

// Sets the row's text and check state from the category and the desktop's present associations.
// With five extensions of which one has no desktop type, known is 4: owned 4 checks the row, 2
// checks it partly and 0 clears it.
void CPPageFormats::RefreshRowState(QTreeWidgetItem* row)
{
    if (!row)
        return;
    const CMediaFormatCategory& category =
        CurrentSettings().MediaFormats.Categories()[row->data(0, Qt::UserRole).toInt()];
    // An extension the desktop has no type for cannot be anyone's, so it does not make the row partly ours.
    qsizetype owned = 0, known = 0;
    for (const QString& extension : Extensions(category)) {
        if (DesktopTypeOfExtension(extension).isEmpty())
            continue;
        ++known;
        owned += IsExtensionAssociated(extension) ? 1 : 0;
    }
    // The old value is kept and put back, not simply set to false: OnInitDialog and OnApply call
    // this in a loop with m_filling already true, and it must stay true for them.
    const bool filling = std::exchange(m_filling, true);
    row->setText(0, QStringLiteral("%1 (%2)").arg(category.GetLabel(), category.GetExts()));
    // The test for 0 comes first. When no extension has a type, owned and known are both 0, and
    // the row must be unchecked rather than checked.
    row->setCheckState(0, owned == 0 ? Qt::Unchecked : owned == known ? Qt::Checked : Qt::PartiallyChecked);
    m_filling = filling;
}

// Brings the extension field and the engine box to the current row. With no current row both keep
// their contents, and UpdateButtons disables the engine box and the two buttons.
void CPPageFormats::LoadSelected()
{
    const int n = SelectedCategory();
    if (n >= 0) {
        const CMediaFormatCategory& category = CurrentSettings().MediaFormats.Categories()[n];
        m_exts->setText(category.GetExtsWithPeriod());
        // A number outside the names is moved to the nearest one, as the box has no entry for it;
        // the row itself shows "-" for such an engine.
        m_engine->setCurrentIndex(std::clamp(int(category.GetEngine()), 0, int(std::size(kEngineNames)) - 1));
    }
    UpdateButtons();
}

// Default is enabled when the field differs from the category's default list, Set when it differs
// from the list in use. Case and outer spaces do not count as a difference. It runs at each change
// of the field's text, so it must not change that text itself.
void CPPageFormats::UpdateButtons()
{
    const int n = SelectedCategory();
    const QString text = m_exts->text().trimmed();
    const CMediaFormatCategory* category = n >= 0 ? &CurrentSettings().MediaFormats.Categories()[n] : nullptr;
    m_default->setEnabled(category && text.compare(category->GetBackupExtsWithPeriod(), Qt::CaseInsensitive) != 0);
    m_set->setEnabled(category && text.compare(category->GetExtsWithPeriod(), Qt::CaseInsensitive) != 0);
    m_engine->setEnabled(category);
}

void CPPageFormats::OnInitDialog()
{
    const AppSettings& s = CurrentSettings();
    m_filling = true;
    m_list->clear();
    const auto categories = s.MediaFormats.Categories();
    for (size_t n = 0; n < categories.size(); ++n) {
        auto* row = new QTreeWidgetItem(m_list);
        // Without the user-tristate flag a click never chooses the partial state: it checks a
        // partly checked row and then switches between checked and unchecked. Only RefreshRowState
        // sets a row to partial.
        row->setFlags((row->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsUserTristate);
        // The category's index is stored with the row, and all later lookups use it.
        row->setData(0, Qt::UserRole, int(n));
        row->setText(1, EngineName(categories[n].GetEngine()));
        row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        RefreshRowState(row);
    }
    m_filling = true;
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
    // The folder and disc boxes show what the desktop does now. Only the icon box comes from the
    // settings.
    m_directory->setChecked(IsTypeAssociated(QString::fromLatin1(kDirectoryType)));
    m_dvd->setChecked(IsTypeAssociated(QString::fromLatin1(kDvdType)));
    m_audioCd->setChecked(IsTypeAssociated(QString::fromLatin1(kAudioCdType)));
    m_icons->setChecked(s.AssociatedWithIcon);
    m_filling = false;
    // Called here as well because selecting a row loads nothing when the list is empty; the
    // buttons still need their state.
    LoadSelected();
}

// Gives each row a definite state, so a partly checked row is decided too and OnApply no longer
// skips it. The folder and icon boxes stay as they are.
void CPPageFormats::Select(Selection which)
{
    const auto categories = CurrentSettings().MediaFormats.Categories();
    for (int n = 0; n < m_list->topLevelItemCount(); ++n) {
        QTreeWidgetItem* row = m_list->topLevelItem(n);
        const CMediaFormatCategory& category = categories[row->data(0, Qt::UserRole).toInt()];
        // The playlist category counts as neither video nor audio unless it is audio only, so the
        // Video button clears it and the All button checks it.
        const bool video = !category.IsAudioOnly() &&
                           category.GetLabel().compare(QLatin1String(kPlaylistFormatLabel), Qt::CaseInsensitive) != 0;
        const bool on = which == Selection::All || (which == Selection::Video ? video : category.IsAudioOnly());
        row->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    }
    // Video checks the DVD box and clears the audio CD box, Audio does the reverse, and All checks
    // both.
    m_dvd->setChecked(which != Selection::Audio);
    m_audioCd->setChecked(which != Selection::Video);
    SetModified();
}

bool CPPageFormats::OnApply()
{
    AppSettings& s = CurrentSettings();
    // Extensions typed without pressing Set are taken over first, so the associations below
    // already use the new list of the selected row.
    if (const int n = SelectedCategory(); n >= 0) {
        s.MediaFormats.Categories()[n].SetExts(m_exts->text());
        m_exts->setText(s.MediaFormats.Categories()[n].GetExtsWithPeriod());
    }
    const QString program = QCoreApplication::applicationFilePath();
    QStringList failed;
    // Collects the error texts and drops empty ones. One failure does not stop the remaining
    // steps; all of them are told together at the end.
    auto note = [&failed](const QString& error) {
        if (!error.isEmpty())
            failed << error;
    };
    // A row that is partly the player's is left as it is until the user decides.
    for (int n = 0; n < m_list->topLevelItemCount(); ++n) {
        const QTreeWidgetItem* row = m_list->topLevelItem(n);
        if (row->checkState(0) == Qt::PartiallyChecked)
            continue;
        note(AssociateExtensions(Extensions(s.MediaFormats.Categories()[row->data(0, Qt::UserRole).toInt()]),
                                 row->checkState(0) == Qt::Checked, program));
    }
    for (const auto& [box, type] :
         {std::pair{m_directory, kDirectoryType}, std::pair{m_dvd, kDvdType}, std::pair{m_audioCd, kAudioCdType}})
        note(AssociateTypes({QString::fromLatin1(type)}, box->isChecked(), program));
    // The icons follow the types the player holds now, also when only the rows changed.
    if (m_icons->isChecked() || s.AssociatedWithIcon)
        note(WriteTypeIcons(OwnedTypes(s.MediaFormats), m_icons->isChecked()));
    // Stored only after the test above, which needs the old value: when the user clears the box,
    // the old true still lets WriteTypeIcons run once with false.
    s.AssociatedWithIcon = m_icons->isChecked();
    // The rows are read from the desktop again, so an association that failed shows its real state
    // and not the wish of the user.
    m_filling = true;
    for (int n = 0; n < m_list->topLevelItemCount(); ++n)
        RefreshRowState(m_list->topLevelItem(n));
    m_filling = false;
    UpdateButtons();
    if (!failed.isEmpty())
        QMessageBox(QMessageBox::Warning, "Melodra", Tr(kFailedText).arg(failed.join(u'\n')), QMessageBox::Ok, this)
            .exec();
    // Reached also when some types failed: the message informs the user but does not hold the
    // sheet back.
    return CPPageBase::OnApply();
}
