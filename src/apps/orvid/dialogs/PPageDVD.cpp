/*
 * Lets the user choose where DVDs are read from and one preferred language each for menu, audio
 * and subtitles. A single list serves all three languages: the checked radio button picks a slot
 * of m_lang, SelectChosen shows that slot's language in the list, and a new current row is written
 * back to the slot through Chosen(). OnInitDialog fills the slots from the settings and OnApply
 * stores them, so switching between the radio buttons loses no choice.
 */
#include "apps/orvid/dialogs/PPageDVD.h"

#include "apps/orvid/dialogs/DvdLanguages.h"
#include "apps/orvid/dialogs/PPageGeneral.h"
#include "settings/Settings.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr UiString kLocationText{"Location of the DVD drive or the \"VIDEO_TS\" folder",
                                 "DVD 驱动器或“VIDEO_TS”文件夹的位置", "DVD 光碟機或「VIDEO_TS」資料夾的位置"};
constexpr UiString kDefaultText{"Default", "默认", "預設"};
constexpr UiString kUserPathText{"User defined path:", "用户定义的路径：", "使用者定義的路徑："};
constexpr UiString kLanguageText{"Preferred language for DVD Navigator and the external OGM Splitter",
                                 "DVD 导航器和外部 OGM 分离器的首选语言", "DVD 導覽器和外部 OGM 分離器的慣用語言"};
constexpr UiString kMenuText{"Menu", "菜单", "選單"};
constexpr UiString kAudioText{"Audio", "音频", "音訊"};
constexpr UiString kSubtitlesText{"Subtitles", "字幕", "字幕"};
constexpr UiString kSelectPathText{"Select the path for the DVD:", "选择 DVD 的路径：", "選擇 DVD 的路徑："};

} // namespace

CPPageDVD::CPPageDVD() : CPPageBase(kPageDvd, {"Playback::DVD/OGM", "回放::DVD/OGM", "播放控制::DVD/OGM"})
{
    auto* layout = new QVBoxLayout(this);
    auto* locationGroup = m_texts.With(new QGroupBox(this), &QGroupBox::setTitle, kLocationText);
    auto* locationLayout = new QVBoxLayout(locationGroup);
    m_location = new QButtonGroup(this);
    auto* byDefault = m_texts.With(new QRadioButton(locationGroup), &QAbstractButton::setText, kDefaultText);
    auto* byPath = new QRadioButton(locationGroup);
    // The ids carry meaning: 0 is the default location and 1 the user's path, which is how
    // OnInitDialog, UpdateEnabled and OnApply read them.
    m_location->addButton(byDefault, 0);
    m_location->addButton(byPath, 1);
    locationLayout->addWidget(byDefault);
    auto* pathRow = new QHBoxLayout;
    m_path = new QLineEdit(locationGroup);
    m_texts.Set(*m_path, &QWidget::setAccessibleName, kUserPathText);
    m_browse = new QPushButton(QStringLiteral("..."), locationGroup);
    m_texts.Set(*m_browse, &QWidget::setAccessibleName, kSelectPathText);
    m_browse->setMaximumWidth(40);
    pathRow->addWidget(WithRoomBeyondText(m_texts, byPath, kUserPathText));
    pathRow->addWidget(m_path, 1);
    pathRow->addWidget(m_browse);
    locationLayout->addLayout(pathRow);
    layout->addWidget(locationGroup);

    auto* languageGroup = m_texts.With(new QGroupBox(this), &QGroupBox::setTitle, kLanguageText);
    auto* languageLayout = new QHBoxLayout(languageGroup);
    auto* radios = new QVBoxLayout;
    m_languageFor = new QButtonGroup(this);
    for (const UiString& text : {kMenuText, kAudioText, kSubtitlesText}) {
        auto* radio = new QRadioButton(languageGroup);
        // The id is the number of buttons already in the group, so the three get 0, 1 and 2. These
        // must match the LanguageFor values and the slots of m_lang; a new order in the loop alone
        // would store the audio language as another one.
        m_languageFor->addButton(radio, m_languageFor->buttons().size());
        radios->addWidget(WithRoomBeyondText(m_texts, radio, text));
    }
    radios->addStretch();
    languageLayout->addLayout(radios);
    m_languages = new QListWidget(languageGroup);
    m_texts.Set(*m_languages, &QWidget::setAccessibleName, kLanguageText);
    for (const DvdLanguageRow& row : DvdLanguageRows()) {
        auto* item = new QListWidgetItem(QString::fromUtf8(row.name), m_languages);
        item->setData(Qt::UserRole, row.lcid);
    }
    languageLayout->addWidget(m_languages, 1);
    layout->addWidget(languageGroup, 1);
    // The speaker count is a value that only another system's AC-3 decoder reads: the page keeps it as it is stored.

    connect(m_location, &QButtonGroup::idClicked, this, [this] {
        UpdateEnabled();
        SetModified();
    });
    connect(m_path, &QLineEdit::textEdited, this, [this] { SetModified(); });
    connect(m_languageFor, &QButtonGroup::idClicked, this, [this](int id) { ChooseLanguageFor(LanguageFor(id)); });
    connect(m_languages, &QListWidget::currentRowChanged, this, [this](int row) {
        // The row is -1 when the list has no current item, and item(-1) would give null.
        if (row < 0)
            return;
        Chosen() = m_languages->item(row)->data(Qt::UserRole).toUInt();
        SetModified();
    });
    connect(m_browse, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(
            this, Tr(kSelectPathText), m_path->text(), QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        // A cancelled folder dialog returns an empty string, and the path stays as it was.
        if (folder.isEmpty())
            return;
        // setText does not emit textEdited, so the change has to be marked by hand.
        m_path->setText(folder);
        SetModified();
    });
}

