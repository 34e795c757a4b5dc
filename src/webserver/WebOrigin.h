#pragma once

#include <QByteArray>

#include <vector>

// A page elsewhere, loaded in a browser on this machine, may send requests to the remote, under a name of its own that
// resolves to this machine or straight to 127.0.0.1. What the request names as its host, and as the page that sent
// it, tells such requests from the remote's own.

/// The names by which this machine's browsers and others reach the server, lowered: 127.0.0.1, localhost, [::1], the
/// address of each local interface (an IPv6 one in brackets), and the host name with and without ".local".
std::vector<QByteArray> OwnHostNames();

/// Whether a Host header names the server: one of `names`, alone or with `port`. Letter case does not count.
bool IsOwnHost(const QByteArray& host, int port, const std::vector<QByteArray>& names);

/// Whether an Origin or Referer header names a page of the server itself: an http address whose host and port
/// `IsOwnHost` takes (no port meaning 80). "null" and every other scheme are foreign.
bool IsOwnPage(const QByteArray& address, int port, const std::vector<QByteArray>& names);
