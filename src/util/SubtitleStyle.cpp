#include "util/SubtitleStyle.h"

#include "util/TextScanner.h"

#include <QFont>
#include <QFontInfo>
#include <QStringList>

#include <algorithm>

QString StyleToString(const STSStyle& style)
{
    QStringList fields;
    const auto add = [&](const char* format, auto... values) { ((fields << QString::asprintf(format, values)), ...); };

    add("%d", style.margins.left(), style.margins.right(), style.margins.top(), style.margins.bottom());
    add("%d", style.alignment, style.borderStyle);
    add("%f", style.outlineWidthX, style.outlineWidthY, style.shadowDepthX, style.shadowDepthY);
    for (const COLORREF color : style.colors)
        add("0x%06x", color);
    for (const uint8_t alpha : style.alphas)
        add("0x%02x", alpha);
    add("%d", style.charSet);
    fields << style.fontName;
    add("%f", style.fontSize, style.scaleX, style.scaleY, style.spacing);
    add("%d", style.weight, style.italic, style.underline, style.strikeOut, style.edgeBlur);
    add("%f", style.gaussianBlur, style.angleZ, style.angleX, style.angleY);
    add("%d", style.relativeTo);
    return fields.join(u';');
}

STSStyle StringToStyle(const QString& text)
{
    if (!text.contains(u';'))
        return {};

    STSStyle style;
    TokenReader in(text, u';');
    style.margins.setLeft(in.NextInt());
    style.margins.setRight(in.NextInt());
    style.margins.setTop(in.NextInt());
    style.margins.setBottom(in.NextInt());
    style.alignment = in.NextInt();
    style.borderStyle = in.NextInt();
    for (double* length : {&style.outlineWidthX, &style.outlineWidthY, &style.shadowDepthX, &style.shadowDepthY})
        *length = in.NextFloat();
    for (COLORREF& color : style.colors)
        color = COLORREF(in.NextInt());
    for (uint8_t& alpha : style.alphas)
        alpha = uint8_t(in.NextInt());
    style.charSet = in.NextInt();
    style.fontName = in.NextToken().toString();
    for (double* measure : {&style.fontSize, &style.scaleX, &style.scaleY, &style.spacing})
        *measure = in.NextFloat();
    style.weight = in.NextInt();
    for (bool* attribute : {&style.italic, &style.underline, &style.strikeOut})
        *attribute = in.NextInt() != 0;
    style.edgeBlur = in.NextInt();
    for (double* amount : {&style.gaussianBlur, &style.angleZ, &style.angleX, &style.angleY})
        *amount = in.NextFloat();
    style.relativeTo = in.NextInt();
    return in.Failed() ? STSStyle() : style;
}

void CopyStyleToLogFont(QFont& font, const STSStyle& style)
{
    constexpr double kLargestPointSize = 16384;
    constexpr int kHeaviestWeight = 1000;
    font.setFamily(style.fontName);
    font.setPointSize(qRound(std::clamp(style.fontSize, 1.0, kLargestPointSize)));
    font.setWeight(style.weight > 0 ? QFont::Weight(std::min(style.weight, kHeaviestWeight)) : QFont::Normal);
    font.setItalic(style.italic);
    font.setUnderline(style.underline);
    font.setStrikeOut(style.strikeOut);
}

void CopyLogFontToStyle(STSStyle& style, const QFont& font)
{
    style.fontName = font.family();
    style.fontSize = font.pointSize() > 0 ? font.pointSize() : QFontInfo(font).pointSize();
    style.weight = font.weight();
    style.italic = font.italic();
    style.underline = font.underline();
    style.strikeOut = font.strikeOut();
}
