/*
 * Lets the user pick external filters or a media type, and hands the result back in public members
 * that the caller reads after the dialog closes with OK. The filter chooser lists registered
 * filters by name and builds one `FilterOverride` from the selected one, or takes over the entries
 * that a plug-in file registers. The type chooser ties a combo box to a vector of GUIDs by index
 * and also accepts a GUID typed by hand. Both keep their OK button disabled until there is a
 * choice they can use.
 */
#include "apps/orvid/dialogs/FilterChoosers.h"

#include "engine/FGFilter.h"
#include "engine/FilterMapper2.h"
#include "platform/graph/MediaGuids.h"
#include "platform/ui/UiString.h"
#include "util/GuidText.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr UiString kSelectFilterText{"Select Filter", "选择滤镜", "選擇濾鏡"};
constexpr UiString kBrowseText{"Browse...", "浏览...", "瀏覽..."};
// The file dialog filters by the patterns in the parentheses, so they must stay the same in every
// translation.
constexpr UiString kFilterFilesText{"Filter plug-ins (*.so *.dll *.ax)", "滤镜插件 (*.so *.dll *.ax)",
                                    "濾鏡外掛程式 (*.so *.dll *.ax)"};
constexpr UiString kSelectMediaTypeText{"Select Media Type", "选择媒体类型", "選擇媒體類型"};

/// The categories whose registered filters the chooser lists, in this order.
constexpr CLSID kChooserCategories[] = {
    CLSID_LegacyAmFilterCategory,
    "D990EE14-776C-4723-BE46-3DA2F56F10B9"_guid,
    "F3602B3F-0592-48DF-A4CD-674721E7EBEB"_guid,
};

// Item data that holds the filter's display name. The visible name is for reading only; `accept`
// finds the filter again through this role.
constexpr int kDisplayNameRole = Qt::UserRole;

/// The subtypes named by a code of four characters, as the lists give them.
GUID Code(const char (&code)[5])
{
    // The parameter's type admits exactly four characters and the closing null, so a literal of
    // another length does not compile.
    return FourCCGuid(FourCC(code));
}

} // namespace

std::vector<GUID> BuildMajorTypeList()
{
    // The order is the order in the combo box, because `CSelectMediaType` adds the types as they
    // come.
    return {GUID_NULL,
            MEDIATYPE_Video,
            MEDIATYPE_Audio,
            MEDIATYPE_Text,
            MEDIATYPE_Midi,
            MEDIATYPE_Stream,
            MEDIATYPE_Interleaved,
            MEDIATYPE_ScriptCommand,
            MEDIATYPE_AUXLine21Data,
            MEDIATYPE_MPEG2_PACK,
            MEDIATYPE_MPEG2_PES,
            MEDIATYPE_DVD_ENCRYPTED_PACK};
}

