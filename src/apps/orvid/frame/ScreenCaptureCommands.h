#pragma once

// The screen-capture pane's commands, wherever they come from (the pane, the web remote, the preview's tool bar).

#include <functional>

class CommandRouter;
class mdrToolRightbar;

/// Its tool bar's commands 33341 to 33349, the preview's Cancel Capture, and the pane following Pause Virtual Camera.
void RegisterScreenCaptureCommands(CommandRouter& router, std::function<mdrToolRightbar*()> rightBar);
