/*
 * Edits a working copy of the command table, so a changed shortcut reaches the settings no sooner
 * than OnApply. OnInitDialog copies the stored table into m_table and SetupList builds one model
 * row per record; from then on row n of the list stands for m_table[n], and the editing and reset
 * code index by that. An edit runs from DoEdit, which opens a combo box or a text field, to
 * EndEdit, which writes the result into the record and has FillRow redraw the row. While the page
 * is active, a timer also tries the remote control addresses and colours them by connection state.
 */
#include "apps/orvid/dialogs/PPageAccelTbl.h"

#include "apps/orvid/app/AppCore.h"
#include "apps/orvid/bars/PlayerListCtrl.h"
#include "apps/orvid/dialogs/KeyNames.h"
#include "apps/orvid/dialogs/PPageGeneral.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

constexpr UiString kCommandText{"Command", "命令", "命令"};
constexpr UiString kModifierText{"Modifier", "修饰键", "輔助鍵"};
constexpr UiString kKeyText{"Key", "按键", "按鍵"};
constexpr UiString kTypeText{"Type", "类型", "類型"};
constexpr UiString kMouseText{"Mouse", "鼠标", "滑鼠"};
constexpr UiString kAppCommandText{"App Command", "应用程序命令", "應用程式命令"};
constexpr UiString kGlobalMediaText{"Global Media Keys", "全局媒体键", "全域媒體鍵"};
constexpr UiString kSelectAllText{"Select All", "全选", "全選"};
constexpr UiString kResetSelectedText{"Reset Selected", "重置所选", "重設所選"};
constexpr UiString kCommandListText{"Commands and their keys", "命令及其按键", "命令及其按鍵"};
constexpr UiString kUseWinLircText{"Use WinLIRC", "使用 WinLIRC", "使用 WinLIRC"};
constexpr UiString kUseUiceText{"Use uICE", "使用 uICE", "使用 uICE"};

constexpr int kStateTickMs = 1000;
/// A check box beside other controls gets room beyond its text.
constexpr int kKeyChoices = 256;
// Choices are numbered from 0 and a choice's position is cast straight to the stored value, so 18
// offers the mouse actions 0 to 17. The list in DoEdit and the range check in EndEdit must use the
// same count.
constexpr int kMouseChoices = 18;
constexpr int kAppCommandChoices = 53;
constexpr QColor kDisconnectedColor(255, 0, 0);
constexpr QColor kConnectedColor(0, 128, 0);
/// The modifier choices, in the order the list offers them.
constexpr uint8_t kModifierChoices[] = {
    0, FALT, FCONTROL, FSHIFT, FCONTROL | FALT, FCONTROL | FSHIFT, FALT | FSHIFT, FCONTROL | FALT | FSHIFT};
// Cuts a record's flags down to what kModifierChoices can hold. Without the mask a record with
// FVIRTKEY | FCONTROL would match no choice, as the list has plain FCONTROL.
constexpr uint8_t kModifierBits = FCONTROL | FALT | FSHIFT;

QString TypeText(const wmcmd& record)
{
    return record.fVirt & FVIRTKEY ? QStringLiteral("VIRTKEY") : QStringLiteral("ASCII");
}

} // namespace

