#pragma once

#include "platform/base/File.h"

/// A file that exists only in memory. While this object lives, `OpenFileForReading` serves it under its name, ahead of
/// the disk. Who has opened it can go on reading afterwards. For any thread.
class CMemoryFile {
public:
    /// E_INVALIDARG for an empty name, no contents, or a name that is taken.
    static Result<std::unique_ptr<CMemoryFile>> Register(const QString& name, std::shared_ptr<ReadableFile> contents);

    CMemoryFile(const CMemoryFile&) = delete;
    ~CMemoryFile();

    const QString& Name() const { return m_name; }

private:
    explicit CMemoryFile(QString name) : m_name(std::move(name)) {}

    const QString m_name;
};

/// The contents registered under exactly that name, or null.
std::shared_ptr<ReadableFile> FindMemoryFile(const QString& name);
