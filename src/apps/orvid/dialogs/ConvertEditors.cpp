/*
 * Builds the converter's three modal editors and the text conversions they share. The caller fills
 * a dialog's public fields before it shows; showEvent copies them into the controls once the
 * window appears, and accept copies the edited values back, so Cancel leaves the fields as they
 * were given. Buttons that need valid input are tied through Commands().Watch to a condition on
 * the controls. Visible texts go through LanguageTexts instead of being set once, so they can
 * follow a change of language. Chapter times pass between text and 100 ns units in a pair of
 * functions that must agree on the units.
 */
#include "apps/orvid/dialogs/ConvertEditors.h"

#include "platform/ui/UiString.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <array>
#include <tuple>
#include <utility>

namespace {

constexpr UiString kPropertiesCaptionText{"Properties", "属性", "內容"};
constexpr UiString kResourceCaptionText{"Resource", "资源", "資源"};
constexpr UiString kChapterCaptionText{"Chapter", "章节", "章節"};
constexpr UiString kOkText{"OK", "确定", "確定"};
constexpr UiString kCancelText{"Cancel", "取消", "取消"};
constexpr UiString kSetText{"Set", "设置", "設定"};
constexpr UiString kKeyText{"ID", "ID", "ID"};
constexpr UiString kValueText{"Text", "文本", "文字"};
constexpr UiString kNameText{"Name", "名称", "名稱"};
constexpr UiString kMimeText{"Mime", "MIME 类型", "MIME 類型"};
constexpr UiString kDescriptionText{"Description", "描述", "描述"};
constexpr UiString kChapterTimeText{"Time", "时间", "時間"};
constexpr UiString kKeyLengthText{"ID must be 4 characters long!", "ID 必须为 4 个字符!", "ID 必須為 4 個字元!"};
constexpr UiString kLanguageCodeText{"LANG has to be a three letter ISO 639-2 language code.",
                                     "LANG 必须是三个字母的 ISO 639-2 语言代码。",
                                     "LANG 必須是三個字母的 ISO 639-2 語言代碼。"};

// These are suggestions for the key box, not a limit: the box is editable, and a key of four
// characters that is missing here is accepted too.
const QStringList kFileKeys{"TITL", "AUTH", "RTNG", "CPYR", "DESC"};
const QStringList kStreamKeys{"NAME", "LANG", "DESC", "SGRP"};
const QStringList kBuiltInMimeTypes{"application/octet-stream", "application/zip", "application/rar",
                                    "application/x-truetype-font"};

// REFERENCE_TIME counts steps of 100 ns, so a millisecond has 10,000 of them and a second
// 10,000,000.
constexpr REFERENCE_TIME kUnitsPerMs = 10'000;

/// The box and its OK button. The buttons are the dialog's own: a box gives its standard ones the toolkit's English
/// texts again at a change of the language.
std::pair<QDialogButtonBox*, QPushButton*> OkCancel(QDialog& dialog, LanguageTexts& texts)
{
    auto* buttons = new QDialogButtonBox(Qt::Horizontal);
    buttons->setCenterButtons(true);
    QPushButton* ok = nullptr;
    for (const auto& [role, text] :
         {std::pair{QDialogButtonBox::AcceptRole, kOkText}, {QDialogButtonBox::RejectRole, kCancelText}}) {
        QPushButton* button = buttons->addButton(QString(), role);
        texts.Set(*button, &QAbstractButton::setText, text);
        texts.Set(*button, &QWidget::setAccessibleName, text);
        if (role == QDialogButtonBox::AcceptRole) {
            button->setDefault(true);
            ok = button;
        }
    }
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return {buttons, ok};
}

/// Every MIME type that names file extensions, lower-cased, with the four that attachments most often have.
QStringList KnownMimeTypes()
{
    QStringList types;
    for (const QMimeType& type : QMimeDatabase().allMimeTypes()) {
        if (!type.suffixes().isEmpty())
            types << type.name().toLower();
    }
    // The database may lack these or list them without a suffix, in which case the loop above
    // passed them over. The check keeps those it did find from appearing twice.
    for (const QString& type : kBuiltInMimeTypes) {
        if (!types.contains(type))
            types << type;
    }
    types.removeDuplicates();
    return types;
}

/// A number as the C library's "%d" reads it from `at`: blanks, a sign and digits. Empty without digits, or when it
/// does not fit an int.
std::optional<int> ScanNumber(const QString& text, qsizetype& at)
{
    while (at < text.size() && text[at].isSpace())
        ++at;
    const qsizetype start = at;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-'))
        ++at;
    const qsizetype digits = at;
    // isDigit also accepts the digits of other scripts, so the bound of 0x80 limits the run to 0
    // to 9, which toInt can convert.
    while (at < text.size() && text[at].isDigit() && text[at].unicode() < 0x80)
        ++at;
    if (at == digits)
        return std::nullopt;
    bool fits = false;
    // The slice starts at the sign, so "-5" is read as one number. By now `at` stands behind the
    // digits, where the caller goes on reading, even when the number does not fit.
    const int value = text.sliced(start, at - start).toInt(&fits);
    return fits ? std::optional(value) : std::nullopt;
}

} // namespace