CPPageAccelTbl::CPPageAccelTbl(AppCore* core)
    : CPPageBase(kPageKeys, {"Player::Keys", "播放器::按键", "播放器::按鍵"}), m_core(core)
{
    auto* layout = new QVBoxLayout(this);
    m_list = new CPlayerListCtrl(0, this);
    m_texts.Set(*m_list, &QWidget::setAccessibleName, kCommandListText);
    m_model = new QStandardItemModel(0, kColumns, this);
    m_list->setModel(m_model);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->show();
    layout->addWidget(m_list, 1);

    auto* remotes = new QGridLayout;
    m_winLirc = new QCheckBox(this);
    m_texts.Set(*m_winLirc, &QWidget::setAccessibleName, kUseWinLircText);
    m_winLircAddr = new QLineEdit(this);
    auto* winLircLabel = new QLabel(QStringLiteral("WinLIRC:"), this);
    winLircLabel->setBuddy(m_winLircAddr);
    m_winLircAddr->setAccessibleName(QStringLiteral("WinLIRC"));
    m_uIce = new QCheckBox(this);
    m_texts.Set(*m_uIce, &QWidget::setAccessibleName, kUseUiceText);
    m_uIceAddr = new QLineEdit(this);
    auto* uIceLabel = new QLabel(QStringLiteral("uICE:"), this);
    uIceLabel->setBuddy(m_uIceAddr);
    m_uIceAddr->setAccessibleName(QStringLiteral("uICE"));
    remotes->addWidget(m_winLirc, 0, 0);
    remotes->addWidget(winLircLabel, 0, 1);
    remotes->addWidget(m_winLircAddr, 0, 2);
    remotes->addWidget(m_uIce, 1, 0);
    remotes->addWidget(uIceLabel, 1, 1);
    remotes->addWidget(m_uIceAddr, 1, 2);
    m_globalMedia = m_texts.With(new QCheckBox(this), &QAbstractButton::setText, kGlobalMediaText);
    KeepRoomBeyondText(m_texts, m_globalMedia);
    remotes->addWidget(m_globalMedia, 0, 3);
    auto* selectAll = m_texts.With(new QPushButton(this), &QAbstractButton::setText, kSelectAllText);
    auto* reset = m_texts.With(new QPushButton(this), &QAbstractButton::setText, kResetSelectedText);
    remotes->addWidget(selectAll, 0, 4);
    remotes->addWidget(reset, 1, 4);
    remotes->setColumnStretch(2, 1);
    layout->addLayout(remotes);

    // `clicked` and `textEdited` come from the user alone; setChecked and setText do not emit
    // them. That is why OnInitDialog can fill the fields without marking the page modified.
    for (QCheckBox* box : {m_winLirc, m_uIce, m_globalMedia})
        connect(box, &QCheckBox::clicked, this, [this] { SetModified(); });
    for (QLineEdit* edit : {m_winLircAddr, m_uIceAddr}) {
        connect(edit, &QLineEdit::textEdited, this, [this] { SetModified(); });
        edit->installEventFilter(this);
    }
    connect(selectAll, &QPushButton::clicked, this, [this] {
        m_list->setFocus();
        m_list->selectAll();
    });
    connect(reset, &QPushButton::clicked, this, [this] {
        m_list->setFocus();
        // The model's row number serves as the index into m_table, so the rows must stay in table
        // order: sorting the view's model would restore the wrong commands.
        for (const QModelIndex& index : m_list->selectionModel()->selectedRows())
            m_table[size_t(index.row())].Restore();
        for (int row = 0; row < m_model->rowCount(); ++row)
            FillRow(row);
        SetModified();
    });
    // The command and its ID say which record the row is, so these two columns refuse an editor;
    // the other seven accept one.
    m_list->beginLabelEdit = [](int, int column) { return column != kCommand && column != kId; };
    m_list->doLabelEdit = [this](int row, int column) { DoEdit(row, column); };
    m_list->endLabelEdit = [this](const ListEditResult& result) { EndEdit(result); };
    m_timer.setInterval(kStateTickMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTick(); });
    // The rows name their commands, types and mouse actions in the interface's language.
    m_texts.Set([this] {
        // Until OnInitDialog has run the model has no rows, so the loop does nothing and FillRow
        // is not asked for items that do not exist yet.
        NameColumns();
        for (int row = 0; row < m_model->rowCount(); ++row)
            FillRow(row);
    });
}

void CPPageAccelTbl::OnInitDialog()
{
    const AppSettings& s = CurrentSettings();
    // A full copy: edits and resets change m_table, and leaving without OnApply keeps the stored
    // commands as they were.
    m_table = s.Commands;
    m_winLirc->setChecked(s.UseWinLirc);
    m_winLircAddr->setText(s.WinLircAddr);
    m_uIce->setChecked(s.UseUICE);
    m_uIceAddr->setText(s.UICEAddr);
    m_globalMedia->setChecked(s.UseGlobalMedia);
    SetupList();
}

// Rebuilds the model from m_table. Dropping to zero rows first discards the items of an earlier
// call, and each row gets its items before FillRow, which writes into them without checking for
// null.
void CPPageAccelTbl::SetupList()
{
    m_model->setRowCount(0);
    NameColumns();
    m_model->setRowCount(int(m_table.size()));
    for (int row = 0; row < m_model->rowCount(); ++row) {
        for (int column = 0; column < kColumns; ++column)
            m_model->setItem(row, column, new QStandardItem);
        m_model->item(row, kRepCnt)->setTextAlignment(Qt::AlignCenter);
        FillRow(row);
    }
    // One width per column in the order of the Column enum. The loop after it then fits Command,
    // Modifier, Key, Type and ID to their text, so the fixed widths last for the other four: 80
    // for Mouse, 120 for App Command, 80 for RemoteCmd and 60 for RepCnt.
    const int widths[kColumns] = {80, 40, 40, 40, 40, 80, 120, 80, 60};
    for (int column = 0; column < kColumns; ++column)
        m_list->setColumnWidth(column, widths[column]);
    for (int column : {int(kCommand), int(kModifier), int(kKey), int(kType), int(kId)})
        m_list->resizeColumnToContents(column);
}

void CPPageAccelTbl::NameColumns()
{
    m_model->setHorizontalHeaderLabels({Tr(kCommandText), Tr(kModifierText), Tr(kKeyText), Tr(kTypeText),
                                        QStringLiteral("ID"), Tr(kMouseText), Tr(kAppCommandText),
                                        QStringLiteral("RemoteCmd"), QStringLiteral("RepCnt")});
}

