// SPDX-License-Identifier: MIT
// Constants of the interface kit: keys, modifiers, mouse, window and view
// options.
#pragma once

#include "SupportDefs.h"

// Key codes as delivered in the bytes of B_KEY_DOWN.
enum {
    B_BACKSPACE = 0x08,
    B_RETURN = 0x0A,
    B_ENTER = 0x0A,
    B_SPACE = 0x20,
    B_TAB = 0x09,
    B_ESCAPE = 0x1B,
    B_LEFT_ARROW = 0x1C,
    B_RIGHT_ARROW = 0x1D,
    B_UP_ARROW = 0x1E,
    B_DOWN_ARROW = 0x1F,
    B_INSERT = 0x05,
    B_DELETE = 0x7F,
    B_HOME = 0x01,
    B_END = 0x04,
    B_PAGE_UP = 0x0B,
    B_PAGE_DOWN = 0x0C,
    B_FUNCTION_KEY = 0x10,
};

// Bits of modifiers(). The Command key is Ctrl on this desktop.
enum {
    B_SHIFT_KEY = 0x00000001,
    B_COMMAND_KEY = 0x00000002,
    B_CONTROL_KEY = 0x00000004,
    B_CAPS_LOCK = 0x00000008,
    B_OPTION_KEY = 0x00000040,
};

// The modifier keys held. On a window's thread while it dispatches an input
// message, the state that came with that message; elsewhere the last state
// the desktop reported.
uint32 modifiers();

enum {
    B_PRIMARY_MOUSE_BUTTON = 0x01,
    B_SECONDARY_MOUSE_BUTTON = 0x02,
    B_TERTIARY_MOUSE_BUTTON = 0x04,
};

// Transit codes of BView::MouseMoved.
enum {
    B_ENTERED_VIEW = 0,
    B_INSIDE_VIEW = 1,
    B_EXITED_VIEW = 2,
    B_OUTSIDE_VIEW = 3,
};

// What BView::SetMouseEventMask asks for: every pointer event until the
// button goes up, also those from outside the view.
enum {
    B_POINTER_EVENTS = 0x01,
};

// Window types and flags.
enum window_type {
    B_UNTYPED_WINDOW = 0,
    B_TITLED_WINDOW = 1,
    B_MODAL_WINDOW = 3,
    B_DOCUMENT_WINDOW = 11,
    B_BORDERED_WINDOW = 20,
    B_FLOATING_WINDOW = 21,
};

enum {
    B_NOT_MOVABLE = 0x00000001,
    B_NOT_RESIZABLE = 0x00000002,
    B_NOT_CLOSABLE = 0x00000020,
    B_NOT_ZOOMABLE = 0x00000040,
    B_NOT_MINIMIZABLE = 0x00004000,
    B_NOT_H_RESIZABLE = 0x00008000,
    B_NOT_V_RESIZABLE = 0x00010000,
};

enum { B_CURRENT_WORKSPACE = 0, B_ALL_WORKSPACES = 0xffffffff };

// Resizing modes. Each nibble says which edge of the parent one edge of the
// view follows: bits 12-15 the view's top edge, 8-11 its left, 4-7 its
// bottom, 0-3 its right; 1 top, 2 left, 3 bottom, 4 right, 5 centre.
enum {
    B_FOLLOW_NONE = 0,
    B_FOLLOW_LEFT = 0x0202,
    B_FOLLOW_RIGHT = 0x0404,
    B_FOLLOW_LEFT_RIGHT = 0x0204,
    B_FOLLOW_H_CENTER = 0x0505,
    B_FOLLOW_TOP = 0x1010,
    B_FOLLOW_BOTTOM = 0x3030,
    B_FOLLOW_TOP_BOTTOM = 0x1030,
    B_FOLLOW_V_CENTER = 0x5050,
    B_FOLLOW_ALL_SIDES = 0x1234,
    B_FOLLOW_ALL = B_FOLLOW_ALL_SIDES,
};

// View flags.
enum : uint32 {
    B_FULL_UPDATE_ON_RESIZE = 0x80000000u,
    B_WILL_DRAW = 0x20000000u,
    B_PULSE_NEEDED = 0x10000000u,
    B_NAVIGABLE_JUMP = 0x04000000u,
    B_NAVIGABLE = 0x02000000u,
    B_FRAME_EVENTS = 0x01000000u,
};

// Masks of BView::SetFont.
enum { B_FONT_FAMILY_AND_STYLE = 0x1, B_FONT_SIZE = 0x2, B_FONT_ALL = 0xFF };

enum menu_layout { B_ITEMS_IN_ROW = 0, B_ITEMS_IN_COLUMN = 1, B_ITEMS_IN_MATRIX = 2 };

enum button_width { B_WIDTH_AS_USUAL = 0, B_WIDTH_FROM_WIDEST = 1, B_WIDTH_FROM_LABEL = 2 };

enum alert_type {
    B_EMPTY_ALERT = 0,
    B_INFO_ALERT = 1,
    B_IDEA_ALERT = 2,
    B_WARNING_ALERT = 3,
    B_STOP_ALERT = 4,
};
