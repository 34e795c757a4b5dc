#pragma once

// What kind of content a file or an http address holds, and which media a playlist or redirector names.

#include <QStringList>

#include <chrono>

/// Where http requests go instead of the server itself.
struct ProxyTarget {
    QString host;
    int port = 0;
};

/// Reads a proxy setting: "host:port", "http://host:port/", or pieces such as "http=host:port;ftp=other:21", of which
/// the http one counts. Empty host when none is given.
ProxyTarget ParseProxyServer(const QString& text);
/// The user's proxy for `host`, from `http_proxy` unless `no_proxy` exempts the host.
std::optional<ProxyTarget> UserProxyFor(const QString& host);

/// The bounds of one probe.
struct ProbeLimits {
    std::chrono::milliseconds wait = std::chrono::seconds(8); ///< For each connection, send and receipt.
    /// For the whole probe, redirects included: a server that trickles its answer is cut off here.
    std::chrono::milliseconds total = std::chrono::seconds(20);
    /// When several probes share one budget, the moment it runs out; the earlier of this and `total` counts.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    int redirects = 5;
    qsizetype headerBytes = 64 * 1024;
    qsizetype playlistBytes = 4 * 1024 * 1024;
};

/// The MIME type of a local file or a URL: from the scheme, the extension, the first bytes, or, for "http", the
/// server's answer. Empty when nothing is known. With `entries`, the media that a playlist or redirector names are
/// appended to it, relative ones resolved against the playlist's folder or address; a remote list names only network
/// addresses, never local files. Any thread may call it; it blocks while it asks a server, within `limits`.
QString GetContentType(const QString& name, QStringList* entries = nullptr, const ProbeLimits& limits = {});
