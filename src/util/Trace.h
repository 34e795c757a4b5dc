#pragma once

#include <QString>

/// Marks a step of the program's work. It has no output: it is a place for a debugger's breakpoint.
void DebugTrace(const QString& text);

/// Where errors are logged: "error.log" in the user's data folder.
QString GetErrorLogPath();
