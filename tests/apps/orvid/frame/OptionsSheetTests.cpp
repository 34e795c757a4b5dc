/*
 * Checks the names given to keys, mouse inputs and application commands, runs the options sheet
 * modally on an offscreen application, and types into the number fields. The sheet tests go
 * through Sheet::Run, which queues the test's action before the modal loop starts; the action has
 * to close the sheet for Run to return. The tests share the live record of CurrentSettings() and
 * the store behind SettingsProfile(), so they first set the values they rely on, and those that
 * change the command table put one back at the end.
 */
#include "apps/orvid/bars/PlayerListCtrl.h"
#include "apps/orvid/dialogs/KeyNames.h"
#include "apps/orvid/dialogs/NumericEdit.h"
#include "apps/orvid/dialogs/PPageAccelTbl.h"
#include "apps/orvid/dialogs/PPageGeneral.h"
#include "settings/Persistence.h"
#include "settings/Settings.h"
#include "support/OffscreenApplication.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gmock/gmock.h>

namespace {

TEST(KeyNames, NameKeysModifiersMouseAndApplicationKeys)
{
    struct Case {
        QString got, expected;
    };
    // The second argument of MakeVirtualKeyName chooses between a virtual key and a character:
    // VK_LEFT is 0x25, the character code of %, so false gives "%, 0x25". Modifiers come out as
    // Ctrl, Alt, Shift whatever the order of the flags. The pairs 17 and 18, and 52 and 53, pin
    // where the names stop: an unnamed mouse input reads "None", an unnamed application command is
    // empty.
    const Case cases[] = {
        {MakeVirtualKeyName(VK_LEFT, true), "VK_LEFT"},
        {MakeVirtualKeyName(VK_LEFT, false), "%, 0x25"},
        {MakeVirtualKeyName(0x15, true), "VK_HANGUL"},
        {MakeVirtualKeyName(0x19, true), "VK_KANJI"},
        {MakeVirtualKeyName(0x93, true), "VK_OEM_FJ_MASSHOU"},
        {MakeVirtualKeyName(0x41, true), "A, 0x41"},
        {MakeVirtualKeyName(0x67, true), "VK_NUMPAD7"},
        {MakeVirtualKeyName(0x87, true), "VK_F24"},
        {MakeVirtualKeyName(0x07, true), QString(QChar(7)) + ", 0x07"},
        {MakeModifierLabel(0), "None"},
        {MakeModifierLabel(FVIRTKEY | FSHIFT | FALT | FCONTROL), "Ctrl + Alt + Shift"},
        {MakeAccelShortcutLabel({FVIRTKEY | FCONTROL | FALT, VK_LEFT}), "Ctrl+Alt+Left"},
        {MakeAccelShortcutLabel({FVIRTKEY | FCONTROL | FSHIFT, 0x70}), "Ctrl+Shift+F1"},
        {MakeAccelShortcutLabel({FVIRTKEY, 0x63}), "Numpad 3"},
        {MakeAccelShortcutLabel({FCONTROL, 'a'}), "Ctrl+a"},
        {MakeMouseCommandName(17), "Wheel Down"},
        {MakeMouseCommandName(18), "None"},
        {MakeAppCommandName(14), "MEDIA_PLAY_PAUSE"},
        {MakeAppCommandName(43), "DICTATE_OR_COMMAND_CONTROL_TOGGLE"},
        {MakeAppCommandName(52), "MEDIA_CHANNEL_DOWN"},
        {MakeAppCommandName(53), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST(KeyNames, TheShortcutOfACommandComesFromTheLiveTable)
{
    AppSettings& s = CurrentSettings();
    // A copy of the whole table, put back by the last line. The checks in between are EXPECT and
    // not ASSERT, so a failed one still reaches that line.
    const CommandTable kept = s.Commands;
    // Points into the live table, so the writes below are what the label lookup sees. The pointer
    // must not be used once the table has been assigned again.
    wmcmd* record = &s.Commands.front();
    record->fVirt = FVIRTKEY | FCONTROL | FSHIFT;
    record->key = 0x70;
    EXPECT_EQ(GetCommandShortcutLabel(record->cmd), "Ctrl+Shift+F1");
    EXPECT_EQ(GetCommandShortcutLabel(Command(1)), "");
    s.Commands = kept;
}

/// The sheet and its pages on Qt's offscreen screen.
class OptionsSheet : public testing::Test {
protected:
    // As a fixture member it is built before each test body and destroyed after it, so it outlives
    // the widgets the tests hold as locals.
    OwnOffscreenApplication<QApplication> application{"Melodra"};
};

/// A sheet with the pages that need no main window, in the program's order.
struct Sheet {
    // A pageId of 0 asks for the page stored as last used, and an id that no page has opens the
    // first page.
    explicit Sheet(int pageId) : sheet(nullptr, pageId)
    {
        // Each page comes with a function that makes it, so adding it builds no widget yet. The
        // part of a name before "::" is the parent in the tree: "Player::Keys" becomes "Keys"
        // under "Player".
        sheet.AddPage(kPagePlayer, {"Player"}, [] { return new CPPagePlayer(nullptr); });
        sheet.AddPage(kPageKeys, {"Player::Keys"}, [] { return new CPPageAccelTbl; });
        sheet.AddPage(kPagePlayback, {"Playback"}, [] { return new CPPagePlayback(nullptr); });
        sheet.AddPage(kPageOutput, {"Playback::Output"}, [] { return new CPPageOutput; });
        sheet.AddPage(kPageTweaks, {"Tweaks"}, [] { return new CPPageTweaks; });
    }

    /// Runs the sheet until `act` has run on it.
    int Run(const std::function<void(CPPageSheet&)>& act, bool lock = false)
    {
        // A zero timer fires only once an event loop runs, here the one inside sheet.Run, so act
        // finds the sheet already open. With the sheet as context object, the call is dropped if
        // the sheet is destroyed first.
        QTimer::singleShot(0, &sheet, [this, act] { act(sheet); });
        return sheet.Run(lock);
    }

    QTreeWidget& Tree() { return *sheet.findChild<QTreeWidget*>(); }
    // Looks the button up by its role, so a changed label does not matter. A missing role throws,
    // which fails the test instead of handing back a null reference.
    QPushButton& Button(QDialogButtonBox::ButtonRole role)
    {
        const auto* box = sheet.findChild<QDialogButtonBox*>();
        for (QAbstractButton* button : box->buttons())
            if (box->buttonRole(button) == role)
                return *qobject_cast<QPushButton*>(button);
        throw std::runtime_error("no such button");
    }

    CPPageSheet sheet;
};

// Reads the store directly, not through a sheet. A missing entry gives 0, the same value that
// means no page was asked for.
int StoredLastPage()
{
    return SettingsProfile().ReadInt(kSettingsSection, "LastUsedPage", 0);
}

TEST_F(OptionsSheet, TheTreeHoldsThePagesAndOpensOnTheOneAsked)
{
    // Clears what an earlier run may have stored; otherwise Sheet(0) would open on that page and
    // not on the first.
    SettingsProfile().WriteInt(kSettingsSection, "LastUsedPage", 0);
    {
        Sheet player(0);
        player.Run([](CPPageSheet& sheet) {
            EXPECT_EQ(sheet.ActivePage()->Id(), kPagePlayer);
            sheet.reject();
        });
        // The sheet object outlives its modal run, so the tree can still be read here. Five pages
        // give three top items, as Keys and Output are children; the ASSERT on that count guards
        // the item pointers used after it.
        QTreeWidget& tree = player.Tree();
        ASSERT_EQ(tree.topLevelItemCount(), 3);
        EXPECT_EQ(tree.topLevelItem(0)->text(0), "Player");
        EXPECT_EQ(tree.topLevelItem(0)->child(0)->text(0), "Keys");
        EXPECT_EQ(tree.topLevelItem(1)->text(0), "Playback");
        EXPECT_EQ(tree.topLevelItem(1)->child(0)->text(0), "Output");
        EXPECT_EQ(tree.topLevelItem(2)->text(0), "Tweaks");
    }
    Sheet output(kPageOutput);
    output.Run([&](CPPageSheet& sheet) {
        EXPECT_EQ(sheet.ActivePage()->Id(), kPageOutput);
        EXPECT_TRUE(output.Tree().topLevelItem(0)->isExpanded());
        EXPECT_TRUE(output.Tree().topLevelItem(1)->isExpanded());
        // Switching pages and cancelling leaves the last page shown as the one to open next.
        output.Tree().setCurrentItem(output.Tree().topLevelItem(2));
        sheet.reject();
    });
    EXPECT_EQ(StoredLastPage(), kPageTweaks);
    // Asks for no page, so the value just stored decides and Tweaks opens.
    Sheet last(0);
    last.Run([](CPPageSheet& sheet) {
        EXPECT_EQ(sheet.ActivePage()->Id(), kPageTweaks);
        EXPECT_EQ(sheet.Page(kPagePlayer), nullptr) << "a page never shown is never made";
        sheet.reject();
    });
    Sheet unknown(4242);
    unknown.Run([](CPPageSheet& sheet) {
        EXPECT_EQ(sheet.ActivePage()->Id(), kPagePlayer);
        sheet.reject();
    });
    // The lock passed as the second argument of Run disables the tree, which keeps the user on the
    // page asked for.
    Sheet locked(kPagePlayback);
    locked.Run(
        [&](CPPageSheet& sheet) {
            EXPECT_FALSE(locked.Tree().isEnabled());
            EXPECT_EQ(sheet.ActivePage()->Id(), kPagePlayback);
            sheet.reject();
        },
        true);
}

TEST_F(OptionsSheet, ApplyWritesTheRecordToItsStoreAtOnce)
{
    AppSettings& s = CurrentSettings();
    LoadSettings(s, SettingsProfile());
    // A known value other than 1234, so the check after Apply can only pass if the edit arrived.
    s.JumpDistS = 1000;
    Sheet tweaks(kPageTweaks);
    tweaks.Run([&](CPPageSheet& sheet) {
        EXPECT_FALSE(tweaks.Button(QDialogButtonBox::ApplyRole).isEnabled());
        auto edits = sheet.ActivePage()->findChildren<QLineEdit*>();
        ASSERT_EQ(edits.size(), 3);
        edits[0]->setText("1234");
        // QLineEdit emits textEdited for a user's typing but not for setText, so the test emits it
        // by hand to make the page notice the edit.
        Q_EMIT edits[0]->textEdited("1234");
        EXPECT_TRUE(tweaks.Button(QDialogButtonBox::ApplyRole).isEnabled());
        tweaks.Button(QDialogButtonBox::ApplyRole).click();
        EXPECT_FALSE(tweaks.Button(QDialogButtonBox::ApplyRole).isEnabled());
        // An unreadable number keeps the sheet open on its page, and stores nothing.
        edits[1]->setText("");
        Q_EMIT edits[1]->textEdited("");
        // Has to be queued before Apply: the message box runs its own modal loop inside that call,
        // and this timer fires there and closes it. Without it Apply would wait for a user.
        QTimer::singleShot(0, [] {
            if (QWidget* box = QApplication::activeModalWidget())
                box->close();
        });
        EXPECT_FALSE(sheet.Apply());
        sheet.reject();
    });
    EXPECT_EQ(s.JumpDistS, 1234);
    // A fresh record filled from the store shows that the value was written there and not only
    // kept in memory.
    AppSettings stored;
    LoadSettings(stored, SettingsProfile());
    EXPECT_EQ(stored.JumpDistS, 1234);
    EXPECT_EQ(stored.JumpDistM, s.JumpDistM);
}

TEST_F(OptionsSheet, KeysPageEditsItsCopyAndApplyPutsItInForce)
{
    AppSettings& s = CurrentSettings();
    s.Commands = DefaultCommandTable();
    CPPageAccelTbl page;
    // No sheet runs this page, so the test calls the setup itself, then clears the modified flag
    // so that later checks see only the effect of the edits.
    page.OnInitDialog();
    page.SetModified(false);
    const auto rowOf = [&](Command command) {
        for (size_t n = 0; n < page.Table().size(); ++n)
            if (page.Table()[n].cmd == command)
                return int(n);
        return -1;
    };
    const Command command = s.Commands.front().cmd;
    const int row = rowOf(command);
    ASSERT_GE(row, 0);
    // Hands the page what the list reports when a cell edit ends. Columns with a choice use the
    // index, and the filler text "x" must not show up in them; free text columns pass no index.
    const auto edit = [&](int column, std::optional<int> index, QString text = "x") {
        page.EndEdit({row, column, 0, text, index});
    };
    // Reads the text the list shows, while page.Table() gives the record behind it; the checks
    // below use both.
    auto cell = [&](int column) { return page.List().model()->index(row, column).data().toString(); };

    // The mouse column alone leaves the page unmodified, yet Apply has it to store.
    edit(CPPageAccelTbl::kMouse, 16);
    EXPECT_FALSE(page.IsModified());
    EXPECT_TRUE(page.HasChanges());
    EXPECT_EQ(cell(CPPageAccelTbl::kMouse), "Wheel Up");

    edit(CPPageAccelTbl::kKey, VK_LEFT);
    edit(CPPageAccelTbl::kModifier, 5); // Ctrl + Shift
    EXPECT_TRUE(page.IsModified());
    EXPECT_EQ(cell(CPPageAccelTbl::kKey), "VK_LEFT");
    EXPECT_EQ(cell(CPPageAccelTbl::kModifier), "Ctrl + Shift");
    edit(CPPageAccelTbl::kType, 1);
    EXPECT_EQ(cell(CPPageAccelTbl::kKey), "%, 0x25") << "an ASCII row shows its key as a character";
    // Back to a virtual key, because the key press after Apply is to be matched as VK_LEFT and not
    // as the character %.
    edit(CPPageAccelTbl::kType, 0);
    edit(CPPageAccelTbl::kModifier, 99);
    EXPECT_EQ(cell(CPPageAccelTbl::kModifier), "Ctrl + Shift") << "an index out of range changes nothing";
    // Outer spaces are trimmed and each inner one becomes an underscore, so the two spaces after
    // "open" give two underscores.
    edit(CPPageAccelTbl::kRemoteCmd, std::nullopt, " open  the options ");
    EXPECT_EQ(page.Table()[size_t(row)].RemoteName, "open__the_options");
    // The leading number counts and the rest is ignored: " 12x" gives 12, and text without a
    // number gives 0.
    edit(CPPageAccelTbl::kRepCnt, std::nullopt, " 12x");
    EXPECT_EQ(page.Table()[size_t(row)].RemoteRepeat, 12);
    edit(CPPageAccelTbl::kRepCnt, std::nullopt, "none");
    EXPECT_EQ(page.Table()[size_t(row)].RemoteRepeat, 0);
    EXPECT_EQ(FindCommand(s.Commands, command)->key, DefaultCommandTable()[size_t(row)].key)
        << "the live table is untouched until Apply";

    ASSERT_TRUE(page.OnApply());
    // The edited row now holds VK_LEFT with Ctrl and Shift, so this press must find it. Contains
    // is enough, since other commands may answer to the same keys.
    const QKeyEvent press(QEvent::KeyPress, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_THAT(CommandsOfKey(s.Commands, press), testing::Contains(command));
    EXPECT_EQ(FindCommand(s.Commands, command)->MouseAction, MouseInput::WheelUp);

    // Reset Selected brings back the defaults of the chosen rows.
    page.List().selectRow(row);
    for (QPushButton* button : page.findChildren<QPushButton*>())
        if (button->text() == "Reset Selected")
            button->click();
    EXPECT_EQ(page.Table()[size_t(row)].key, DefaultCommandTable()[size_t(row)].key);
    EXPECT_EQ(page.Table()[size_t(row)].RemoteRepeat, wmcmd::kDefaultRemoteRepeat);
    // Reset Selected changed only the page's copy; the live table still holds the applied edits
    // until this line.
    s.Commands = DefaultCommandTable();
}

} // namespace

namespace {

/// Types one key into the field, as the keyboard does.
void Type(QLineEdit& edit, Qt::Key key, const QString& text)
{
    // sendEvent delivers the event before it returns and does not take ownership, so the event can
    // live on the stack and the text can be checked right after.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&edit, &press);
}

TEST_F(OptionsSheet, NumberFieldsDropWhatTheirKindCannotHold)
{
    CFloatEdit real;
    real.setText("1.5");
    Type(real, Qt::Key_Period, ".");
    EXPECT_EQ(real.text(), "1.5");
    // A point is refused in an empty field too, and accepted once a digit stands before it, as in
    // 7.2.
    real.setText("");
    Type(real, Qt::Key_Period, ".");
    Type(real, Qt::Key_A, "a");
    EXPECT_EQ(real.text(), "");
    Type(real, Qt::Key_7, "7");
    Type(real, Qt::Key_Period, ".");
    Type(real, Qt::Key_2, "2");
    EXPECT_EQ(real.text(), "7.2");
    // setText goes around the filtering of typed keys, so the field can hold text that is no
    // number; GetFloat then gives 0.
    real.setText("abc");
    EXPECT_EQ(real.GetFloat(), 0);
    EXPECT_EQ(real.SetFloat(2), 2);
    EXPECT_EQ(real.text(), "2.0000");

    CIntEdit whole;
    whole.setText("12");
    Type(whole, Qt::Key_Minus, "-");
    EXPECT_EQ(whole.text(), "12") << "a sign goes only at the start";
    whole.setCursorPosition(0);
    Type(whole, Qt::Key_Minus, "-");
    EXPECT_EQ(whole.text(), "-12");
    // The cursor is at the start, but the text already has a sign, so a second one is dropped.
    whole.setCursorPosition(0);
    Type(whole, Qt::Key_Minus, "-");
    EXPECT_EQ(whole.text(), "-12");
    // Backspace deletes nothing before the first character.
    whole.setCursorPosition(0);
    Type(whole, Qt::Key_Backspace, "\b");
    EXPECT_EQ(whole.text(), "-12");
    whole.setCursorPosition(3);
    Type(whole, Qt::Key_Backspace, "\b");
    EXPECT_EQ(whole.text(), "-1");

    CHexEdit hex;
    // Eight digits fill the field, so a ninth is dropped. With all of them selected the typed
    // digit replaces them, and its case is kept.
    hex.setText("0123abcd");
    hex.setCursorPosition(8);
    Type(hex, Qt::Key_F, "f");
    EXPECT_EQ(hex.text(), "0123abcd");
    hex.selectAll();
    Type(hex, Qt::Key_E, "E");
    EXPECT_EQ(hex.text(), "E");
    Type(hex, Qt::Key_G, "g");
    EXPECT_EQ(hex.text(), "E");
    // Written as eight lower-case digits with leading zeros: 255 gives 000000ff. Reading an empty
    // field returns false, so callers must check the result before using the value.
    hex.SetDWORD(255);
    EXPECT_EQ(hex.text(), "000000ff");
    uint32_t value = 0;
    EXPECT_TRUE(hex.GetDWORD(value));
    EXPECT_EQ(value, 255u);
    hex.setText("");
    EXPECT_FALSE(hex.GetDWORD(value));
}

} // namespace
