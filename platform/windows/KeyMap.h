// SPDX-License-Identifier: MIT
// From the desktop's keys to the key codes of the system.
#pragma once

#include <Qt>

#include "InterfaceDefs.h"

namespace platform {

// Translates the desktop's keys, modifiers and mouse buttons into the system's constants, without
// keeping any state. Each function depends only on its argument, so any thread may call it. A key
// press has its modifiers translated first, then modifier keys are sorted out, and the table
// lookup decides between a fixed code and typed text.
struct KeyCode {
    int qtKey;
    char code;
};

constexpr KeyCode kKeyCodes[] = {
    {Qt::Key_Left, B_LEFT_ARROW},     {Qt::Key_Right, B_RIGHT_ARROW},
    {Qt::Key_Up, B_UP_ARROW},         {Qt::Key_Down, B_DOWN_ARROW},
    {Qt::Key_PageUp, B_PAGE_UP},      {Qt::Key_PageDown, B_PAGE_DOWN},
    {Qt::Key_Backspace, B_BACKSPACE}, {Qt::Key_Tab, B_TAB},
    {Qt::Key_Backtab, B_TAB},         {Qt::Key_Return, B_ENTER},
    {Qt::Key_Enter, B_ENTER},         {Qt::Key_Escape, B_ESCAPE},
    {Qt::Key_Delete, B_DELETE},       {Qt::Key_Home, B_HOME},
    {Qt::Key_End, B_END},             {Qt::Key_Insert, B_INSERT},
};

// The single-byte code of a special key, or 0 when the key is none.
constexpr char SpecialKeyCode(int qtKey)
{
    for (const KeyCode& entry : kKeyCodes)
        if (entry.qtKey == qtKey)
            return entry.code;
    // F1 to F35 share one code, so the key itself must be told by other data, such as the scan
    // code sent with it.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F35)
        return B_FUNCTION_KEY;
    // 0 stands for no special key, so a table entry must not use it as its code.
    return 0;
}

constexpr bool IsModifierKey(int qtKey)
{
    return qtKey == Qt::Key_Shift || qtKey == Qt::Key_Control || qtKey == Qt::Key_Meta
        || qtKey == Qt::Key_Alt || qtKey == Qt::Key_AltGr || qtKey == Qt::Key_CapsLock
        || qtKey == Qt::Key_NumLock || qtKey == Qt::Key_ScrollLock || qtKey == Qt::Key_Super_L
        || qtKey == Qt::Key_Super_R || qtKey == Qt::Key_Hyper_L || qtKey == Qt::Key_Hyper_R;
}

// Ctrl becomes the command key and Meta the control key: Ctrl+Shift gives B_COMMAND_KEY |
// B_SHIFT_KEY.
constexpr uint32 ToModifiers(Qt::KeyboardModifiers mods)
{
    uint32 result = 0;
    if (mods & Qt::ShiftModifier)
        result |= B_SHIFT_KEY;
    if (mods & Qt::ControlModifier)
        result |= B_COMMAND_KEY;
    if (mods & Qt::MetaModifier)
        result |= B_CONTROL_KEY;
    if (mods & Qt::AltModifier)
        result |= B_OPTION_KEY;
    return result;
}

// Buttons beyond these three add no bit, so a side button alone gives 0.
constexpr uint32 ToButtons(Qt::MouseButtons buttons)
{
    uint32 result = 0;
    if (buttons & Qt::LeftButton)
        result |= B_PRIMARY_MOUSE_BUTTON;
    if (buttons & Qt::RightButton)
        result |= B_SECONDARY_MOUSE_BUTTON;
    if (buttons & Qt::MiddleButton)
        result |= B_TERTIARY_MOUSE_BUTTON;
    return result;
}

}  // namespace platform