void CPPageDVD::OnInitDialog()
{
    const AppSettings& s = CurrentSettings();
    m_location->button(s.UseDVDPath ? 1 : 0)->setChecked(true);
    m_path->setText(s.DVDPath);
    m_lang[0] = s.MenuLang;
    m_lang[1] = s.AudioLang;
    m_lang[2] = s.SubtitlesLang;
    // A radio button must be checked before SelectChosen, which finds its slot through the checked
    // id. The page therefore opens on the menu language.
    m_languageFor->button(0)->setChecked(true);
    SelectChosen();
    UpdateEnabled();
}

void CPPageDVD::ChooseLanguageFor(LanguageFor which)
{
    m_languageFor->button(int(which))->setChecked(true);
    SelectChosen();
}

// Returns a reference, so the list's handler can assign through it. With no button checked the id
// is -1, which the clamp turns into 0, the menu's slot, instead of an index before the array.
uint32_t& CPPageDVD::Chosen()
{
    return m_lang[std::clamp(m_languageFor->checkedId(), 0, 2)];
}

void CPPageDVD::SelectChosen()
{
    // A language the list lacks leaves the selection as it is.
    for (int n = 0; n < m_languages->count(); ++n)
        if (m_languages->item(n)->data(Qt::UserRole).toUInt() == Chosen()) {
            // Without the blocker, showing a slot's language would run the currentRowChanged
            // handler and mark the page modified although the user had merely switched radio
            // buttons.
            const QSignalBlocker block(m_languages);
            m_languages->setCurrentRow(n);
            m_languages->scrollToItem(m_languages->item(n));
            return;
        }
}

// Has to run after each change of the location button, from the user or from OnInitDialog, as the
// path and its browse button follow that choice.
void CPPageDVD::UpdateEnabled()
{
    const bool byPath = m_location->checkedId() == 1;
    m_path->setEnabled(byPath);
    m_browse->setEnabled(byPath);
}

bool CPPageDVD::OnApply()
{
    AppSettings& s = CurrentSettings();
    // The path is stored even when the default location is chosen, so it is still there when the
    // user switches back. A language the list does not offer is also written back unchanged,
    // because its slot was never overwritten.
    s.DVDPath = m_path->text();
    s.UseDVDPath = m_location->checkedId() == 1;
    s.MenuLang = m_lang[0];
    s.AudioLang = m_lang[1];
    s.SubtitlesLang = m_lang[2];
    return true;
}
