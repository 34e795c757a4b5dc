/*
 * Paints the idle logos on demand from a small table of colours and ring counts, so no picture
 * files are needed. An id is looked up in the list of ids, and its position there picks the look.
 * Settings go through ChosenLogo, which either reads an external file or falls back to a known id.
 * Drawing the name uses fonts, so a QGuiApplication must exist first.
 */
#include "apps/orvid/dialogs/BuiltInLogos.h"

#include "platform/ui/UiString.h"

#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>

namespace {

constexpr std::array<int, 8> kIds = {206, 207, 208, 209, 210, 211, 212, 213};

constexpr UiString kCreditText{"Drawn by the Melodra team", "由 Melodra 团队绘制", "由 Melodra 團隊繪製"};

constexpr QSize kLogoSize{320, 180};

/// What tells one logo from another: two colours of the background and the shape behind the name.
struct LogoLook {
    QRgb top, bottom, accent;
    int rings;
};

// One look for each id after the first, in the same order: 207 takes the first and 213 the
// seventh. A new id needs its look at the matching place.
constexpr LogoLook kLooks[] = {
    {0xff1d2b53, 0xff0b0f1e, 0xff29adff, 1}, {0xff3b1d53, 0xff120b1e, 0xffff77a8, 2},
    {0xff1d533b, 0xff0b1e12, 0xff00e436, 3}, {0xff53391d, 0xff1e140b, 0xffffa300, 1},
    {0xff2b2b2b, 0xff0a0a0a, 0xffc2c3c7, 2}, {0xff531d1d, 0xff1e0b0b, 0xffff004d, 3},
    {0xff14303c, 0xff081216, 0xff83e3ff, 4},
};

QImage Draw(const LogoLook& look)
{
    QImage image(kLogoSize, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, 0, kLogoSize.height());
    background.setColorAt(0, QColor::fromRgb(look.top));
    background.setColorAt(1, QColor::fromRgb(look.bottom));
    painter.fillRect(image.rect(), background);
    const QPointF centre(kLogoSize.width() / 2.0, kLogoSize.height() / 2.0);
    QColor accent = QColor::fromRgb(look.accent);
    // The widest ring is drawn first and is the most opaque: ring 4 has radius 102 and alpha 0.55,
    // ring 1 radius 48 and alpha 0.25. No brush is set yet, so the rings stay outlines.
    for (int ring = look.rings; ring > 0; --ring) {
        accent.setAlphaF(0.15 + 0.1 * ring);
        painter.setPen(QPen(accent, 3));
        const double radius = 30.0 + 18.0 * ring;
        painter.drawEllipse(centre, radius, radius * 0.6);
    }
    QFont font = painter.font();
    font.setPixelSize(40);
    font.setBold(true);
    QPainterPath name;
    name.addText(0, 0, font, QStringLiteral("Melodra"));
    name.translate(centre - name.boundingRect().center());
    painter.setPen(QPen(QColor::fromRgb(look.accent), 2));
    painter.setBrush(Qt::white);
    painter.drawPath(name);
    return image;
}

} // namespace

std::span<const int> BuiltInLogoIds()
{
    return kIds;
}

QImage BuiltInLogo(int id)
{
    const auto found = std::ranges::find(kIds, id);
    // The id without a picture is at position 0, where the subtraction below would wrap round, so
    // it has to leave here.
    if (id == kNoLogoId || found == kIds.end())
        return {};
    return Draw(kLooks[size_t(found - kIds.begin()) - 1]);
}

QString BuiltInLogoCredit(int id)
{
    return id == kNoLogoId || !std::ranges::count(kIds, id) ? QString() : Tr(kCreditText);
}

QImage ChosenLogo(bool external, const QString& file, int id)
{
    // An unknown id becomes the default, but 206 is a known one and still gives a null image.
    if (!external)
        return BuiltInLogo(std::ranges::count(kIds, id) ? id : kDefaultLogoId);
    QImageReader reader(file);
    // Turns the picture as its orientation metadata says. A file that cannot be read gives a null
    // image, not a built-in logo.
    reader.setAutoTransform(true);
    return reader.read();
}
