/*
 * Decides whether a Qt key press is the one that an accelerator describes. With `FVIRTKEY` set,
 * the press is first turned into a virtual-key code, by arithmetic for digits, letters and
 * function keys and by two tables for the rest, and then compared with the stored key and the
 * modifier bits. Without that bit the typed text is compared instead and the tables play no part.
 */
#include "platform/ui/Accelerator.h"

#include <QKeyEvent>

namespace {

struct KeyCode {
    int key;
    uint16_t code;
};

// Asked before `kMainKeys` when the press comes from the keypad, since the codes differ: '*' is
// 0x6A here, but the Shift form of '8' in the main table.
constexpr KeyCode kKeypadKeys[] = {
    {'*', 0x6A}, {'+', VK_ADD}, {',', 0x6E}, {'-', VK_SUBTRACT}, {'.', 0x6E}, {'/', 0x6F},
};

// clang-format off
constexpr KeyCode kMainKeys[] = {
    {Qt::Key_Cancel, 0x03},       {Qt::Key_Backspace, 0x08},      {Qt::Key_Tab, 0x09},
    {Qt::Key_Backtab, 0x09},      {Qt::Key_Clear, 0x0C},          {Qt::Key_Return, VK_RETURN},
    {Qt::Key_Enter, VK_RETURN},   {Qt::Key_Shift, 0x10},          {Qt::Key_Control, 0x11},
    {Qt::Key_Alt, 0x12},          {Qt::Key_Pause, 0x13},          {Qt::Key_CapsLock, 0x14},
    {Qt::Key_Escape, 0x1B},       {Qt::Key_Space, VK_SPACE},      {Qt::Key_PageUp, VK_PRIOR},
    {Qt::Key_PageDown, VK_NEXT},  {Qt::Key_End, 0x23},            {Qt::Key_Home, 0x24},
    {Qt::Key_Left, VK_LEFT},      {Qt::Key_Up, VK_UP},            {Qt::Key_Right, VK_RIGHT},
    {Qt::Key_Down, VK_DOWN},      {Qt::Key_Select, 0x29},         {Qt::Key_Execute, 0x2B},
    {Qt::Key_Print, 0x2C},        {Qt::Key_Insert, 0x2D},         {Qt::Key_Delete, 0x2E},
    {Qt::Key_Help, 0x2F},         {Qt::Key_Meta, 0x5B},           {Qt::Key_Super_L, 0x5B},
    {Qt::Key_Super_R, 0x5C},      {Qt::Key_Menu, 0x5D},           {Qt::Key_Sleep, 0x5F},
    {Qt::Key_NumLock, 0x90},      {Qt::Key_ScrollLock, 0x91},     {Qt::Key_Back, 0xA6},
    {Qt::Key_Forward, 0xA7},      {Qt::Key_Refresh, 0xA8},        {Qt::Key_Stop, 0xA9},
    {Qt::Key_Search, 0xAA},       {Qt::Key_Favorites, 0xAB},      {Qt::Key_HomePage, 0xAC},
    {Qt::Key_VolumeMute, 0xAD},   {Qt::Key_VolumeDown, 0xAE},     {Qt::Key_VolumeUp, 0xAF},
    {Qt::Key_MediaNext, 0xB0},    {Qt::Key_MediaPrevious, 0xB1},  {Qt::Key_MediaStop, 0xB2},
    {Qt::Key_MediaPlay, 0xB3},    {Qt::Key_MediaTogglePlayPause, 0xB3},
    {Qt::Key_LaunchMail, 0xB4},   {Qt::Key_LaunchMedia, 0xB5},    {Qt::Key_Launch0, 0xB6},
    {Qt::Key_Launch1, 0xB7},      {Qt::Key_Play, 0xFA},           {Qt::Key_Zoom, 0xFB},

    // A press names the symbol that it types, so a key is listed with and without Shift, as on a US keyboard.
    {'!', '1'},  {'@', '2'},  {'#', '3'},  {'$', '4'},  {'%', '5'},   {'^', '6'},  {'&', '7'},  {'*', '8'},
    {'(', '9'},  {')', '0'},  {';', 0xBA}, {':', 0xBA}, {'=', 0xBB},  {'+', 0xBB}, {',', 0xBC}, {'<', 0xBC},
    {'-', 0xBD}, {'_', 0xBD}, {'.', 0xBE}, {'>', 0xBE}, {'/', 0xBF},  {'?', 0xBF}, {'`', 0xC0}, {'~', 0xC0},
    {'[', 0xDB}, {'{', 0xDB}, {'\\', 0xDC}, {'|', 0xDC}, {']', 0xDD}, {'}', 0xDD}, {'\'', 0xDE}, {'"', 0xDE},
};
// clang-format on

uint16_t CodeIn(std::span<const KeyCode> table, int key)
{
    const auto found = std::ranges::find(table, key, &KeyCode::key);
    // 0 doubles as "not found", so no table entry may have the code 0.
    return found != table.end() ? found->code : 0;
}

/// 0 for a key that has no code.
uint16_t VirtualKeyOf(const QKeyEvent& press)
{
    const int key = press.key();
    const bool onKeypad = press.modifiers().testFlag(Qt::KeypadModifier);
    // Qt's digit and letter keys equal their ASCII capitals and pass unchanged; a keypad 5 becomes
    // 0x60 + 5 = 0x65 instead of 0x35.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return uint16_t(onKeypad ? VK_NUMPAD0 + key - Qt::Key_0 : key);
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return uint16_t(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return uint16_t(VK_F1 + key - Qt::Key_F1);
    // A keypad key that is missing from the small table, such as Enter, falls through to the main
    // one and yields `VK_RETURN`.
    if (const uint16_t code = onKeypad ? CodeIn(kKeypadKeys, key) : 0)
        return code;
    return CodeIn(kMainKeys, key);
}

} // namespace

bool Accelerator::Matches(const QKeyEvent& press) const
{
    // Compares both ways: a clear bit demands that the modifier is up, so an accelerator for F2
    // does not match Alt+F2.
    const auto agrees = [&](uint8_t flag, Qt::KeyboardModifier modifier) {
        return bool(fVirt & flag) == press.modifiers().testFlag(modifier);
    };
    // An unset key must be turned away first, or it would equal the 0 that `VirtualKeyOf` returns
    // for a key without a code.
    if (key == 0 || !agrees(FALT, Qt::AltModifier))
        return false;
    // Shift and Ctrl are not compared for a character, as they already shape the text of the
    // press.
    if (!(fVirt & FVIRTKEY))
        return press.text() == QChar(key);
    return VirtualKeyOf(press) == key && agrees(FSHIFT, Qt::ShiftModifier) && agrees(FCONTROL, Qt::ControlModifier);
}
