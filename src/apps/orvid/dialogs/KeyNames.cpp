/*
 * Turns key codes, modifier flags, mouse actions and application commands into text for display. A
 * key has two forms, a constant's name with "VK_" and a short label for shortcuts. Both work out
 * the keypad and function keys from their code ranges, look other keys up in one table, and fall
 * back to the character with that code. Mouse actions and application commands are numbers from 1
 * that index their tables. Nothing is kept between calls; the shortcut of a command is read from
 * the current settings each time.
 */
#include "apps/orvid/dialogs/KeyNames.h"

#include "settings/Settings.h"

#include <array>

namespace {

constexpr UiString kNoneText{"None", "无", "無"};

// One named key. The two texts can differ widely: code 0x21 is "PRIOR" as a constant but "PgUp" in
// a shortcut.
struct KeyText {
    uint16_t code;
    const char* name;  ///< The constant's name, without "VK_".
    const char* label; ///< What a shortcut shows; null for the character itself.
};

// Keypad digits and function keys are missing because their names are worked out from the code.
// Letters and digits are missing too, since their codes are the characters themselves. Each code
// appears once.
constexpr KeyText kKeyTexts[] = {
    {0x01, "LBUTTON", "LBtn"},
    {0x02, "RBUTTON", "RBtn"},
    {0x03, "CANCEL", "Cancel"},
    {0x04, "MBUTTON", "MBtn"},
    {0x05, "XBUTTON1", "X1Btn"},
    {0x06, "XBUTTON2", "X2Btn"},
    {0x08, "BACK", "Back"},
    {0x09, "TAB", "Tab"},
    {0x0C, "CLEAR", "Clear"},
    {0x0D, "RETURN", "Return"},
    {0x10, "SHIFT", "Shift"},
    {0x11, "CONTROL", "Ctrl"},
    {0x12, "MENU", "Alt"},
    {0x13, "PAUSE", "Pause"},
    {0x14, "CAPITAL", "Capital"},
    {0x15, "HANGUL", "Hangul"},
    {0x17, "JUNJA", "Junja"},
    {0x18, "FINAL", "Final"},
    {0x19, "KANJI", "Kanji"},
    {0x1B, "ESCAPE", "Escape"},
    {0x1C, "CONVERT", "Convert"},
    {0x1D, "NONCONVERT", "Non Convert"},
    {0x1E, "ACCEPT", "Accept"},
    {0x1F, "MODECHANGE", "Mode Change"},
    {0x20, "SPACE", "Space"},
    {0x21, "PRIOR", "PgUp"},
    {0x22, "NEXT", "PgDn"},
    {0x23, "END", "End"},
    {0x24, "HOME", "Home"},
    {0x25, "LEFT", "Left"},
    {0x26, "UP", "Up"},
    {0x27, "RIGHT", "Right"},
    {0x28, "DOWN", "Down"},
    {0x29, "SELECT", "Select"},
    {0x2A, "PRINT", "Print"},
    {0x2B, "EXECUTE", "Execute"},
    {0x2C, "SNAPSHOT", "Snapshot"},
    {0x2D, "INSERT", "Insert"},
    {0x2E, "DELETE", "Delete"},
    {0x2F, "HELP", "Help"},
    {0x5B, "LWIN", "LWin"},
    {0x5C, "RWIN", "RWin"},
    {0x5D, "APPS", "Apps"},
    {0x5F, "SLEEP", "Sleep"},
    {0x6A, "MULTIPLY", "Multiply"},
    {0x6B, "ADD", "Add"},
    {0x6C, "SEPARATOR", "Separator"},
    {0x6D, "SUBTRACT", "Subtract"},
    {0x6E, "DECIMAL", "Decimal"},
    {0x6F, "DIVIDE", "Divide"},
    {0x90, "NUMLOCK", "Numlock"},
    {0x91, "SCROLL", "Scroll"},
    {0x92, "OEM_FJ_JISHO", "OEM FJ Jisho"},
    {0x93, "OEM_FJ_MASSHOU", "OEM FJ Msshou"},
    {0x94, "OEM_FJ_TOUROKU", "OEM FJ Touroku"},
    {0x95, "OEM_FJ_LOYA", "OEM FJ Loya"},
    {0x96, "OEM_FJ_ROYA", "OEM FJ Roya"},
    {0xA0, "LSHIFT", "LShift"},
    {0xA1, "RSHIFT", "RShift"},
    {0xA2, "LCONTROL", "LCtrl"},
    {0xA3, "RCONTROL", "RCtrl"},
    {0xA4, "LMENU", "LAlt"},
    {0xA5, "RMENU", "RAlt"},
    {0xA6, "BROWSER_BACK", "Browser Back"},
    {0xA7, "BROWSER_FORWARD", "Browser Forward"},
    {0xA8, "BROWSER_REFRESH", "Browser Refresh"},
    {0xA9, "BROWSER_STOP", "Browser Stop"},
    {0xAA, "BROWSER_SEARCH", "Browser Search"},
    {0xAB, "BROWSER_FAVORITES", "Browser Favorites"},
    {0xAC, "BROWSER_HOME", "Browser Home"},
    {0xAD, "VOLUME_MUTE", "Volume Mute"},
    {0xAE, "VOLUME_DOWN", "Volume Down"},
    {0xAF, "VOLUME_UP", "Volume Up"},
    {0xB0, "MEDIA_NEXT_TRACK", "Media Next Track"},
    {0xB1, "MEDIA_PREV_TRACK", "Media Prev Track"},
    {0xB2, "MEDIA_STOP", "Media Stop"},
    {0xB3, "MEDIA_PLAY_PAUSE", "Media Play/Pause"},
    {0xB4, "LAUNCH_MAIL", "Launch Mail"},
    {0xB5, "LAUNCH_MEDIA_SELECT", "Launch Media Select"},
    {0xB6, "LAUNCH_APP1", "Launch App1"},
    {0xB7, "LAUNCH_APP2", "Launch App2"},
    {0xBA, "OEM_1", "OEM 1"},
    {0xBB, "OEM_PLUS", "Plus"},
    {0xBC, "OEM_COMMA", "Comma"},
    {0xBD, "OEM_MINUS", "Minus"},
    {0xBE, "OEM_PERIOD", "Period"},
    {0xBF, "OEM_2", "OEM 2"},
    {0xC0, "OEM_3", "OEM 3"},
    {0xDB, "OEM_4", "OEM 4"},
    {0xDC, "OEM_5", "OEM 5"},
    {0xDD, "OEM_6", "OEM 6"},
    {0xDE, "OEM_7", "OEM 7"},
    {0xDF, "OEM_8", "OEM 8"},
    {0xE1, "OEM_AX", "OEM AX"},
    {0xE2, "OEM_102", "OEM 102"},
    {0xE3, "ICO_HELP", "ICO Help"},
    {0xE4, "ICO_00", "ICO 00"},
    {0xE5, "PROCESSKEY", "Process Key"},
    {0xE6, "ICO_CLEAR", "ICO Clear"},
    {0xE7, "PACKET", "Packet"},
    {0xE9, "OEM_RESET", "OEM Reset"},
    {0xEA, "OEM_JUMP", "OEM Jump"},
    {0xEB, "OEM_PA1", "OEM PA1"},
    {0xEC, "OEM_PA2", "OEM PA2"},
    {0xED, "OEM_PA3", "OEM PA3"},
    {0xEE, "OEM_WSCTRL", "OEM WSCtrl"},
    {0xEF, "OEM_CUSEL", "OEM CUSEL"},
    {0xF0, "OEM_ATTN", "OEM ATTN"},
    {0xF1, "OEM_FINISH", "OEM Finish"},
    {0xF2, "OEM_COPY", "OEM Copy"},
    {0xF3, "OEM_AUTO", "OEM Auto"},
    {0xF4, "OEM_ENLW", "OEM ENLW"},
    {0xF5, "OEM_BACKTAB", "OEM Backtab"},
    {0xF6, "ATTN", "ATTN"},
    {0xF7, "CRSEL", "CRSEL"},
    {0xF8, "EXSEL", "EXSEL"},
    {0xF9, "EREOF", "EREOF"},
    {0xFA, "PLAY", "Play"},
    {0xFB, "ZOOM", "Zoom"},
    {0xFC, "NONAME", "Noname"},
    {0xFD, "PA1", "PA1"},
    {0xFE, "OEM_CLEAR", "OEM Clear"},
};

// Both ranges include their ends and have no gaps, which the arithmetic on them relies on: ten
// keypad digits, and F1 to F24.
constexpr uint16_t kFirstNumpad = 0x60;
constexpr uint16_t kLastNumpad = 0x69;
constexpr uint16_t kFirstFunction = 0x70;
constexpr uint16_t kLastFunction = 0x87;

// Searches from the start and returns null for a code without an entry, which callers take as the
// sign to show the character. The pointer leads into the constant table, so it stays valid.
const KeyText* FindKey(uint16_t code)
{
    for (const KeyText& key : kKeyTexts)
        if (key.code == code)
            return &key;
    return nullptr;
}

QString CharacterName(uint16_t code)
{
    // The character ends the text when it is the null one.
    if (code == 0)
        return {};
    // The hexadecimal part has at least two digits, in lower case: code 0x4A gives "J, 0x4a".
    return QString(QChar(code)) + QStringLiteral(", 0x%1").arg(code, 2, 16, QLatin1Char('0'));
}

// The position is the meaning: action 1 is "Left Down", 16 is "Wheel Up" and 17 is "Wheel Down".
// An entry put in the middle would rename every action after it.
constexpr const char* kMouseNames[] = {
    "Left Down",  "Left Up",  "Left DblClk",  "Middle Down", "Middle Up",  "Middle DblClk",
    "Right Down", "Right Up", "Right DblClk", "X1 Down",     "X1 Up",      "X1 DblClk",
    "X2 Down",    "X2 Up",    "X2 DblClk",    "Wheel Up",    "Wheel Down",
};

// Ordered by command number, starting at 1, so command 14 is "MEDIA_PLAY_PAUSE".
constexpr const char* kAppCommandNames[] = {
    "BROWSER_BACKWARD",
    "BROWSER_FORWARD",
    "BROWSER_REFRESH",
    "BROWSER_STOP",
    "BROWSER_SEARCH",
    "BROWSER_FAVORITES",
    "BROWSER_HOME",
    "VOLUME_MUTE",
    "VOLUME_DOWN",
    "VOLUME_UP",
    "MEDIA_NEXTTRACK",
    "MEDIA_PREVIOUSTRACK",
    "MEDIA_STOP",
    "MEDIA_PLAY_PAUSE",
    "LAUNCH_MAIL",
    "LAUNCH_MEDIA_SELECT",
    "LAUNCH_APP1",
    "LAUNCH_APP2",
    "BASS_DOWN",
    "BASS_BOOST",
    "BASS_UP",
    "TREBLE_DOWN",
    "TREBLE_UP",
    "MICROPHONE_VOLUME_MUTE",
    "MICROPHONE_VOLUME_DOWN",
    "MICROPHONE_VOLUME_UP",
    "HELP",
    "FIND",
    "NEW",
    "OPEN",
    "CLOSE",
    "SAVE",
    "PRINT",
    "UNDO",
    "REDO",
    "COPY",
    "CUT",
    "PASTE",
    "REPLY_TO_MAIL",
    "FORWARD_MAIL",
    "SEND_MAIL",
    "SPELL_CHECK",
    "DICTATE_OR_COMMAND_CONTROL_TOGGLE",
    "MIC_ON_OFF_TOGGLE",
    "CORRECTION_LIST",
    "MEDIA_PLAY",
    "MEDIA_PAUSE",
    "MEDIA_RECORD",
    "MEDIA_FAST_FORWARD",
    "MEDIA_REWIND",
    "MEDIA_CHANNEL_UP",
    "MEDIA_CHANNEL_DOWN",
};
// Catches an entry that was lost or added, but not two that changed places.
static_assert(std::size(kAppCommandNames) == 52);

} // namespace

