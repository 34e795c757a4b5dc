#pragma once

struct xcb_connection_t;

/// The application's connection to its X server; null on another platform or before the application object exists.
xcb_connection_t* X11Connection();

/// Whether a Ctrl key is held down now, whichever window has the focus; false without an X server. Any thread.
bool ControlKeyHeld();
