#include "content/MemoryFile.h"

namespace {

std::mutex g_filesMutex; ///< Innermost.
std::map<QString, std::shared_ptr<ReadableFile>> g_files;

} // namespace

Result<std::unique_ptr<CMemoryFile>> CMemoryFile::Register(const QString& name, std::shared_ptr<ReadableFile> contents)
{
    if (name.isEmpty() || !contents)
        return Failure{E_INVALIDARG};
    SetMemoryFileFinder(FindMemoryFile);

    std::lock_guard lock(g_filesMutex);
    if (!g_files.try_emplace(name, std::move(contents)).second)
        return Failure{E_INVALIDARG};
    return std::unique_ptr<CMemoryFile>(new CMemoryFile(name));
}

CMemoryFile::~CMemoryFile()
{
    // The contents end outside the lock: those of a download take locks of their own.
    const std::shared_ptr<ReadableFile> contents = FindMemoryFile(m_name);
    std::lock_guard lock(g_filesMutex);
    g_files.erase(m_name);
}

std::shared_ptr<ReadableFile> FindMemoryFile(const QString& name)
{
    std::lock_guard lock(g_filesMutex);
    const auto found = g_files.find(name);
    return found != g_files.end() ? found->second : nullptr;
}
