#pragma once

// The links of the product's web pages, which hand effect packages, videos and songs to the player.

#include <QString>
#include <QStringList>

#include <optional>

inline constexpr QLatin1StringView kProductLinkScheme{"mdrlink://"};

enum class ProductLinkKind { EffectPackage, Video, Audio };

struct ProductLink {
    ProductLinkKind kind;
    /// Where the file is fetched from: the link without the size and the extension.
    QString source;
    /// The file's name in its local folder, without the extension: a plain name, never a path.
    QString localName;
    QString extension; ///< With its dot, in lower case.
    /// In bytes, above 0; 0 for songs, which are streamed.
    qint64 expectedSize = 0;
};

/// Nothing for a link of another kind, without a size where one is needed, or whose name would leave its folder.
std::optional<ProductLink> ParseProductLink(const QString& link);

/// Trims each piece. With a `limit` above 0 the list holds at most that many, the last taking the rest of the text.
QStringList SplitStringA(const QString& text, QChar separator, int limit = 0);
QString JoinStrings(const QStringList& strings, QChar separator);