namespace convert_edit {

QString StoredDescription(const QString& edited)
{
    QString text = edited;
    // The pairs must go first. If single carriage returns were replaced before them, each "\r\n"
    // would turn into two line feeds and the text would gain blank lines.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    return text.trimmed();
}

QString ChapterTimeText(REFERENCE_TIME start)
{
    // For 37,230,450,000 units this gives 3723 seconds: 3723 / 3600 = 1 hour, 62 % 60 = 2 minutes
    // and 3 seconds. The milliseconds are 3,723,045 % 1000 = 45, so the text is "01:02:03.045".
    // Hours are not wrapped at 24 and take more than two digits from 100 on.
    const long long seconds = start / 10'000'000;
    return QString::asprintf("%02lld:%02lld:%02lld.%03lld", seconds / 3600, seconds / 60 % 60, seconds % 60,
                             static_cast<long long>(start / kUnitsPerMs % 1000));
}

std::optional<REFERENCE_TIME> ParseChapterTime(const QString& text)
{
    // Four numbers, each with any one character after it but the last; a number or a time too large for its type is
    // no time.
    std::array<int, 4> fields{};
    qsizetype at = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        // Steps over the one separator character without looking at it, so "1:02:03.045" and
        // "1-02-03-045" read alike. Text that ends after fewer than four numbers stops here.
        // Whatever follows the fourth number is not looked at.
        if (i > 0 && at++ >= text.size())
            return std::nullopt;
        const std::optional<int> number = ScanNumber(text, at);
        if (!number)
            return std::nullopt;
        fields[i] = *number;
    }
    const auto [hours, minutes, seconds, milliseconds] = fields;
    REFERENCE_TIME time = hours;
    // Each step scales the sum to the next smaller unit and adds that field. For "1:02:03.045" it
    // goes 1, 62, 3723, 3,723,045 and, with the last step adding nothing, 37,230,450,000. Fields
    // are not held to 59: "0:90:0.0" is an hour and a half. The last field counts milliseconds and
    // is no decimal fraction, so ".5" means 5 ms.
    for (const auto& [unit, part] :
         {std::pair<REFERENCE_TIME, int>{60, minutes}, {60, seconds}, {1000, milliseconds}, {kUnitsPerMs, 0}}) {
        if (__builtin_mul_overflow(time, unit, &time) || __builtin_add_overflow(time, part, &time))
            return std::nullopt;
    }
    return time;
}

bool IsPropertyKey(const QString& key)
{
    return key.trimmed().size() == 4;
}

} // namespace convert_edit

CConvertPropsDlg::CConvertPropsDlg(bool forStream, QWidget* parent)
    : CCmdUIDialog(parent),
      m_forStream(forStream),
      m_key(new QComboBox),
      m_value(new QLineEdit),
      m_set(new QPushButton),
      m_list(new QTreeWidget)
{
    m_texts.Set(*this, &QWidget::setWindowTitle, kPropertiesCaptionText);
    m_texts.Set(*m_set, &QAbstractButton::setText, kSetText);
    setSizeGripEnabled(true);
    m_key->setEditable(true);
    // Text typed into the box stays out of its list; only StoreRow turns a key into a property.
    m_key->setInsertPolicy(QComboBox::NoInsert);
    QStringList keys = m_forStream ? kStreamKeys : kFileKeys;
    keys.sort();
    m_key->addItems(keys);
    // A filled combo box would otherwise start on its first key. With no index the box is empty
    // until the user picks or types a key, or clicks a row.
    m_key->setCurrentIndex(-1);
    m_texts.Set(*m_key, &QWidget::setAccessibleName, kKeyText);
    m_texts.Set(*m_value, &QWidget::setAccessibleName, kValueText);
    m_texts.Set(*m_set, &QWidget::setAccessibleName, kSetText);
    m_texts.Set(*m_list, &QWidget::setAccessibleName, kPropertiesCaptionText);
    m_list->setRootIsDecorated(false);
    m_list->setColumnCount(2);
    // Both headings go in with one call, so they are set by a function instead of through a single
    // setter.
    m_texts.Set([this] { m_list->setHeaderLabels({Tr(kKeyText), Tr(kValueText)}); });
    m_list->setColumnWidth(0, 75);
    m_list->setColumnWidth(1, 280);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->installEventFilter(this);

    auto* top = new QHBoxLayout;
    top->addWidget(m_key);
    top->addWidget(m_value, 1);
    top->addWidget(m_set);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_list, 1);
    layout->addWidget(OkCancel(*this, m_texts).first);
    resize(420, 300);

    // The text is tested untrimmed, so a value of blanks can be set. StoreRow trims it to nothing
    // and removes the row, which makes it a way to delete a property.
    Commands().Watch(*m_set, [this] { return !m_value->text().isEmpty(); });
    connect(m_set, &QPushButton::clicked, this, &CConvertPropsDlg::SetFromControls);
    // The key goes in first, because its change may itself load a value through ShowValueOfKey.
    // The clicked row's value is then written last.
    connect(m_list, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* row) {
        m_key->setEditText(row->text(0));
        m_value->setText(row->text(1));
    });
    connect(m_key, &QComboBox::currentIndexChanged, this, &CConvertPropsDlg::ShowValueOfKey);
    // Covers text edited while a list entry is still the current one, where the index does not
    // change and the connection above stays silent.
    connect(m_key, &QComboBox::editTextChanged, this, [this] {
        if (m_key->currentIndex() >= 0)
            ShowValueOfKey();
    });
}

