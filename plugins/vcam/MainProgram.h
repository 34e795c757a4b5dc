#pragma once

#include <QString>

QString CameraLibraryPath();
/// The path of the program that has loaded the library.
QString HostProgramPath();

/// Starts Melodra from beside the library, at most once in a process and never from Melodra itself. Unless the user has
/// settled whether that is wanted, Melodra is told to ask.
void StartMainProgram();
