/*
 * Turns received bytes into a WebRequest in stages. FindHeaderEnd tells when the header is
 * complete, ParseRequestHead reads it, and DeclaredContentLength says how much body to wait for.
 * ParseTargetAndForm comes last, since it needs the body in postData, and it splits the path in
 * place, so it must run once per request.
 */
#include "webserver/WebRequest.h"

#include "util/Text.h"

#include <QList>

#include <algorithm>

namespace {

/// Trimmed of blanks and tabs.
QByteArray Trimmed(const QByteArray& text)
{
    return text.trimmed();
}

std::pair<QByteArray, QByteArray> SplitAtFirst(const QByteArray& text, char separator)
{
    const qsizetype at = text.indexOf(separator);
    // Without the separator the whole text is the name and the value is empty.
    if (at < 0)
        return {Trimmed(text), {}};
    return {Trimmed(text.left(at)), Trimmed(text.mid(at + 1))};
}

} // namespace

std::optional<qsizetype> FindHeaderEnd(const QByteArray& received)
{
    bool lineEmpty = false;
    bool anyLine = false;
    for (qsizetype i = 0; i < received.size(); ++i) {
        const char c = received[i];
        if (c == '\r')
            continue;
        if (c == '\n') {
            // An LF straight after another, CR aside, closes the header: "GET / HTTP/1.0" and two
            // CR LF pairs give 14 + 4 = 18.
            if (lineEmpty && anyLine)
                return i + 1;
            lineEmpty = true;
            anyLine = true;
        } else {
            lineEmpty = false;
            anyLine = true;
        }
    }
    return std::nullopt;
}

bool ParseRequestHead(const QByteArray& head, WebRequest& request)
{
    QByteArray text = head;
    text.replace('\r', "");
    const QList<QByteArray> lines = text.split('\n');
    QList<QByteArray> words;
    for (const QByteArray& word : Trimmed(lines.value(0)).split(' '))
        if (!word.isEmpty())
            words.push_back(word);
    // Repeated spaces make empty words, which are dropped above; words past the third are joined
    // into the version.
    if (words.size() < 3)
        return false;
    request.method = words[0].toUpper();
    request.path = words[1];
    request.version = words.mid(2).join(' ').toUpper();

    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (!lines[i].contains(':'))
            continue;
        const auto [name, value] = SplitAtFirst(lines[i], ':');
        const QByteArray lowered = name.toLower();
        // The map keeps just the last of repeated headers, so the repeats are counted here for
        // DeclaredContentLength.
        if (lowered == "content-length")
            ++request.lengthLines;
        request.headers[lowered] = value;
    }
    if (const auto cookie = request.headers.find("cookie"); cookie != request.headers.end())
        for (const QByteArray& piece : cookie->second.split(';')) {
            const auto [name, value] = SplitAtFirst(piece, '=');
            if (!name.isEmpty())
                request.cookies[name] = value;
        }
    return true;
}

void ParseVariables(const QByteArray& text, TextMap& into, bool lowerNames)
{
    for (const QByteArray& piece : text.split('&')) {
        // Decoding follows the split at '&', so an escaped "%26" stays part of its value.
        const QByteArray decoded = UnescapeUrl(Trimmed(piece));
        if (decoded.trimmed().isEmpty())
            continue;
        const auto [name, value] = SplitAtFirst(decoded, '=');
        into[lowerNames ? name.toLower() : name] = value;
    }
}

void ParseTargetAndForm(WebRequest& request)
{
    const auto [path, query] = SplitAtFirst(request.path, '?');
    request.path = path;
    request.query = query;
    // A fragment after '#' is kept in the query but not read as a variable: "x=1#y" gives x the
    // value 1.
    ParseVariables(
        request.query.left(request.query.indexOf('#') < 0 ? request.query.size() : request.query.indexOf('#')),
        request.getVars, false);
    if (request.method == "POST") {
        QByteArray body = request.postData;
        body.replace('\r', "");
        for (const QByteArray& line : body.split('\n'))
            ParseVariables(line, request.postVars, true);
    }
    // Later sources overwrite earlier ones, so this order decides which value wins.
    for (const TextMap* source : {&request.getVars, &request.postVars, &request.cookies})
        for (const auto& [name, value] : *source)
            request.requestVars[name] = value;
}

std::optional<int64_t> DeclaredContentLength(const WebRequest& request)
{
    constexpr qsizetype kLongestLength = 18; // digits that any 64-bit count holds
    const auto found = request.headers.find("content-length");
    if (found == request.headers.end())
        return 0;
    const QByteArray& text = found->second;
    // A sign, an inner space or a 19th digit is refused, so the conversion below cannot overflow.
    if (request.lengthLines > 1 || text.isEmpty() || text.size() > kLongestLength ||
        !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return text.toLongLong();
}
