/*
 * Converts a key tree to and from two text layouts, each a `[key]` line followed by `name=value`
 * lines. `ParseSections` and `SerializeSections` handle the lines, and each format passes in how
 * it encodes keys, names and values. The typed format marks the type of each value and escapes
 * what would break a line, so both come back on reading; the INI format loses the types.
 */
#include "platform/base/CodePage.h"
#include "platform/base/KeyStore.h"

#include <QStringDecoder>

namespace {

/// Calls `read` with the key's values and the two sides of each `name=value` line below a `[key]` line.
template <class DecodeKey, class Read>
KeyTree ParseSections(ByteSpan contents, DecodeKey decodeKey, Read read)
{
    KeyTree tree;
    // Points into the map, whose nodes stay put as further keys are added. Null until the first
    // `[key]` line, so entries above it are skipped.
    KeyValues* values = nullptr;
    QString text = DecodeUnmarkedText(contents);
    if (text.startsWith(QChar::ByteOrderMark))
        text.remove(0, 1);
    for (const QString& rawLine : text.split(u'\n')) {
        const QString line = rawLine.trimmed();
        // The first `=` splits the line, so a value may hold others while a name may not.
        const qsizetype equals = line.indexOf(u'=');
        if (line.startsWith(u'[') && line.endsWith(u']'))
            values = &tree[decodeKey(line.mid(1, line.size() - 2))];
        else if (values && equals >= 0 && !line.startsWith(u';'))
            read(*values, line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return tree;
}

// Keeps `\`, `/`, `,` and `:` readable and escapes `=`, brackets, spaces and line breaks, on which
// `ParseSections` relies: `a=b c` becomes `a%3Db%20c`.
QByteArray Escaped(const QString& text)
{
    return text.toUtf8().toPercentEncoding("\\/,:");
}

/// A name or text that begins with U+FEFF keeps it: that is a character of the text here, not a byte order mark.
QString Unescaped(const QString& text)
{
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decode(QByteArray::fromPercentEncoding(text.toUtf8()));
}

KeyTree ParseTyped(ByteSpan contents)
{
    // An entry with another prefix is skipped, and a repeated name keeps its last value.
    return ParseSections(contents, Unescaped, [](KeyValues& values, const QString& name, const QString& text) {
        if (text.startsWith(u"i:"))
            values[Unescaped(name)] = text.mid(2).toUInt();
        else if (text.startsWith(u"s:"))
            values[Unescaped(name)] = Unescaped(text.mid(2));
        else if (text.startsWith(u"b:"))
            values[Unescaped(name)] = ToBytes(AsBytes(QByteArray::fromHex(text.mid(2).toLatin1())));
    });
}

QByteArray TypedText(const KeyValue& value)
{
    if (const auto* number = std::get_if<uint32_t>(&value))
        return "i:" + QByteArray::number(*number);
    if (const auto* text = std::get_if<QString>(&value))
        return "s:" + Escaped(*text);
    return "b:" + ToByteArray(std::get<Bytes>(value)).toHex();
}

template <class EncodeName, class EncodeValue>
Bytes SerializeSections(const KeyTree& tree, EncodeName encodeName, EncodeValue encodeValue)
{
    QByteArray text;
    for (const auto& [key, values] : tree) {
        // Written for a key without values too, so that the key itself is kept.
        text += '[' + encodeName(key) + "]\n";
        for (const auto& [name, value] : values)
            text += encodeName(name) + '=' + encodeValue(value) + '\n';
    }
    return ToBytes(AsBytes(text));
}

Bytes SerializeTyped(const KeyTree& tree)
{
    return SerializeSections(tree, Escaped, TypedText);
}

bool IsQuoted(const QString& text)
{
    return text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"');
}

KeyTree ParseIni(ByteSpan contents)
{
    const auto decodeKey = [](const QString& key) { return key.trimmed(); };
    return ParseSections(contents, decodeKey, [](KeyValues& values, const QString& name, const QString& text) {
        // `emplace` keeps the first of repeated names, unlike the typed format.
        values.emplace(name, IsQuoted(text) ? text.mid(1, text.size() - 2) : text);
    });
}

/// A line break would let a text pose as further entries.
QByteArray OneLine(QString text)
{
    return text.replace(u'\r', u' ').replace(u'\n', u' ').toUtf8();
}

QByteArray IniText(const KeyValue& value)
{
    // Written as signed: 0xFFFFFFFF becomes -1.
    if (const auto* number = std::get_if<uint32_t>(&value))
        return QByteArray::number(int32_t(*number));
    // Adds quotes where reading would otherwise strip the text's own quotes or its outer spaces.
    if (const auto* text = std::get_if<QString>(&value))
        return OneLine(IsQuoted(*text) || *text != text->trimmed() ? u'"' + *text + u'"' : *text);
    QByteArray letters;
    // Two letters for each byte, low half first: 0x3A gives `KD`.
    for (const uint8_t byte : std::get<Bytes>(value))
        letters.append(char('A' + (byte & 15))).append(char('A' + (byte >> 4)));
    return letters;
}

Bytes SerializeIni(const KeyTree& tree)
{
    return SerializeSections(tree, OneLine, IniText);
}

} // namespace

const KeyFileFormat kTypedKeyFormat{ParseTyped, SerializeTyped};
const KeyFileFormat kIniKeyFormat{ParseIni, SerializeIni};