// Rewrites the texts of one row from its record. The row must exist both in m_table and in the
// model, with all its items created. It leaves the modified mark alone, so a change of language
// can call it too.
void CPPageAccelTbl::FillRow(int row)
{
    const wmcmd& record = m_table[size_t(row)];
    m_model->item(row, kCommand)->setText(record.GetName());
    m_model->item(row, kModifier)->setText(MakeModifierLabel(record.fVirt));
    m_model->item(row, kKey)->setText(MakeVirtualKeyName(record.key, record.fVirt & FVIRTKEY));
    m_model->item(row, kType)->setText(TypeText(record));
    m_model->item(row, kId)->setText(QString::number(int(record.cmd)));
    m_model->item(row, kMouse)->setText(MakeMouseCommandName(uint32_t(record.MouseAction)));
    m_model->item(row, kAppCommand)->setText(MakeAppCommandName(uint32_t(record.AppCommand)));
    m_model->item(row, kRemoteCmd)->setText(record.RemoteName);
    m_model->item(row, kRepCnt)->setText(QString::number(record.RemoteRepeat));
}

// Opens the editor that suits the column. For a combo box, `current` is the position to preselect,
// and EndEdit later gets a position in the same list back, so the order of the choices here must
// agree with how EndEdit reads them.
void CPPageAccelTbl::DoEdit(int row, int column)
{
    const wmcmd& record = m_table[size_t(row)];
    QStringList choices;
    int current = 0;
    switch (column) {
    case kModifier:
        // The record's modifier bits are looked up in the list: FVIRTKEY | FCONTROL is masked to
        // FCONTROL and preselects position 2. If nothing matches, position 0, no modifier, stays
        // preselected.
        for (size_t n = 0; n < std::size(kModifierChoices); ++n) {
            choices << MakeModifierLabel(kModifierChoices[n]);
            if (kModifierChoices[n] == (record.fVirt & kModifierBits))
                current = int(n);
        }
        break;
    case kKey:
        // The list has an entry for each code from 0 to 255, so a position is the key code itself.
        // The names depend on the record's type, as a code means one key as VIRTKEY and another as
        // ASCII.
        for (int code = 0; code < kKeyChoices; ++code)
            choices << MakeVirtualKeyName(uint16_t(code), record.fVirt & FVIRTKEY);
        current = record.key;
        break;
    case kType:
        choices << QStringLiteral("VIRTKEY") << QStringLiteral("ASCII");
        current = record.fVirt & FVIRTKEY ? 0 : 1;
        break;
    case kMouse:
        for (int n = 0; n < kMouseChoices; ++n)
            choices << MakeMouseCommandName(uint32_t(n));
        current = int(record.MouseAction);
        break;
    case kAppCommand:
        for (int n = 0; n < kAppCommandChoices; ++n)
            choices << MakeAppCommandName(uint32_t(n));
        current = int(record.AppCommand);
        break;
    case kRemoteCmd:
        m_list->ShowInPlaceEdit(row, column);
        return;
    case kRepCnt:
        m_list->ShowInPlaceEdit(row, column);
        return;
    default:
        return;
    }
    m_list->ShowInPlaceComboBox(row, column, choices, current);
}

