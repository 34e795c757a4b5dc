/*
 * Maps a section and a name to a key and a value name in a `KeyStore`, then reads or writes there.
 * An .ini profile holds its own store, while a key store profile asks for the current one at each
 * call. Reads, writes and deletions build their keys with the same two helpers, so they agree on
 * where a value lies.
 */
#include "platform/base/Profile.h"

namespace {

/// Two letters from 'A' to 'P' make a byte, the low half first.
std::optional<Bytes> BytesOfLetters(const QString& letters)
{
    if (letters.size() % 2 != 0)
        return std::nullopt;
    Bytes bytes;
    for (qsizetype i = 0; i < letters.size(); i += 2) {
        // A character below 'A' wraps to a huge unsigned number, so the one test against 15
        // rejects both sides of the range.
        const auto low = unsigned(letters[i].unicode() - 'A');
        const auto high = unsigned(letters[i + 1].unicode() - 'A');
        if (low > 15 || high > 15)
            return std::nullopt;
        // "PB" gives low 15 and high 1, hence 0x1F.
        bytes.push_back(uint8_t(high << 4 | low));
    }
    return bytes;
}

} // namespace

Profile Profile::InKeyStore(const QString& root)
{
    Profile profile;
    profile.m_root = root;
    return profile;
}

Profile Profile::InIniFile(const QString& path)
{
    Profile profile;
    profile.m_ini = std::make_shared<KeyStore>(path, kIniKeyFormat);
    return profile;
}

QString Profile::NameOf(const QString& name) const
{
    // An .ini file's lines lose the blanks around a name, as they do on Windows, where a lookup ignores them too.
    return m_ini ? name.trimmed() : name;
}

QString Profile::KeyOf(const QString& section) const
{
    // An empty section means the root itself, and an empty root leaves the section as the whole
    // key, without a stray separator.
    return m_root.isEmpty() || section.isEmpty() ? m_root + section : m_root + u'\\' + section;
}

int Profile::ReadInt(const QString& section, const QString& name, int fallback) const
{
    if (const auto number = Store().Get<uint32_t>(KeyOf(section), NameOf(name)))
        return int(*number);
    // A missing value reads as empty text, which is no number and so gives the fallback.
    bool isNumber = false;
    const qlonglong number = ReadString(section, name).toLongLong(&isNumber);
    return isNumber ? int(number) : fallback;
}

QString Profile::ReadString(const QString& section, const QString& name, const QString& fallback) const
{
    return Store().Get<QString>(KeyOf(section), NameOf(name)).value_or(fallback);
}

std::optional<Bytes> Profile::ReadBinary(const QString& section, const QString& name) const
{
    // Text decides alone: when it is malformed the result is empty, and stored bytes are not
    // tried.
    if (const auto letters = Store().Get<QString>(KeyOf(section), NameOf(name)))
        return BytesOfLetters(*letters);
    return Store().Get<Bytes>(KeyOf(section), NameOf(name));
}

HRESULT Profile::WriteInt(const QString& section, const QString& name, int value)
{
    // A negative value is stored as its 32-bit pattern, -1 as 0xFFFFFFFF, which `ReadInt` casts
    // back.
    return Store().Set(KeyOf(section), NameOf(name), uint32_t(value));
}

HRESULT Profile::WriteString(const QString& section, const QString& name, const QString& value)
{
    return Store().Set(KeyOf(section), NameOf(name), value);
}

HRESULT Profile::WriteBinary(const QString& section, const QString& name, ByteSpan value)
{
    return Store().Set(KeyOf(section), NameOf(name), ToBytes(value));
}

HRESULT Profile::DeleteValue(const QString& section, const QString& name)
{
    return Store().DeleteValue(KeyOf(section), NameOf(name));
}

HRESULT Profile::DeleteSection(const QString& section)
{
    return Store().DeleteKey(KeyOf(section));
}
