#pragma once

/// A function of PortAudio or of a library that it brings, such as a back end's; null without one. PortAudio is opened
/// at its first use, and what it brings is out of the program's own sight.
void* FindInPortAudio(const char* name);
