/*
 * Checks the pure text side of the web server, without sockets: finding the end of a header,
 * parsing head, query, form and cookies, and escaping for HTML, links and scripts. Parsed runs the
 * parsing steps in the order they depend on each other.
 */
#include "webserver/WebRequest.h"
#include "webserver/WebText.h"

#include <gmock/gmock.h>

namespace {

WebRequest Parsed(const QByteArray& head, const QByteArray& body = {})
{
    WebRequest request;
    EXPECT_TRUE(ParseRequestHead(head, request));
    // The body must be in place before ParseTargetAndForm, which reads the form from it and merges
    // the variables.
    request.postData = body;
    ParseTargetAndForm(request);
    return request;
}

TEST(WebRequest, EndsTheHeaderAtAnEmptyLineOfEitherKind)
{
    // The result counts the empty line too: 14 characters plus 2, or plus 4 with carriage returns.
    EXPECT_EQ(FindHeaderEnd("GET / HTTP/1.0\n\nrest"), 16);
    EXPECT_EQ(FindHeaderEnd("GET / HTTP/1.0\r\n\r\nrest"), 18);
    EXPECT_FALSE(FindHeaderEnd("GET / HTTP/1.0\r\nHost: x\r\n"));

    WebRequest request;
    EXPECT_FALSE(ParseRequestHead("GET /\n\n", request));
    // Method and version end up in capitals, header names in small letters.
    const WebRequest lower = Parsed("get /x http/1.0\nHost: a:b\nX-Long :  v  \n\n");
    EXPECT_EQ(lower.method, "GET");
    EXPECT_EQ(lower.version, "HTTP/1.0");
    EXPECT_EQ(lower.headers.at("host"), "a:b");
    EXPECT_EQ(lower.headers.at("x-long"), "v");
}

TEST(WebRequest, ReadsQueryFormAndCookiesAndMergesThemCookieLast)
{
    // "same" occurs in all three places, and the merged map keeps the cookie's value. The fragment
    // after # belongs to no variable, and a line break separates form fields as & does.
    const WebRequest request = Parsed("POST /x?a=1&b&c=%41+z&same=query#frag HTTP/1.0\n"
                                      "Cookie: ORVSESSIONID=0badf00d; same=cookie\n\n",
                                      "name=John+Smith&City=Paris&amp=x%26y\r\nsame=form");
    EXPECT_EQ(request.path, "/x");
    EXPECT_EQ(request.getVars, (TextMap{{"a", "1"}, {"b", ""}, {"c", "A z"}, {"same", "query"}}));
    // An escaped '&' stays inside its value.
    EXPECT_EQ(request.postVars, (TextMap{{"name", "John Smith"}, {"city", "Paris"}, {"amp", "x&y"}, {"same", "form"}}));
    EXPECT_EQ(request.cookies.at("ORVSESSIONID"), "0badf00d");
    EXPECT_EQ(request.requestVars.at("same"), "cookie");
}

TEST(WebText, EscapesForEachPlaceAndFillsOnce)
{
    EXPECT_EQ(HtmlEscape("<a href=\"x\">&'"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;");
    EXPECT_EQ(EscapeLinkValue("/a b+c%d#e\"f&g/\xe4\xb8\xad'<>"), "/a+b%2bc%25d%23e%22f%26g/%e4%b8%ad%27%3c%3e");
    // Writing < as \x3c keeps a text from closing the script element around it.
    EXPECT_EQ(EscapeScriptText("it's C:\\x\n<b>"), "it\\'s C:\\\\x\\n\\x3cb>");
    // Text that was filled in is not searched again, so the inserted [b] stays.
    EXPECT_EQ(FillPlaceholders("[a] [b] [c] [", {{"[a]", "[b]"}, {"[b]", "2"}}), "[b] 2 [c] [");

    const std::pair<const char*, bool> types[] = {
        {"text/html", true}, {"image/svg+xml", true}, {"text/html\r\nX: y", false},
        {"text", false},     {"a/b/c", false},        {"/x", false}};
    for (const auto& [type, good] : types)
        EXPECT_EQ(IsWellFormedMimeType(type), good) << type;
    EXPECT_FALSE(IsHeaderSafe("/x\r\nSet-Cookie: a=b"));
    EXPECT_EQ(TimeText(100 * 3600000 + 61000), "100:01:01");
}

} // namespace
