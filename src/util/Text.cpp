#include "util/Text.h"

namespace {

constexpr std::pair<int, int> kCharsetCodePages[] = {
    {0, 1252},   // Western
    {2, 42},     // Symbol
    {128, 932},  // Japanese
    {129, 949},  // Korean
    {130, 1361}, // Johab
    {134, 936},  // Simplified Chinese
    {136, 950},  // Traditional Chinese
    {161, 1253}, // Greek
    {162, 1254}, // Turkish
    {163, 1258}, // Vietnamese
    {177, 1255}, // Hebrew
    {178, 1256}, // Arabic
    {186, 1257}, // Baltic
    {204, 1251}, // Cyrillic
    {222, 874},  // Thai
    {238, 1250}, // Central European
    {65000, 65000}, {65001, 65001},
};

/// The byte that the two characters at `index` spell.
std::optional<uint8_t> HexPairAt(const QByteArray& text, qsizetype index)
{
    const QByteArray digits = text.mid(index, 2);
    if (digits.size() < 2 || !std::ranges::all_of(digits, [](uint8_t c) { return std::isxdigit(c); }))
        return std::nullopt;
    return uint8_t(digits.toUInt(nullptr, 16));
}

} // namespace

QString DecodeUtf8(ByteSpan text)
{
    return DecodeText({text.begin(), std::ranges::find(text, 0)}, CodePage::Utf8);
}

QByteArray EncodeUtf8(const QString& text)
{
    return text.toUtf8();
}

QString BytesToHexText(ByteSpan bytes)
{
    return QString::fromLatin1(ToByteArray(bytes).toHex().toUpper());
}

Bytes HexTextToBytes(const QString& text)
{
    const QByteArray digits = text.trimmed().toLatin1();
    Bytes bytes;
    while (const auto byte = HexPairAt(digits, 2 * std::ssize(bytes)))
        bytes.push_back(*byte);
    bytes.resize(size_t(digits.size() / 2));
    return bytes;
}

std::optional<CodePage> CodePageOfCharset(int charset)
{
    for (const auto& [known, page] : kCharsetCodePages) {
        if (known == charset)
            return CodePage(page);
    }
    return std::nullopt;
}

QByteArray RecodeText(const QByteArray& text, int fromCharset, int toCharset)
{
    const auto pageOf = [](int charset) { return CodePageOfCharset(charset).value_or(AnsiCodePage()); };
    return EncodeText(DecodeText(AsBytes(text), pageOf(fromCharset)), pageOf(toCharset));
}

QByteArray EscapeUrl(const QByteArray& text, UrlEscaping mode)
{
    const bool raw = mode == UrlEscaping::Raw;
    const std::string_view reserved = raw ? "&+" : "&+%#";
    QByteArray escaped;
    for (const char c : text) {
        if (c == ' ')
            escaped += raw ? ' ' : '+';
        else if (c == '+' && raw)
            escaped += "%2B";
        else if (c >= '!' && c <= '~' && reserved.find(c) == reserved.npos)
            escaped += c;
        else
            escaped += '%' + QByteArray(1, c).toHex();
    }
    return escaped;
}

QByteArray UnescapeUrl(const QByteArray& text, UrlEscaping mode)
{
    const QByteArray escaped = QByteArray(text).replace("&amp;", "&");
    QByteArray plain;
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        const char c = escaped[i];
        if (const auto byte = c == '%' ? HexPairAt(escaped, i + 1) : std::nullopt) {
            plain += char(*byte);
            i += 2;
        } else {
            plain += c == '+' && mode == UrlEscaping::Query ? ' ' : c;
        }
    }
    return plain;
}

QStringList SplitStringW(const QString& text, QChar separator, int limit)
{
    QStringList pieces;
    QStringView rest = text;
    while (pieces.size() != limit - 1) {
        const qsizetype end = rest.indexOf(separator);
        if (end < 0)
            break;
        pieces += rest.first(end).trimmed().toString();
        rest = rest.sliced(end + 1);
    }
    pieces += rest.trimmed().toString();
    return pieces;
}

QStringList SplitStringWithLimit(const QString& text, QChar separator, int limit)
{
    QStringList pieces = SplitStringW(text, separator, limit);
    pieces.removeAll(QString());
    return pieces.isEmpty() ? QStringList{QString()} : pieces;
}
