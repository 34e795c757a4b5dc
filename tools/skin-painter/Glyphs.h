#pragma once

// The skin's glyphs, each drawn into a box of side `s` centred on `c` with the painter's brush colour.

#include <QPainter>
#include <QString>

#include <functional>

using Glyph = std::function<void(QPainter&, QPointF c, double s)>;

void PlayGlyph(QPainter& p, QPointF c, double s);
void PauseGlyph(QPainter& p, QPointF c, double s);
void StopGlyph(QPainter& p, QPointF c, double s);
/// Previous or next: a bar beside a triangle.
void SkipGlyph(QPainter& p, QPointF c, double s, bool forward);
/// Slower or faster: two triangles.
void SpeedGlyph(QPainter& p, QPointF c, double s, bool faster);
void SpeakerGlyph(QPainter& p, QPointF c, double s, bool muted);
/// A loop with an arrow head and `label` inside it, as the repeat modes show it.
void StrokeArrowLoop(QPainter& p, QPointF c, double s, const QString& label);
void OnceGlyph(QPainter& p, QPointF c, double s);
void ShuffleGlyph(QPainter& p, QPointF c, double s);
/// `text` in bold, in the middle of the box.
void LetterGlyph(QPainter& p, QPointF c, double s, const QString& text);
void VocalGlyph(QPainter& p, QPointF c, double s);
void SkinGlyph(QPainter& p, QPointF c, double s);
void MinimizeGlyph(QPainter& p, QPointF c, double s);
void CloseGlyph(QPainter& p, QPointF c, double s);
void EqualizerGlyph(QPainter& p, QPointF c, double s);
void ChannelGlyph(QPainter& p, QPointF c, double s);