void CConvertPropsDlg::showEvent(QShowEvent* event)
{
    // Filled when shown, so that a stored LANG that is no code is told about with the dialog in front.
    if (!m_filled) {
        // Set before the rows are stored, so that showing the dialog again neither repeats the
        // warning nor overwrites rows edited since.
        m_filled = true;
        for (auto entry = m_properties.cbegin(); entry != m_properties.cend(); ++entry)
            StoreRow(entry.key(), entry.value());
    }
    CCmdUIDialog::showEvent(event);
}

int CConvertPropsDlg::FindRow(const QString& key) const
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        if (m_list->topLevelItem(i)->text(0) == key)
            return i;
    }
    return -1;
}

// Finds the key's row, or appends an empty one, and then either fills it or takes it out again. A
// refused value therefore also removes what was stored under the key: "en" for LANG drops an
// earlier "eng".
void CConvertPropsDlg::StoreRow(QString key, QString value)
{
    int row = FindRow(key);
    if (row < 0) {
        m_list->addTopLevelItem(new QTreeWidgetItem);
        row = m_list->topLevelItemCount() - 1;
    }
    key = key.trimmed();
    value = value.trimmed();
    // Tested before the LANG rule, so clearing LANG removes it without a warning. takeTopLevelItem
    // hands the item over to the caller, hence the delete.
    if (value.isEmpty()) {
        delete m_list->takeTopLevelItem(row);
        return;
    }
    if (key == u"LANG" && value.size() != 3) {
        delete m_list->takeTopLevelItem(row);
        // The lookup at the top used the key before trimming, so a LANG with blanks around it got
        // a row of its own. An older row under the plain key has to go as well.
        if (const int old = FindRow(key); old >= 0)
            delete m_list->takeTopLevelItem(old);
        // The rows are already removed when the message opens, so the list behind it shows the
        // final state.
        QMessageBox::warning(this, windowTitle(), Tr(kLanguageCodeText));
        return;
    }
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    item->setText(0, key);
    item->setText(1, value);
}

// Returns the rows sorted by key, whatever their order in the list. Should two rows carry the same
// key, the lower one wins.
QMap<QString, QString> CConvertPropsDlg::Rows() const
{
    QMap<QString, QString> rows;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        rows.insert(m_list->topLevelItem(i)->text(0), m_list->topLevelItem(i)->text(1));
    return rows;
}

void CConvertPropsDlg::SetFromControls()
{
    const QString key = m_key->currentText();
    if (!convert_edit::IsPropertyKey(key)) {
        QMessageBox::warning(this, windowTitle(), Tr(kKeyLengthText));
        return;
    }
    StoreRow(key.trimmed(), m_value->text());
}

void CConvertPropsDlg::ShowValueOfKey()
{
    // A key without a row leaves the value box alone, so a value already typed survives the choice
    // of a new key.
    if (const int row = FindRow(m_key->currentText().trimmed()); row >= 0)
        m_value->setText(m_list->topLevelItem(row)->text(1));
}

void CConvertPropsDlg::accept()
{
    m_properties = Rows();
    CCmdUIDialog::accept();
}

bool CConvertPropsDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Delete in the list removes the selected row.
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        // Deleting a tree item also detaches it from its list. The key press is consumed even when
        // there is no current row, so it goes no further.
        if (QTreeWidgetItem* row = m_list->currentItem())
            delete row;
        return true;
    }
    return CCmdUIDialog::eventFilter(watched, event);
}