// The flag decides how the same number is read: 0x70 is "VK_F1" as a virtual key, but "p, 0x70" as
// a character.
QString MakeVirtualKeyName(uint16_t code, bool virtualKey)
{
    if (virtualKey) {
        // The ranges come before the table, which has no entries for them: 0x65 gives
        // "VK_NUMPAD5".
        if (code >= kFirstNumpad && code <= kLastNumpad)
            return QStringLiteral("VK_NUMPAD%1").arg(code - kFirstNumpad);
        // The added 1 is there because function keys count from F1: 0x74 is 4 past the first and
        // gives "VK_F5".
        if (code >= kFirstFunction && code <= kLastFunction)
            return QStringLiteral("VK_F%1").arg(code - kFirstFunction + 1);
        if (const KeyText* key = FindKey(code))
            return QStringLiteral("VK_") + QLatin1String(key->name);
    }
    // Reached by plain characters and also by virtual keys without a name, such as the letter
    // keys: 0x41 gives "A, 0x41".
    return CharacterName(code);
}

QString MakeModifierLabel(uint8_t flags)
{
    // The order is fixed as Ctrl, Alt, Shift, whatever the bits' values. Other bits are ignored,
    // so flags with only FVIRTKEY set give "None" in the user's language.
    QStringList parts;
    if (flags & FCONTROL)
        parts << QStringLiteral("Ctrl");
    if (flags & FALT)
        parts << QStringLiteral("Alt");
    if (flags & FSHIFT)
        parts << QStringLiteral("Shift");
    return parts.isEmpty() ? Tr(kNoneText) : parts.join(QStringLiteral(" + "));
}

