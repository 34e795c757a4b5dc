/*
 * Turns bytes in a code page into a QString and back, and picks a code page for bytes that carry
 * no mark. UTF-8 goes straight through Qt; the other pages share one iconv loop, which writes a
 * substitute for what it cannot convert and goes on. When iconv does not know the page, both
 * directions fall back to Latin-1.
 */
#include "platform/base/CodePage.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <iconv.h>
#include <optional>
#include <string>
#include <uchardet.h>

namespace {

// Atomic, so that one thread may set it while others read it without a lock.
std::atomic<CodePage> g_ansiCodePage = CodePage::Western;

std::string IconvName(CodePage page)
{
    switch (page) {
    case CodePage::Utf16LE:
        return "UTF-16LE";
    case CodePage::Utf16BE:
        return "UTF-16BE";
    case CodePage::Gb18030:
        return "GB18030";
    // The enum's value is the number itself, so an unnamed page works too: 932 gives "CP932".
    default:
        return "CP" + std::to_string(int(page));
    }
}

/// Fewer bytes above 127 than this say too little for the detector to be trusted.
constexpr size_t kFewestTellingBytes = 16;
/// The detector reads no further: what it has seen by then decides.
constexpr size_t kMostDetectedBytes = 1 << 20;

/// The code page that the detector names for `bytes`, when it is one that it tells reliably.
std::optional<CodePage> DetectedCodePage(ByteSpan bytes)
{
    bytes = bytes.first(std::min(bytes.size(), kMostDetectedBytes));
    // Seven characters of two high bytes each give 14, which is still too few.
    if (size_t(std::ranges::count_if(bytes, [](uint8_t byte) { return byte > 127; })) < kFewestTellingBytes)
        return std::nullopt;
    const uchardet_t detector = uchardet_new();
    if (!detector)
        return std::nullopt;
    std::optional<CodePage> page;
    if (uchardet_handle_data(detector, AsText(bytes).data(), bytes.size()) == 0) {
        uchardet_data_end(detector);
        const std::string_view name = uchardet_get_charset(detector);
        constexpr std::pair<std::string_view, CodePage> kTrusted[] = {{"GB18030", CodePage::Gb18030},
                                                                      {"BIG5", CodePage::Big5},
                                                                      {"UTF-16LE", CodePage::Utf16LE},
                                                                      {"UTF-16BE", CodePage::Utf16BE}};
        for (const auto& [known, codePage] : kTrusted) {
            // The detector's name is raised to upper case before the comparison, so the names in
            // the table must be in upper case.
            if (std::ranges::equal(name, known, [](char a, char b) { return std::toupper(uint8_t(a)) == b; }))
                page = codePage;
        }
    }
    uchardet_delete(detector);
    return page;
}

/// Converts `input`, writing `substitute` for each unit of `unitSize` bytes that cannot be converted.
std::optional<QByteArray> Convert(ByteSpan input, const std::string& from, const std::string& to, size_t unitSize,
                                  ByteSpan substitute)
{
    const iconv_t converter = iconv_open(to.c_str(), from.c_str());
    if (converter == iconv_t(-1))
        return std::nullopt;

    constexpr size_t kMostGrowth = 4;
    // The extra unit leaves 4 bytes even for empty input.
    QByteArray output(qsizetype((input.size() + 1) * kMostGrowth), Qt::Uninitialized);
    char* in = const_cast<char*>(AsText(input).data());
    char* out = output.data();
    size_t inLeft = input.size();
    size_t outLeft = size_t(output.size());
    // On failure iconv leaves `in` at the unit that stopped it and `out` after what it has
    // written, so the loop resumes from there. A character cut off by the end of the input also
    // fails and gets a substitute.
    while (inLeft > 0 && iconv(converter, &in, &inLeft, &out, &outLeft) == size_t(-1) && errno != E2BIG) {
        const size_t skipped = std::min(unitSize, inLeft);
        in += skipped;
        inLeft -= skipped;
        out = std::copy(substitute.begin(), substitute.end(), out);
        outLeft -= substitute.size();
    }
    // Code pages with combining marks hold their last character back.
    iconv(converter, nullptr, nullptr, &out, &outLeft);
    iconv_close(converter);
    output.truncate(out - output.data());
    return output;
}

} // namespace

CodePage AnsiCodePage()
{
    return g_ansiCodePage;
}

void SetAnsiCodePage(CodePage page)
{
    g_ansiCodePage = page;
}

QString DecodeText(ByteSpan bytes, CodePage page)
{
    if (page == CodePage::Utf8)
        return QString::fromUtf8(QByteArrayView(bytes));
    // A unit of one byte drops only the first byte of a bad sequence; the next is tried as a new
    // start.
    const auto utf16 = Convert(bytes, IconvName(page), "UTF-16LE", 1, BytesOf(u'\uFFFD'));
    if (!utf16)
        return QString::fromLatin1(QByteArrayView(bytes));
    return QString(reinterpret_cast<const QChar*>(utf16->constData()), utf16->size() / 2);
}

QByteArray EncodeText(const QString& text, CodePage page)
{
    if (page == CodePage::Utf8)
        return text.toUtf8();
    // UTF-32 makes a surrogate pair one unit, so an emoji that the page lacks becomes one '?', not
    // two.
    const std::u32string characters = text.toStdU32String();
    const ByteSpan bytes(reinterpret_cast<const uint8_t*>(characters.data()), characters.size() * sizeof(char32_t));
    const auto encoded = Convert(bytes, "UTF-32LE", IconvName(page), sizeof(char32_t), BytesOf('?'));
    return encoded ? *encoded : text.toLatin1();
}

bool IsValidUtf8(ByteSpan bytes)
{
    return QByteArrayView(bytes).isValidUtf8();
}

CodePage UnmarkedCodePage(ByteSpan bytes, CodePage otherwise)
{
    // Comes first because plain ASCII and empty input are valid UTF-8, so neither reaches the
    // detector or `otherwise`.
    if (IsValidUtf8(bytes))
        return CodePage::Utf8;
    return DetectedCodePage(bytes).value_or(otherwise);
}

QString DecodeUnmarkedText(ByteSpan bytes, CodePage otherwise)
{
    return DecodeText(bytes, UnmarkedCodePage(bytes, otherwise));
}
