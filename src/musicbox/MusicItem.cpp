#include "musicbox/MusicItem.h"

#include "content/DataFiles.h"
#include "content/DesCipher.h"
#include "content/ProductContext.h"
#include "musicbox/Catalogue.h"
#include "platform/base/ByteReader.h"
#include "platform/base/ByteWriter.h"
#include "platform/base/CodePage.h"
#include "platform/base/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace {

/// The marks that download tools leave in titles, taken out in this order.
constexpr std::string_view kTitleNoise[] = {"#",     "MTV下载精灵", "_国语_", "_MTV分享精灵_", "MTVP2P",
                                            "(KTV)", "(ktv)",       "[KTV]",  "[ktv]",         ".-OBSERVER"};

/// A performer's name that is written with dots, which titles made from file names keep.
constexpr std::string_view kDottedNames[] = {"S.H.E"};

std::string_view NextString(std::string_view& text)
{
    const size_t end = std::min(text.find('\0'), text.size());
    const std::string_view string = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    return string;
}

QString DecodeSongText(const MY_MUSIC_ITEM& record, std::string_view text)
{
    if (record.HasFlag(SongFlag::kGbkText))
        return GbkToDisplayText(text);
    // Local paths and the texts taken from them are stored as UTF-8, which no other text is likely to pass for.
    return DecodeUnmarkedText(AsBytes(text));
}

void CapitalizeFirst(std::string& text)
{
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = char(text[0] - 'a' + 'A');
}

/// The title that a torrent's file name gives: dots and underscores become blanks, and the extension stays.
QString TitleFromTorrentPath(std::string_view path)
{
    const QFileInfo file(QString::fromUtf8(path.data(), qsizetype(path.size())));
    const QString suffix = file.suffix().isEmpty() ? QString() : "." + file.suffix();
    QString name = file.completeBaseName();
    const bool dotted =
        std::any_of(std::begin(kDottedNames), std::end(kDottedNames), [&](std::string_view protectedName) {
            return name.contains(QString::fromUtf8(protectedName.data(), qsizetype(protectedName.size())));
        });
    if (!dotted)
        name.replace('.', ' ');
    name.replace('_', ' ');
    return name + suffix;
}

} // namespace

uint32_t MY_MUSIC_ITEM::WithState(uint32_t packed, SongState state)
{
    return (packed & kSizeMask) | uint32_t(state) << kStateShift;
}

void MY_MUSIC_ITEM::SetState(SongState state)
{
    uint32_t value = sizeAndState;
    while (!sizeAndState.compare_exchange_weak(value, WithState(value, state))) {
    }
}

bool MY_MUSIC_ITEM::ReplaceState(SongState expected, SongState state)
{
    uint32_t value = sizeAndState;
    while (SongState(value >> kStateShift) == expected) {
        if (sizeAndState.compare_exchange_weak(value, WithState(value, state)))
            return true;
    }
    return false;
}

SongRecord MY_MUSIC_ITEM::Make(std::string_view title, std::string_view artist, std::string_view path,
                               uint16_t flagBits)
{
    const size_t length = title.size() + artist.size() + path.size() + 3;
    if (length > kLargestText)
        return nullptr;
    auto record = std::make_shared<MY_MUSIC_ITEM>();
    for (const std::string_view part : {title, artist, path}) {
        Append(record->text, AsBytes(part));
        record->text.push_back(0);
    }
    record->flags = uint16_t((flagBits & ~SongFlag::kTextLengthMask) | length);
    return record;
}

std::optional<std::pair<SongRecord, size_t>> MY_MUSIC_ITEM::Parse(ByteSpan bytes)
{
    ByteReader in(bytes);
    auto record = std::make_shared<MY_MUSIC_ITEM>();
    record->flags = in.U16LE();
    in.Skip(2);
    record->sizeAndState = in.U32LE();
    record->fileHash = in.Read<FileHash>();
    record->infoHash = in.Read<InfoHash>();
    const ByteSpan text = in.Take(record->flags & SongFlag::kTextLengthMask);
    if (in.Overrun())
        return std::nullopt;
    record->text = ToBytes(text);
    // Scrambled text can only be checked once it is readable.
    if (!record->HasFlag(SongFlag::kScrambled) && std::count(text.begin(), text.end(), 0) < 3)
        return std::nullopt;
    return std::pair{record, in.Position()};
}

