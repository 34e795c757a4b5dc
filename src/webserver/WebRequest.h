#pragma once

#include <QByteArray>

#include <map>
#include <optional>

using TextMap = std::map<QByteArray, QByteArray>;

/// One parsed request. Texts are bytes as the client sent them, decoded from URL escapes where said.
struct WebRequest {
    QByteArray method;  ///< Upper case.
    QByteArray path;    ///< Without the query; escapes not decoded.
    QByteArray query;   ///< After the first '?'.
    QByteArray version; ///< Upper case.
    QByteArray postData;
    TextMap headers;     ///< Lower-case names.
    TextMap getVars;     ///< Names as sent.
    TextMap postVars;    ///< Lower-case names.
    TextMap cookies;     ///< Received, and those set for the reply.
    TextMap requestVars; ///< Query, then form, then cookies; the later wins.
    int lengthLines = 0; ///< How many "Content-Length" lines came: a second one leaves the body's end in doubt.
    QByteArray peerAddress;
    int peerPort = 0;
    QByteArray localAddress;
    int localPort = 0;
};

/// Where the header ends, after its empty line, in received bytes; empty while it has not arrived. CR bytes do not
/// count, so a bare LF ends lines too.
std::optional<qsizetype> FindHeaderEnd(const QByteArray& received);

/// Reads the request line and the header lines. False when the request line has fewer than three words.
bool ParseRequestHead(const QByteArray& head, WebRequest& request);

/// Splits at '&', decodes each piece and splits it at its first '='. Names are lowered when asked.
void ParseVariables(const QByteArray& text, TextMap& into, bool lowerNames);

/// Splits the target into path and query, reads the query and the form, and merges the variables.
void ParseTargetAndForm(WebRequest& request);

/// The declared body length; 0 when absent, empty when it is not a plain decimal number or was given twice.
std::optional<int64_t> DeclaredContentLength(const WebRequest& request);
