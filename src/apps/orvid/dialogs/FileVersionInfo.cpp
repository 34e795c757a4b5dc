/*
 * Reads the version resource of a Windows executable by parsing the file's bytes directly.
 * FindVersionResource walks the headers, the section table and the resource directories to the
 * resource; ReadBlock turns its bytes into a tree of keyed blocks; CreateFromResource picks a
 * language and copies the fixed numbers and the strings out of that tree. The spans passed between
 * these steps are views of the bytes that were read, so they hold only while those bytes live,
 * whereas the object's own fields are copies.
 */
#include "apps/orvid/dialogs/FileVersionInfo.h"

#include "platform/base/ByteReader.h"
#include "platform/base/File.h"
#include "settings/Settings.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kVersionResourceType = 16;
constexpr uint32_t kResourceDirectoryIndex = 2;
constexpr uint32_t kSubdirectoryFlag = 0x8000'0000;
// The root has depth 0, and a block deeper than 8 is refused, which bounds ReadBlock's recursion.
constexpr int kMaxBlockDepth = 8;
constexpr int64_t kLargestFile = int64_t(256) << 20;

struct Section {
    uint32_t virtualAddress;
    uint32_t virtualSize;
    uint32_t rawSize;
    uint32_t rawOffset;
};

/// A block of the version resource: its key, its value and its children.
struct VersionBlock {
    QString key;
    ByteSpan value;
    bool textValue = false;
    std::vector<VersionBlock> children;
};

// Turns an address in the loaded image into a place in the file. With a section at address 0x3000
// stored at offset 0x800, 0x3010 gives 0x810. The comparison with the section's start comes first
// so that the subtraction cannot wrap. The result may lie beyond the end of the file, which
// callers have to check.
std::optional<uint64_t> FileOffsetOf(uint32_t rva, const std::vector<Section>& sections)
{
    for (const Section& section : sections) {
        const uint32_t size = std::max(section.virtualSize, section.rawSize);
        if (rva >= section.virtualAddress && rva - section.virtualAddress < size)
            return uint64_t(section.rawOffset) + (rva - section.virtualAddress);
    }
    return std::nullopt;
}

/// The first entry of a resource directory, or the one with the id; its offset within the resource section.
std::optional<uint32_t> DirectoryEntry(ByteSpan resources, uint32_t directory, std::optional<uint32_t> id)
{
    ByteReader in(resources);
    in.Seek(directory + 12);
    const uint32_t named = in.U16LE();
    const uint32_t ids = in.U16LE();
    for (uint32_t i = 0; i < named + ids && !in.Overrun(); ++i) {
        const uint32_t name = in.U32LE();
        const uint32_t offset = in.U32LE();
        // Named entries come before those with ids, so a search by id can match only from index
        // `named` on. Without an id the first entry of either kind is taken.
        if (!id || (i >= named && name == *id))
            return in.Overrun() ? std::nullopt : std::optional(offset);
    }
    return std::nullopt;
}

