#include "platform/base/CodePage.h"

#include <atomic>
#include <cerrno>
#include <iconv.h>
#include <optional>
#include <string>

namespace {

std::atomic<CodePage> g_ansiCodePage = CodePage::Western;

std::string IconvName(CodePage page)
{
    return "CP" + std::to_string(int(page));
}

/// Converts `input`, writing `substitute` for each unit of `unitSize` bytes that cannot be converted.
std::optional<QByteArray> Convert(ByteSpan input, const std::string& from, const std::string& to, size_t unitSize,
                                  ByteSpan substitute)
{
    const iconv_t converter = iconv_open(to.c_str(), from.c_str());
    if (converter == iconv_t(-1))
        return std::nullopt;

    constexpr size_t kMostGrowth = 4;
    QByteArray output(qsizetype((input.size() + 1) * kMostGrowth), Qt::Uninitialized);
    char* in = const_cast<char*>(AsText(input).data());
    char* out = output.data();
    size_t inLeft = input.size();
    size_t outLeft = size_t(output.size());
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
    const auto utf16 = Convert(bytes, IconvName(page), "UTF-16LE", 1, BytesOf(u'\uFFFD'));
    if (!utf16)
        return QString::fromLatin1(QByteArrayView(bytes));
    return QString(reinterpret_cast<const QChar*>(utf16->constData()), utf16->size() / 2);
}

QByteArray EncodeText(const QString& text, CodePage page)
{
    if (page == CodePage::Utf8)
        return text.toUtf8();
    const std::u32string characters = text.toStdU32String();
    const ByteSpan bytes(reinterpret_cast<const uint8_t*>(characters.data()), characters.size() * sizeof(char32_t));
    const auto encoded = Convert(bytes, "UTF-32LE", IconvName(page), sizeof(char32_t), BytesOf('?'));
    return encoded ? *encoded : text.toLatin1();
}

bool IsValidUtf8(ByteSpan bytes)
{
    return QByteArrayView(bytes).isValidUtf8();
}

QString DecodeUnmarkedText(ByteSpan bytes)
{
    return DecodeText(bytes, IsValidUtf8(bytes) ? CodePage::Utf8 : AnsiCodePage());
}
