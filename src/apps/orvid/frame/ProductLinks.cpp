/*
 * Takes a product link apart into its kind, source address, local name and expected size, and adds
 * two small string helpers. Parsing works backwards from the end of the link, and a part that does
 * not fit yields nothing instead of a partial result.
 */
#include "apps/orvid/frame/ProductLinks.h"

namespace {

constexpr qsizetype kLongestName = 200;

bool IsPlainName(const QString& name)
{
    if (name.isEmpty() || name.size() > kLongestName || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20)
            return false;
    return true;
}

} // namespace

std::optional<ProductLink> ParseProductLink(const QString& link)
{
    // Extensions thus match in any case, and the source and local name come out in lower case.
    QString text = link.toLower();
    if (text.startsWith(kProductLinkScheme))
        text = QStringLiteral("http://") + text.mid(kProductLinkScheme.size());

    const qsizetype slash = text.lastIndexOf(u'/');
    const qsizetype dot = text.lastIndexOf(u'.');
    // A dot before the last slash belongs to a folder or host, not to an extension.
    if (dot <= slash)
        return std::nullopt;
    const QString extension = text.mid(dot);
    ProductLink parsed;
    if (extension == QLatin1String(".duv"))
        parsed.kind = ProductLinkKind::EffectPackage;
    else if (extension == QLatin1String(".vid"))
        parsed.kind = ProductLinkKind::Video;
    else if (extension == QLatin1String(".aud"))
        parsed.kind = ProductLinkKind::Audio;
    else
        return std::nullopt;

    QString folder = text.left(slash + 1);
    QString name = text.mid(slash + 1, dot - slash - 1);
    if (parsed.kind != ProductLinkKind::Audio) {
        // A link ending in /clip.5120.vid yields size 5120, name clip and a source ending in
        // /clip. Audio links carry no size.
        const qsizetype sizeDot = name.lastIndexOf(u'.');
        if (sizeDot < 0)
            return std::nullopt;
        bool ok = false;
        parsed.expectedSize = name.mid(sizeDot + 1).toLongLong(&ok);
        if (!ok || parsed.expectedSize <= 0)
            return std::nullopt;
        name.truncate(sizeDot);
    }
    if (!IsPlainName(name))
        return std::nullopt;
    parsed.source = folder + name;
    parsed.localName = name;
    parsed.extension = extension;
    return parsed;
}

// With limit 2, "a,b,c" splits into "a" and "b,c"; 0 or less means no limit. Empty text gives one
// empty piece.
QStringList SplitStringA(const QString& text, QChar separator, int limit)
{
    QStringList pieces;
    qsizetype from = 0;
    for (;;) {
        if (limit > 0 && pieces.size() == limit - 1)
            break;
        qsizetype at = text.indexOf(separator, from);
        if (at < 0)
            break;
        pieces.append(text.mid(from, at - from).trimmed());
        from = at + 1;
    }
    pieces.append(text.mid(from).trimmed());
    return pieces;
}

QString JoinStrings(const QStringList& strings, QChar separator)
{
    return strings.join(separator);
}