/// The bytes of the first version resource of a portable executable.
std::optional<ByteSpan> FindVersionResource(ByteSpan file)
{
    ByteReader in(file);
    if (in.U16LE() != 0x5A4D)
        return std::nullopt;
    in.Seek(0x3C);
    const uint32_t peOffset = in.U32LE();
    in.Seek(peOffset);
    if (in.U32LE() != 0x0000'4550)
        return std::nullopt;
    in.Skip(2);
    const uint16_t sectionCount = in.U16LE();
    in.Skip(12);
    const uint16_t optionalSize = in.U16LE();
    in.Skip(2);
    const size_t optionalStart = in.Position();
    const uint16_t magic = in.U16LE();
    if (magic != 0x10B && magic != 0x20B)
        return std::nullopt;
    // The data directories follow the fields that differ between 32 and 64 bits.
    in.Seek(optionalStart + (magic == 0x10B ? 92 : 108));
    const uint32_t directoryCount = in.U32LE();
    if (directoryCount <= kResourceDirectoryIndex)
        return std::nullopt;
    in.Skip(kResourceDirectoryIndex * 8);
    const uint32_t resourceRva = in.U32LE();
    const uint32_t resourceSize = in.U32LE();

    in.Seek(optionalStart + optionalSize);
    std::vector<Section> sections;
    for (int i = 0; i < sectionCount && !in.Overrun(); ++i) {
        in.Skip(8);
        Section section{};
        section.virtualSize = in.U32LE();
        section.virtualAddress = in.U32LE();
        section.rawSize = in.U32LE();
        section.rawOffset = in.U32LE();
        in.Skip(16);
        sections.push_back(section);
    }
    const std::optional<uint64_t> resourceOffset = FileOffsetOf(resourceRva, sections);
    if (in.Overrun() || resourceRva == 0 || !resourceOffset || *resourceOffset >= file.size())
        return std::nullopt;
    const ByteSpan resources =
        file.subspan(*resourceOffset, std::min<uint64_t>(resourceSize, file.size() - *resourceOffset));

    // Type, then name, then language.
    std::optional<uint32_t> entry = DirectoryEntry(resources, 0, kVersionResourceType);
    // The name and language levels are each entered by their first entry. The high bit marks an
    // offset to a further directory, so it must be set on the way down and clear on the last
    // entry.
    for (int level = 0; level < 2 && entry; ++level) {
        if (!(*entry & kSubdirectoryFlag))
            return std::nullopt;
        entry = DirectoryEntry(resources, *entry & ~kSubdirectoryFlag, std::nullopt);
    }
    if (!entry || (*entry & kSubdirectoryFlag))
        return std::nullopt;
    // The leaf lies at an offset within the resource section, but the address it holds is one of
    // the loaded image and has to go through the sections again.
    ByteReader data(resources);
    data.Seek(*entry);
    const uint32_t dataRva = data.U32LE();
    const uint32_t dataSize = data.U32LE();
    const std::optional<uint64_t> dataOffset = FileOffsetOf(dataRva, sections);
    // Unlike the directory span, which is clipped to the end of the file, the resource itself must
    // fit completely. Subtracting from the file size avoids a sum that could wrap.
    if (data.Overrun() || !dataOffset || *dataOffset > file.size() || dataSize > file.size() - *dataOffset)
        return std::nullopt;
    return file.subspan(*dataOffset, dataSize);
}

size_t Aligned(size_t position)
{
    return (position + 3) & ~size_t(3);
}

/// Reads the block at the reader's position, which must be 4-aligned within `all`.
std::optional<VersionBlock> ReadBlock(ByteSpan all, size_t start, int depth)
{
    ByteReader in(all);
    in.Seek(start);
    const uint16_t length = in.U16LE();
    const uint16_t valueLength = in.U16LE();
    const uint16_t type = in.U16LE();
    // The length includes the 6 bytes just read, so a smaller one cannot be right. The overrun
    // test comes first, before `start` is subtracted from the size.
    if (in.Overrun() || length < 6 || length > all.size() - start || depth > kMaxBlockDepth)
        return std::nullopt;
    const size_t end = start + length;
    VersionBlock block;
    while (in.Position() + 2 <= end) {
        const char16_t unit = in.U16LE();
        if (unit == 0)
            break;
        block.key.append(QChar(unit));
    }
    block.textValue = type == 1;
    const size_t valueStart = Aligned(in.Position());
    // A text's length counts 16-bit units and that of other values counts bytes, so 5 means 10
    // bytes or 5.
    const size_t valueBytes = block.textValue ? size_t(valueLength) * 2 : valueLength;
    // A value that does not fit costs the block its value and children, but a block with a key is
    // still returned.
    if (valueStart > end || valueBytes > end - valueStart)
        return block.key.isEmpty() ? std::nullopt : std::optional(block);
    block.value = all.subspan(valueStart, valueBytes);
    for (size_t child = Aligned(valueStart + valueBytes); child + 6 <= end;) {
        // The child may not run past its parent's end, yet the span still begins at the resource's
        // start, so offsets keep their 4-byte alignment.
        std::optional<VersionBlock> read = ReadBlock(all.first(end), child, depth + 1);
        if (!read)
            break;
        ByteReader size(all);
        size.Seek(child);
        // ReadBlock has accepted a length of at least 6 here, so the position moves forward on
        // each turn.
        child = Aligned(child + size.U16LE());
        block.children.push_back(*std::move(read));
    }
    return block;
}

/// The block at a path of keys below `root`, as "\StringFileInfo\040904B0\ProductName" names it.
const VersionBlock* Query(const VersionBlock& root, const QStringList& path)
{
    // An empty path gives the root itself. The result points into the root's tree and lasts no
    // longer than it.
    const VersionBlock* block = &root;
    for (const QString& key : path) {
        const auto found = std::find_if(block->children.begin(), block->children.end(), [&](const VersionBlock& child) {
            return child.key.compare(key, Qt::CaseInsensitive) == 0;
        });
        if (found == block->children.end())
            return nullptr;
        block = &*found;
    }
    return block;
}

QString TextOf(ByteSpan value)
{
    QString text;
    for (size_t i = 0; i + 1 < value.size(); i += 2) {
        const char16_t unit = char16_t(value[i] | value[i + 1] << 8);
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return text;
}

} // namespace

// The low 16 bits of an entry are its language. The whole table is searched for an exact match
// before the low bytes are compared, so table order cannot put a near match first. With low bytes
// allowed, 0x0809 finds the entry 0x04B00409, as both languages end in 09.
std::optional<uint32_t> FindVersionTranslation(std::span<const uint32_t> table, uint16_t language,
                                               bool allowLowByteMatch)
{
    for (const uint32_t entry : table)
        if ((entry & 0xFFFF) == language)
            return entry;
    if (allowLowByteMatch)
        for (const uint32_t entry : table)
            if ((entry & 0xFF) == (language & 0xFF))
                return entry;
    return std::nullopt;
}

void CFileVersionInfo::Reset()
{
    m_fixed = {};
    for (QString& text : m_strings)
        text.clear();
    m_translation = 0;
}

bool CFileVersionInfo::Create(const QString& fileName, std::optional<uint16_t> language)
{
    Reset();
    const Result<Bytes> file = ReadWholeFile(fileName, kLargestFile);
    if (!file)
        return false;
    // The resource is a view into `file`, which therefore has to live until CreateFromResource has
    // copied what it needs.
    const std::optional<ByteSpan> resource = FindVersionResource(*file);
    return resource && CreateFromResource(*resource, language.value_or(uint16_t(UserDefaultLcid())));
}

bool CFileVersionInfo::CreateFromResource(std::span<const uint8_t> resource, uint16_t userLanguage)
{
    Reset();
    const std::optional<VersionBlock> root = ReadBlock(resource, 0, 0);
    if (!root)
        return false;
    if (root->value.size() == sizeof(VsFixedFileInfo))
        std::memcpy(&m_fixed, root->value.data(), sizeof(VsFixedFileInfo));

    std::vector<uint32_t> table;
    if (const VersionBlock* translations = Query(*root, {"VarFileInfo", "Translation"})) {
        ByteReader in(translations->value);
        while (in.Remaining() >= 4)
            table.push_back(in.U32LE());
    }
    std::optional<uint32_t> chosen = FindVersionTranslation(table, userLanguage, false);
    // Reached with no exact match, this tries looser ones in order of preference. For user
    // language 0x0407 and a table holding only 0x04B00409, low bytes 07 and 00 find nothing and 09
    // takes the entry. If these fail too, the table's first entry is used, or 0 for an empty
    // table.
    for (const uint16_t language : {userLanguage, uint16_t(0), uint16_t(9)})
        if (!chosen)
            chosen = FindVersionTranslation(table, language, true);
    if (!chosen && !table.empty())
        chosen = table.front();
    m_translation = chosen.value_or(0);

    // The key puts the low half first: 0x04B00409 becomes "040904B0". A string missing under that
    // key stays empty and does not make the call fail.
    const QString tableKey = QStringLiteral("%1%2")
                                 .arg(m_translation & 0xFFFF, 4, 16, QChar('0'))
                                 .arg(m_translation >> 16, 4, 16, QChar('0'));
    for (size_t i = 0; i < kStringNames.size(); ++i)
        if (const VersionBlock* text = Query(*root, {"StringFileInfo", tableKey.toUpper(), kStringNames[i]}))
            m_strings[i] = TextOf(text->value);
    return true;
}

QString CFileVersionInfo::GetFileVersionStr() const
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(m_fixed.fileVersionMS >> 16)
        .arg(m_fixed.fileVersionMS & 0xFFFF)
        .arg(m_fixed.fileVersionLS >> 16)
        .arg(m_fixed.fileVersionLS & 0xFFFF);
}