QString MakeAccelShortcutLabel(const Accelerator& accel)
{
    QString key;
    // Without FVIRTKEY the code is a character, not a key, so the name lookup is skipped and `key`
    // stays empty for the fallback below.
    if (accel.fVirt & FVIRTKEY) {
        if (accel.key >= kFirstNumpad && accel.key <= kLastNumpad)
            key = QStringLiteral("Numpad %1").arg(accel.key - kFirstNumpad);
        else if (accel.key >= kFirstFunction && accel.key <= kLastFunction)
            key = QStringLiteral("F%1").arg(accel.key - kFirstFunction + 1);
        else if (const KeyText* known = FindKey(accel.key))
            key = QLatin1String(known->label);
    }
    // Also takes virtual keys that have no label, such as letters and digits, whose code is the
    // character to show.
    if (key.isEmpty())
        key = QString(QChar(accel.key));
    // The flags are tested first because `MakeModifierLabel` answers "None" for no modifiers,
    // which would end up in front of the key.
    QString label = accel.fVirt & (FSHIFT | FCONTROL | FALT) ? MakeModifierLabel(accel.fVirt) + " + " + key : key;
    // Closes up the joints only: "Ctrl + Alt + PgUp" becomes "Ctrl+Alt+PgUp", while the space in
    // "Numpad 5" stays.
    return label.replace(QStringLiteral(" + "), QStringLiteral("+"));
}

QString MakeMouseCommandName(uint32_t action)
{
    // Actions count from 1, so 0 and numbers past the table both give "None". The lower bound also
    // keeps `action - 1` from wrapping around to a huge index.
    if (action >= 1 && action <= std::size(kMouseNames))
        return QLatin1String(kMouseNames[action - 1]);
    return Tr(kNoneText);
}

QString MakeAppCommandName(uint32_t command)
{
    // The same counting from 1, but a number outside the table gives an empty text here, not
    // "None".
    if (command >= 1 && command <= std::size(kAppCommandNames))
        return QLatin1String(kAppCommandNames[command - 1]);
    return {};
}

QString GetCommandShortcutLabel(Command command)
{
    // The first record with the command decides. Because the settings are read on every call, a
    // changed shortcut shows the next time a label is asked for; texts already handed out do not
    // change.
    for (const wmcmd& record : CurrentSettings().Commands)
        if (record.cmd == command)
            return MakeAccelShortcutLabel(record);
    // Empty when no record has the command, so callers can tell this from a real label.
    return {};
}
