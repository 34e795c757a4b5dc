#pragma once

struct xcb_connection_t;
struct xcb_screen_t;

/// The application's connection to its X server; null on another platform or before the application object exists.
xcb_connection_t* X11Connection();

/// Whether a Ctrl key is held down now, whichever window has the focus; false without an X server. Any thread.
bool ControlKeyHeld();

/// Screen `number` of `connection` when it is 24 or 32 bits deep and the server keeps its pixels in 32 bits; null
/// otherwise.
const xcb_screen_t* ScreenOf32BitPixels(xcb_connection_t* connection, int number);