Bytes MY_MUSIC_ITEM::Serialize() const
{
    Bytes bytes;
    ByteWriter out(bytes);
    out.U16LE(flags);
    out.U16LE(0);
    out.U32LE(sizeAndState);
    out.Put(fileHash);
    out.Put(infoHash);
    std::lock_guard lock(TextLock());
    out.Put(text);
    return bytes;
}

std::mutex& TextLock()
{
    static std::mutex lock;
    return lock;
}

/// Scrambles or unscrambles the whole 8-byte blocks of the text, when it is not in that form already.
void SetScrambled(MY_MUSIC_ITEM& record, bool scrambled)
{
    std::lock_guard lock(TextLock());
    if (record.HasFlag(SongFlag::kScrambled) == scrambled)
        return;
    const MutableByteSpan blocks = MutableByteSpan(record.text).first(record.text.size() / 8 * 8);
    const auto cipher = scrambled ? &CDesCipher::Scramble : &CDesCipher::Unscramble;
    (void)cipher(Product().ContentPassString, blocks);
    if (scrambled)
        record.SetFlag(SongFlag::kScrambled);
    else
        record.ClearFlag(SongFlag::kScrambled);
}

void ScrambleSongRecord(MY_MUSIC_ITEM& record)
{
    SetScrambled(record, true);
}

void UnscrambleMusicItemStrings(MY_MUSIC_ITEM& record)
{
    SetScrambled(record, false);
}

SongTexts ReadSongTexts(MY_MUSIC_ITEM& record)
{
    UnscrambleMusicItemStrings(record);
    std::lock_guard lock(TextLock());
    std::string_view text = AsText(record.text);
    SongTexts texts;
    texts.title = NextString(text);
    texts.artist = NextString(text);
    texts.path = NextString(text);
    return texts;
}

std::pair<QString, QString> GetSongTitleAndArtist(MY_MUSIC_ITEM& record)
{
    SongTexts texts = ReadSongTexts(record);
    CapitalizeFirst(texts.title);
    CapitalizeFirst(texts.artist);
    {
        std::lock_guard lock(TextLock());
        if (!record.text.empty() && !texts.title.empty())
            record.text[0] = uint8_t(texts.title[0]);
        if (record.text.size() > texts.title.size() + 1 && !texts.artist.empty())
            record.text[texts.title.size() + 1] = uint8_t(texts.artist[0]);
    }

    QString title;
    if (!texts.title.empty())
        title = DecodeSongText(record, texts.title);
    else if (record.HasFlag(SongFlag::kTorrentFile))
        title = TitleFromTorrentPath(texts.path);
    else
        title = DecodeSongText(record, texts.path);
    for (const std::string_view noise : kTitleNoise)
        title.remove(QString::fromUtf8(noise.data(), qsizetype(noise.size())));
    title.replace('_', ' ');
    return {title, DecodeSongText(record, texts.artist)};
}

QString GetSongPathText(MY_MUSIC_ITEM& record)
{
    const SongTexts texts = ReadSongTexts(record);
    if (record.HasFlag(SongFlag::kTorrentFile))
        return QString::fromUtf8(texts.path.data(), qsizetype(texts.path.size())).left(2083);
    return DecodeSongText(record, texts.path);
}

bool IsLocalSongFile(MY_MUSIC_ITEM& record)
{
    const QString path = GetSongPathText(record);
    return QDir::isAbsolutePath(path) && !IsUrl(path) && GetFileSize64(path) > 0;
}

QString FormatSongValueName(const MY_MUSIC_ITEM& record)
{
    const std::string hash =
        record.HasFlag(SongFlag::kTorrentFile) ? HexText(record.infoHash) : HexText(record.fileHash);
    return QString::fromLatin1(hash.data(), qsizetype(hash.size())) + "." + QString::number(record.SizeOrIndex());
}

std::string HexText(ByteSpan bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t byte : bytes) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 15]);
    }
    return text;
}