std::vector<GUID> BuildSubTypeList()
{
    // Upper and lower case make different codes, which is why both "DVSD" and "dvsd" are here.
    std::vector<GUID> types = {
        MEDIASUBTYPE_None,
        Code("CLPL"),
        MEDIASUBTYPE_YUYV,
        MEDIASUBTYPE_IYUV,
        Code("YVU9"),
        Code("Y411"),
        Code("Y41P"),
        MEDIASUBTYPE_YUY2,
        MEDIASUBTYPE_YVYU,
        MEDIASUBTYPE_UYVY,
        Code("Y211"),
        Code("CLJR"),
        Code("IF09"),
        Code("CPLA"),
        Code("MJPG"),
        Code("TVMJ"),
        Code("WAKE"),
        Code("CFCC"),
        Code("IJPG"),
        Code("Plum"),
        Code("DVCS"),
        Code("DVSD"),
        Code("MDVF"),
        MEDIASUBTYPE_RGB1,
        MEDIASUBTYPE_RGB4,
        MEDIASUBTYPE_RGB8,
        MEDIASUBTYPE_RGB565,
        MEDIASUBTYPE_RGB555,
        MEDIASUBTYPE_RGB24,
        MEDIASUBTYPE_RGB32,
        MEDIASUBTYPE_ARGB32,
        Code("AYUV"),
        Code("AI44"),
        Code("IA44"),
        MEDIASUBTYPE_YV12,
        MEDIASUBTYPE_NV12,
        Code("IMC1"),
        Code("IMC2"),
        Code("IMC3"),
        Code("IMC4"),
        Code("S340"),
        Code("S342"),
        MEDIASUBTYPE_MPEG1Packet,
        MEDIASUBTYPE_MPEG1Payload,
        MEDIASUBTYPE_MPEG1AudioPayload,
        MEDIASUBTYPE_MPEG1System,
        MEDIASUBTYPE_MPEG1Audio,
        MEDIASUBTYPE_Avi,
        MEDIASUBTYPE_Asf,
        MEDIASUBTYPE_PCM,
        MEDIASUBTYPE_WAVE,
        Code("dvsd"),
        Code("dvhd"),
        Code("dvsl"),
        Code("dv25"),
        Code("dv50"),
        Code("dvh1"),
        MEDIASUBTYPE_Line21_GOPPacket,
        MEDIASUBTYPE_DRM_Audio,
        MEDIASUBTYPE_IEEE_FLOAT,
        MEDIASUBTYPE_DOLBY_AC3_SPDIF,
        MEDIASUBTYPE_RAW_SPORT,
        MEDIASUBTYPE_SPDIF_TAG_241h,
        MEDIASUBTYPE_MPEG2_VIDEO,
        MEDIASUBTYPE_MPEG2_PROGRAM,
        MEDIASUBTYPE_MPEG2_TRANSPORT,
        MEDIASUBTYPE_MPEG2_AUDIO,
        MEDIASUBTYPE_DOLBY_AC3,
        MEDIASUBTYPE_DVD_SUBPICTURE,
        MEDIASUBTYPE_DVD_LPCM_AUDIO,
        MEDIASUBTYPE_DTS,
        MEDIASUBTYPE_SDDS,
        MEDIASUBTYPE_I420,
    };
    // The two wave formats of DTS, by their format tags.
    for (const uint32_t tag : {0x2000u, 0x2001u})
        types.push_back(FourCCGuid(tag));
    return types;
}

CRegFilterChooserDlg::CRegFilterChooserDlg(QWidget* parent)
    : QDialog(parent), m_list(new QListWidget(this)), m_ok(nullptr)
{
    m_texts.Set(*this, &QWidget::setWindowTitle, kSelectFilterText);
    setMinimumSize(300, 100);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_texts.Set(*m_list, &QWidget::setAccessibleName, kSelectFilterText);
    for (const CLSID& category : kChooserCategories) {
        for (const FilterRegistration& filter : EnumCategory(category)) {
            // A filter without a name would be a blank row that nobody could tell apart. There is
            // no check for duplicates: a filter returned for two categories gets two rows.
            if (filter.name.isEmpty())
                continue;
            auto* item = new QListWidgetItem(filter.name, m_list);
            item->setData(kDisplayNameRole, filter.DisplayName());
        }
    }
    // Sorting comes after all categories are read, so the rows are mixed by name and no longer
    // grouped by category.
    m_list->sortItems();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    auto* browse = m_texts.With(new QPushButton(this), &QAbstractButton::setText, kBrowseText);
    auto* row = new QHBoxLayout;
    row->addWidget(browse);
    row->addStretch();
    row->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(row);
    // The current item alone is not enough, since a list can have a current row that is not
    // selected.
    const auto update = [this] { m_ok->setEnabled(m_list->currentItem() && m_list->currentItem()->isSelected()); };
    connect(m_list, &QListWidget::itemSelectionChanged, this, update);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] {
        if (m_list->currentItem())
            accept();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &CRegFilterChooserDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, &CRegFilterChooserDlg::Browse);
    // No selection signal has come yet, so the button's first state has to be set by hand.
    update();
}

void CRegFilterChooserDlg::accept()
{
    const QListWidgetItem* item = m_list->currentItem();
    // Without a current item the dialog stays open and adds nothing.
    if (!item)
        return;
    const QString displayName = item->data(kDisplayNameRole).toString();
    const CFGFilterRegistry descriptor(displayName, ToMerit64(MERIT_DO_NOT_USE + 1));
    FilterOverride entry;
    entry.sourceType = FilterOverride::Source::Registered;
    entry.name = descriptor.GetName();
    entry.displayName = displayName;
    // Without a registration the entry keeps its default merit and has no media types. The merit
    // passed to the descriptor above is not copied into the entry from here.
    if (const auto& registration = descriptor.GetRegistration()) {
        entry.mediaTypes = registration->inputTypes;
        entry.merit = registration->merit;
    }
    // Both lists start out equal: one is the working list, the other keeps what the registration
    // gave.
    entry.registeredMediaTypes = entry.mediaTypes;
    entry.loadType = FilterOverride::Load::ByMerit;
    chosenEntries.push_back(std::move(entry));
    QDialog::accept();
}

