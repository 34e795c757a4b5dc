#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

/// The fixed part of a version resource, as it is stored.
struct VsFixedFileInfo {
    uint32_t signature = 0;
    uint32_t structVersion = 0;
    uint32_t fileVersionMS = 0;
    uint32_t fileVersionLS = 0;
    uint32_t productVersionMS = 0;
    uint32_t productVersionLS = 0;
    uint32_t fileFlagsMask = 0;
    uint32_t fileFlags = 0;
    uint32_t fileOS = 0;
    uint32_t fileType = 0;
    uint32_t fileSubtype = 0;
    uint32_t fileDateMS = 0;
    uint32_t fileDateLS = 0;
};
static_assert(sizeof(VsFixedFileInfo) == 52);

/// The first entry of a translation table (language in the low 16 bits, code page in the high) whose language is
/// `language`; else, when allowed, the first whose low 8 bits match. Nothing when none does.
std::optional<uint32_t> FindVersionTranslation(std::span<const uint32_t> table, uint16_t language,
                                               bool allowLowByteMatch);

/// The version resource of a program or library file in the portable executable format.
class CFileVersionInfo {
public:
    static constexpr std::array<const char*, 12> kStringNames = {
        "CompanyName", "FileDescription", "FileVersion", "InternalName",    "LegalCopyright", "OriginalFileName",
        "ProductName", "ProductVersion",  "Comments",    "LegalTrademarks", "PrivateBuild",   "SpecialBuild"};

    CFileVersionInfo() { Reset(); }
    virtual ~CFileVersionInfo() = default;

    virtual void Reset();
    /// False, with everything empty, for a file without a version resource or one that cannot be read. The user's
    /// language chooses among the translations, unless another is given.
    bool Create(const QString& fileName, std::optional<uint16_t> language = std::nullopt);
    /// The same from the resource's bytes. `userLanguage` chooses among its translations.
    bool CreateFromResource(std::span<const uint8_t> resource, uint16_t userLanguage);

    const VsFixedFileInfo& FixedInfo() const { return m_fixed; }
    /// "1.2.3.4".
    QString GetFileVersionStr() const;
    /// One of `kStringNames`, in that order.
    const QString& String(size_t index) const { return m_strings[index]; }
    /// The translation that the strings came from.
    uint32_t Translation() const { return m_translation; }

private:
    VsFixedFileInfo m_fixed;
    std::array<QString, 12> m_strings;
    uint32_t m_translation = 0;
};