CConvertResDlg::CConvertResDlg(QWidget* parent)
    : CCmdUIDialog(parent), m_nameEdit(new QLineEdit), m_mimeBox(new QComboBox), m_descEdit(new QPlainTextEdit)
{
    m_texts.Set(*this, &QWidget::setWindowTitle, kResourceCaptionText);
    setSizeGripEnabled(true);
    m_mimeBox->setEditable(true);
    m_mimeBox->setInsertPolicy(QComboBox::NoInsert);
    QStringList types = KnownMimeTypes();
    types.sort();
    m_mimeBox->addItems(types);
    m_texts.Set(*m_nameEdit, &QWidget::setAccessibleName, kNameText);
    m_texts.Set(*m_mimeBox, &QWidget::setAccessibleName, kMimeText);
    m_texts.Set(*m_descEdit, &QWidget::setAccessibleName, kDescriptionText);

    auto* form = new QFormLayout(this);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->addRow(m_texts.With(new QLabel(this), &QLabel::setText, kNameText), m_nameEdit);
    form->addRow(m_texts.With(new QLabel(this), &QLabel::setText, kMimeText), m_mimeBox);
    form->addRow(m_texts.With(new QLabel(this), &QLabel::setText, kDescriptionText), m_descEdit);
    const auto [buttons, ok] = OkCancel(*this, m_texts);
    form->addRow(buttons);
    resize(400, 260);

    // The description may stay empty; only the name and the type are required.
    Commands().Watch(*ok, [this] { return !m_nameEdit->text().isEmpty() && !m_mimeBox->currentText().isEmpty(); });
}

void CConvertResDlg::showEvent(QShowEvent* event)
{
    // Fills the controls only while the name is untouched. A name that the user has cleared counts
    // as modified, so showing the dialog again does not bring the old one back.
    if (!m_nameEdit->isModified() && m_nameEdit->text().isEmpty()) {
        m_nameEdit->setText(m_name);
        m_mimeBox->setEditText(m_mime);
        m_descEdit->setPlainText(m_desc);
    }
    CCmdUIDialog::showEvent(event);
}

void CConvertResDlg::accept()
{
    m_name = m_nameEdit->text().trimmed();
    m_mime = m_mimeBox->currentText().trimmed();
    m_desc = convert_edit::StoredDescription(m_descEdit->toPlainText());
    CCmdUIDialog::accept();
}

CConvertChapDlg::CConvertChapDlg(QWidget* parent)
    : CCmdUIDialog(parent), m_timeEdit(new QLineEdit), m_nameEdit(new QLineEdit), m_ok(nullptr)
{
    m_texts.Set(*this, &QWidget::setWindowTitle, kChapterCaptionText);
    m_texts.Set(*m_timeEdit, &QWidget::setAccessibleName, kChapterTimeText);
    m_texts.Set(*m_nameEdit, &QWidget::setAccessibleName, kNameText);
    m_timeEdit->setMinimumWidth(m_timeEdit->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00.000")) + 16);
    m_timeEdit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto* row = new QHBoxLayout;
    row->addWidget(m_timeEdit);
    row->addWidget(m_nameEdit, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    QDialogButtonBox* buttons = nullptr;
    // m_ok is null up to this point, and the Watch below dereferences it, so the buttons have to
    // be made first.
    std::tie(buttons, m_ok) = OkCancel(*this, m_texts);
    layout->addWidget(buttons);
    resize(360, sizeHint().height());

    // OK waits for the time that is then applied, so that a time that would be dropped cannot be confirmed.
    Commands().Watch(*m_ok, [this] {
        return convert_edit::ParseChapterTime(m_timeEdit->text()).has_value() && !m_nameEdit->text().isEmpty();
    });
}

void CConvertChapDlg::showEvent(QShowEvent* event)
{
    // One flag guards both the texts and the size limits: a second showing must not undo edits or
    // take a widened window as the new minimum.
    if (!m_sized) {
        m_sized = true;
        m_timeEdit->setText(m_time);
        m_nameEdit->setText(m_name);
        // It grows only in width, up to 1000 pixels.
        setMinimumSize(size());
        // The minimum and maximum heights are equal, which fixes the height. Taking the larger of
        // 1000 and the current width keeps the maximum from falling below the minimum.
        setMaximumSize(std::max(1000, width()), height());
    }
    CCmdUIDialog::showEvent(event);
}

void CConvertChapDlg::accept()
{
    // The time is handed back as typed, so the reader of m_time has to parse it again.
    m_time = m_timeEdit->text();
    m_name = m_nameEdit->text();
    CCmdUIDialog::accept();
}
