#pragma once

#include "platform/base/KeyStore.h"

#include <memory>

inline const QString kProgramKey = QStringLiteral("Software\\Quelvo System,Ltd.\\Melodra");

/// Settings by section and name, in the key store or in an .ini file. Copies share the store.
class Profile {
public:
    /// Each section is a key below `root` in the current key store.
    static Profile InKeyStore(const QString& root = kProgramKey);
    static Profile InIniFile(const QString& path);

    int ReadInt(const QString& section, const QString& name, int fallback) const;
    QString ReadString(const QString& section, const QString& name, const QString& fallback = {}) const;
    std::optional<Bytes> ReadBinary(const QString& section, const QString& name) const;

    HRESULT WriteInt(const QString& section, const QString& name, int value);
    HRESULT WriteString(const QString& section, const QString& name, const QString& value);
    HRESULT WriteBinary(const QString& section, const QString& name, ByteSpan value);
    HRESULT DeleteValue(const QString& section, const QString& name);
    /// Deletes the section with its subsections.
    HRESULT DeleteSection(const QString& section);
    /// See `KeyStore::Batch`.
    HRESULT Batch(const std::function<void()>& changes) { return Store().Batch(changes); }

    /// False for an .ini file.
    bool IsInKeyStore() const { return !m_ini; }
    /// The store below, whose keys are the sections, each below the root.
    KeyStore& Keys() const { return Store(); }

private:
    Profile() = default;
    KeyStore& Store() const { return m_ini ? *m_ini : KeyStore::Current(); }
    QString KeyOf(const QString& section) const;
    QString NameOf(const QString& name) const;

    QString m_root;
    std::shared_ptr<KeyStore> m_ini;
};