void CRegFilterChooserDlg::TakeFile(const QString& path)
{
    CFilterMapper2 mapper;
    mapper.Register(path);
    // The mapper lives only as long as this call, so its entries are copied out.
    for (const FilterOverride& entry : mapper.Filters())
        chosenEntries.push_back(entry);
    // Calls the base class on purpose. The override would also add the filter that happens to be
    // selected in the list.
    QDialog::accept();
}

void CRegFilterChooserDlg::Browse()
{
    const QString path = QFileDialog::getOpenFileName(this, Tr(kSelectFilterText), {}, Tr(kFilterFilesText));
    // The path is empty when the file dialog was cancelled; the chooser then stays open.
    if (!path.isEmpty())
        TakeFile(path);
}

// `chosenType` starts as the preselected type and changes only in `accept`, so it still holds that
// type after Cancel.
CSelectMediaType::CSelectMediaType(std::vector<GUID> types, const GUID& preselected, QWidget* parent)
    : QDialog(parent), chosenType(preselected), m_types(std::move(types)), m_combo(new QComboBox(this)), m_ok(nullptr)
{
    m_texts.Set(*this, &QWidget::setWindowTitle, kSelectMediaTypeText);
    m_combo->setEditable(true);
    // Enter would otherwise add the typed text as a new item, and the items would no longer match
    // `m_types` index for index.
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    m_texts.Set(*m_combo, &QWidget::setAccessibleName, kSelectMediaTypeText);
    for (const GUID& type : m_types)
        m_combo->addItem(DescribeMediaGuid(type));
    // Adding the first item to an empty combo box makes it current. Clearing the index also clears
    // the edit field, so the text has to be set afterwards.
    m_combo->setCurrentIndex(-1);
    m_combo->setEditText(FormatGuid(preselected));
    m_combo->setMinimumContentsLength(40);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_combo);
    layout->addWidget(buttons);
    // `textEdited` reports typing only, not text set by code, so the handler can set the text
    // itself without calling itself again.
    connect(m_combo->lineEdit(), &QLineEdit::textEdited, this, &CSelectMediaType::OnTextEdited);
    connect(m_combo, &QComboBox::activated, this, [this] { UpdateOk(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &CSelectMediaType::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    UpdateOk();
}

void CSelectMediaType::OnTextEdited(const QString& text)
{
    // Finds a whole entry without regard to case; -1 when there is none, which leaves no item
    // current.
    const int found = m_combo->findText(text, Qt::MatchFixedString);
    const int caret = m_combo->lineEdit()->cursorPosition();
    m_combo->setCurrentIndex(found);
    // Changing the index replaced the text with the item's own, or cleared it. The typed text and
    // the caret are put back so that typing goes on undisturbed.
    m_combo->setEditText(text);
    m_combo->lineEdit()->setCursorPosition(caret);
    UpdateOk();
}

void CSelectMediaType::UpdateOk()
{
    const QString text = m_combo->currentText();
    // The text is compared as well, because the index can still point to an item whose text the
    // field no longer shows.
    const bool listed = m_combo->currentIndex() >= 0 && m_combo->itemText(m_combo->currentIndex()) == text;
    // A typed GUID of all zeros cannot be told from unreadable text and leaves OK disabled.
    // GUID_NULL can still be chosen through its list entry.
    m_ok->setEnabled(!text.isEmpty() && (listed || ParseGuid(text) != GUID_NULL));
}

void CSelectMediaType::accept()
{
    const QString text = m_combo->currentText();
    const int index = m_combo->currentIndex();
    // The same test as in `UpdateOk`: a listed text is resolved by index, since its readable name
    // need not parse as a GUID.
    if (index >= 0 && m_combo->itemText(index) == text)
        chosenType = m_types[size_t(index)];
    else
        chosenType = ParseGuid(text);
    QDialog::accept();
}
