#pragma once

// The preview's commands that end the picture effects of the right bar's panels.

#include <functional>

class CommandRouter;
class mdrToolRightbar;

/// The preview's Cancel 3D Effect, which the 3D effects panel carries out; and the sprite clip that a karaoke scene
/// asks for.
void RegisterEffect3DCommands(CommandRouter& router, std::function<mdrToolRightbar*()> rightBar);
