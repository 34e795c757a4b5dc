#pragma once

// Files and folders of the product. The questions know the in-memory files too.

#include "platform/base/Result.h"

/// True for a folder too.
bool FileExists(const QString& path);
/// 0 for a file that is missing or cannot be read.
int64_t GetFileSize64(const QString& path);

/// Makes every missing folder up to the last '/' of the path.
HRESULT CreateDirectoryTree(const QString& path);

/// The path of a loose name in the user's data folder, which is where everything is written.
QString GetModuleFolderPath(const QString& name);
/// Gives the path of that folder in the user's data folder, which it makes when it can.
QString CreateDataSubfolder(const QString& name);
/// Copies the file there under its own name, unless one of the same size is there already.
HRESULT CopyFileToProgramFolder(const QString& subfolder, const QString& path);

/// The path that a file of the last piece of `name` has in the folder of recordings, which it makes when it can.
QString MakeDataFilePath(const QString& name);
