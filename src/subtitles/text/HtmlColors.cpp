#include "subtitles/text/HtmlColors.h"

#include "util/TextScanner.h"

#include <QColor>

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

} // namespace

CHtmlColorMap::CHtmlColorMap()
{
    for (const QString& name : QColor::colorNames())
        insert(name, QColor(name).rgb() & kWhite);
    for (const char* name : {"darkgrey", "darkmagenta", "darkslategrey", "dimgrey", "grey", "indigo", "lightgray",
                             "lightslategrey", "slategrey", "transparent"})
        remove(name);
}

const CHtmlColorMap& CHtmlColorMap::Shared()
{
    static const CHtmlColorMap map;
    return map;
}

COLORREF ParseHtmlColor(QStringView value)
{
    const QString key = value.toString().toLower().remove(u'#');
    const auto number = uint32_t(TextScanner(key).Hex().value_or(kWhite));
    return SwapRedAndBlue(CHtmlColorMap::Shared().value(key, number) & kWhite);
}