void CPPageAccelTbl::EndEdit(const ListEditResult& result)
{
    // An editor that ended without a text, or a row outside the table, changes nothing.
    if (result.row < 0 || result.row >= int(m_table.size()) || !result.text)
        return;
    wmcmd& record = m_table[size_t(result.row)];
    // A text field may bring no index. It becomes -1, which the range checks of the combo box
    // columns turn away.
    const int index = result.index.value_or(-1);
    const wmcmd before = record;
    switch (result.column) {
    case kModifier:
        if (index < 0 || index >= int(std::size(kModifierChoices)))
            return;
        // Replaces the modifiers and keeps the two flags that are not modifiers. With FVIRTKEY |
        // FSHIFT stored and position 2 chosen, FSHIFT is dropped and the result is FVIRTKEY |
        // FCONTROL.
        record.fVirt = uint8_t((record.fVirt & (FVIRTKEY | FNOINVERT)) | kModifierChoices[index]);
        break;
    case kKey:
        if (index < 0 || index >= kKeyChoices)
            return;
        record.key = uint16_t(index);
        break;
    case kType:
        if (index < 0 || index > 1)
            return;
        // Position 0 is VIRTKEY and 1 is ASCII, as DoEdit lists them. The key code stays as it is
        // and is merely read in another way.
        record.fVirt = index == 0 ? uint8_t(record.fVirt | FVIRTKEY) : uint8_t(record.fVirt & ~FVIRTKEY);
        break;
    case kMouse:
        if (index < 0 || index >= kMouseChoices)
            return;
        // The mouse column does not mark the page modified; OK still stores it.
        record.MouseAction = MouseInput(index);
        FillRow(result.row);
        // Keeps HasChanges() true although IsModified() may be false, so that the new mouse action
        // still counts as something to store.
        m_mouseChanged = true;
        return;
    case kAppCommand:
        if (index < 0 || index >= kAppCommandChoices)
            return;
        record.AppCommand = ApplicationKey(index);
        break;
    case kRemoteCmd:
        // The trip through the local 8-bit encoding replaces characters that encoding cannot hold.
        // Trimming comes before the underscores, so " vol up " becomes "vol_up"; the other way
        // round the outer spaces would turn into underscores as well.
        record.RemoteName = QString::fromLocal8Bit(result.text->toLocal8Bit()).trimmed().replace(u' ', u'_');
        break;
    case kRepCnt: {
        const QString text = result.text->trimmed();
        // Takes the number at the start of the text and ignores the rest: "-12x" counts one sign
        // and two digits, and the left three characters give -12. With no digits in front, as in
        // "abc" or a lone "-", toInt fails and yields 0.
        qsizetype digits = text.startsWith(u'-') ? 1 : 0;
        while (digits < text.size() && text[digits].isDigit())
            ++digits;
        record.RemoteRepeat = text.left(digits).toInt();
        break;
    }
    default:
        return;
    }
    // The whole row is redrawn because one edit can change several cells: a new type also changes
    // how the key is named.
    FillRow(result.row);
    SetModified();
}

// Copies the page's state into the settings and then connects the remotes that are switched on.
// The result is true whatever the connections do; their state shows later through OnTick. Without
// a core the settings are stored and no connection is tried.
bool CPPageAccelTbl::OnApply()
{
    AppSettings& s = CurrentSettings();
    m_mouseChanged = false;
    s.Commands = m_table;
    s.UseWinLirc = m_winLirc->isChecked();
    s.WinLircAddr = m_winLircAddr->text();
    s.UseUICE = m_uIce->isChecked();
    s.UICEAddr = m_uIceAddr->text();
    s.UseGlobalMedia = m_globalMedia->isChecked();
    if (m_core) {
        if (s.UseWinLirc)
            m_core->WinLirc().Connect(s.WinLircAddr);
        if (s.UseUICE)
            m_core->UIce().Connect(s.UICEAddr);
    }
    return true;
}

void CPPageAccelTbl::OnSetActive()
{
    CPPageBase::OnSetActive();
    m_timer.start();
}

void CPPageAccelTbl::OnKillActive()
{
    m_timer.stop();
}

// Works on what the page shows, not on the stored settings, so an address can be tried before it
// is applied. Connecting comes before ShowState, so the colour reflects the attempt just made. The
// counter moves on after both fields, which keeps their blinking in step.
void CPPageAccelTbl::OnTick()
{
    if (m_core && m_winLirc->isChecked())
        m_core->WinLirc().Connect(m_winLircAddr->text());
    ShowState(*m_winLircAddr, m_core ? &m_core->WinLirc() : nullptr, m_winLirc->isChecked());
    if (m_core && m_uIce->isChecked())
        m_core->UIce().Connect(m_uIceAddr->text());
    ShowState(*m_uIceAddr, m_core ? &m_core->UIce() : nullptr, m_uIce->isChecked());
    ++m_ticks;
}

void CPPageAccelTbl::ShowState(QLineEdit& edit, const CRemoteCtrlClient* client, bool enabled)
{
    QPalette palette = edit.palette();
    // Starts from the application's normal text colour, so a field loses its red or green once its
    // box is cleared or there is no client.
    palette.setColor(QPalette::Text, QApplication::palette().color(QPalette::Text));
    if (client && enabled) {
        switch (client->GetState()) {
        case CRemoteCtrlClient::State::Disconnected:
            palette.setColor(QPalette::Text, kDisconnectedColor);
            break;
        case CRemoteCtrlClient::State::Connected:
            palette.setColor(QPalette::Text, kConnectedColor);
            break;
        // Blinks while connecting: red on odd ticks and the normal colour on even ones, which is a
        // change each second with the timer's interval.
        case CRemoteCtrlClient::State::Connecting:
            if (m_ticks % 2)
                palette.setColor(QPalette::Text, kDisconnectedColor);
            break;
        }
    }
    edit.setPalette(palette);
}

bool CPPageAccelTbl::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in an address applies the page at once.
    if (event->type() == QEvent::KeyPress && (watched == m_winLircAddr || watched == m_uIceAddr)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            OnApply();
            // Swallowing the key keeps it from the dialog, where Enter would press the default
            // button and could close the window.
            return true;
        }
    }
    return CPPageBase::eventFilter(watched, event);
}
