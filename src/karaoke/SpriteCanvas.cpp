/*
 * Drawing calls are queued as commands between Begin and Finish, and no pixel changes before
 * Finish. A new list of commands is drawn straight into the frame and kept; the first repeat draws
 * it into a transparent layer, and later repeats only blend that layer. A list that changes with
 * each frame so never costs a layer. A different list or cache generation goes back to direct
 * drawing.
 */
#include "karaoke/SpriteCanvas.h"

#include <algorithm>

void SpriteCanvas::Add(const Sprite& sprite, SpriteMesh mesh, std::span<const LayerPaint> paints,
                       const SpriteGradient* gradient)
{
    Command& command = m_commands.emplace_back();
    command.sprite = &sprite;
    command.columns = mesh.columns;
    command.rows = mesh.rows;
    command.screen = std::move(mesh.screen);
    command.texel = std::move(mesh.texel);
    // Only whether a paint has a gradient is kept, not its pointer: the gradient itself is copied
    // below, so commands of two frames compare by value.
    for (const LayerPaint& paint : paints)
        command.paints.push_back({paint.plane, paint.colour.rgba(), paint.gradient != nullptr, paint.shifted});
    if (gradient)
        command.gradient = *gradient;
}

void SpriteCanvas::AddRectangle(QRectF rect, QColor colour)
{
    Command& command = m_commands.emplace_back();
    command.rect = rect;
    command.paints.push_back({0, colour.rgba(), false, false});
}

void SpriteCanvas::Run(const Command& command, Frame frame, QPoint offset, SpriteCache& cache,
                       SpriteTarget target) const
{
    if (!command.sprite) {
        FillRectangle(frame, command.rect.translated(-offset), QColor::fromRgba(command.paints.front().colour), target);
        return;
    }
    std::vector<LayerPaint> paints;
    for (const Paint& paint : command.paints)
        paints.push_back(
            {paint.plane, QColor::fromRgba(paint.colour), paint.gradient ? &command.gradient : nullptr, paint.shifted});
    // The gradient's ends are in frame rows and must move with the mesh: in a layer that starts at
    // row 100, 120 to 180 becomes 20 to 80.
    SpriteGradient shifted = command.gradient;
    shifted.top -= offset.y();
    shifted.bottom -= offset.y();
    for (LayerPaint& paint : paints)
        if (paint.gradient)
            paint.gradient = &shifted;
    SpriteMesh mesh{command.columns, command.rows, command.texel, command.screen};
    for (QPointF& point : mesh.screen)
        point -= offset;
    DrawSprite(frame, *command.sprite, mesh, paints, cache.Flattened(*command.sprite, paints), target);
}

void SpriteCanvas::Finish(SpriteCache& cache)
{
    const bool same = m_lastGeneration == cache.Generation() && m_commands == m_last && !m_commands.empty();
    if (same && !m_layerMade)
        BuildLayer(cache);
    if (same && m_layerMade) {
        LayLayer();
        return;
    }
    for (const Command& command : m_commands)
        Run(command, m_frame, QPoint(0, 0), cache, SpriteTarget::Picture);
    // Swapping roles this way leaves the list just drawn for the next Finish to compare with.
    m_last = std::move(m_commands);
    m_commands.clear();
    m_lastGeneration = cache.Generation();
    m_layerMade = false;
}

void SpriteCanvas::BuildLayer(SpriteCache& cache)
{
    QRectF reach;
    for (const Command& command : m_commands) {
        QRectF box = command.rect;
        // A union of QRectF ignores a rectangle without any size, so each point gets a tiny one.
        for (const QPointF& point : command.screen)
            box |= QRectF(point, QSizeF(0.001, 0.001));
        reach |= box;
    }
    m_layerRect = reach.toAlignedRect().adjusted(-1, -1, 1, 1) & QRect(0, 0, m_frame.width, m_frame.height);
    m_layer.assign(size_t(m_layerRect.width()) * size_t(m_layerRect.height()) * 4, 0);
    const Frame layer = Frame::Packed(m_layer.data(), m_layerRect.size());
    for (const Command& command : m_commands)
        Run(command, layer, m_layerRect.topLeft(), cache, SpriteTarget::Layer);
    m_layerMade = true;
}

void SpriteCanvas::LayLayer() const
{
    const Frame layer = Frame::Packed(const_cast<uint8_t*>(m_layer.data()), m_layerRect.size());
    for (int y = 0; y < m_layerRect.height(); ++y) {
        // Rows are indexed from the opposite end to y, in the layer and the frame alike.
        const uint8_t* from = layer.Row(layer.height - 1 - y);
        uint8_t* to = m_frame.Row(m_frame.height - 1 - (m_layerRect.top() + y)) + m_layerRect.left() * kFramePixelBytes;
        for (int x = 0; x < m_layerRect.width(); ++x, from += 4, to += 4) {
            if (from[3] == 0)
                continue;
            const int keep = 255 - from[3];
            for (int c = 0; c < 3; ++c) {
                // Divides by 255 with rounding: 200 under alpha 128 gives 25528, then 100.
                const int kept = to[c] * keep + 128;
                to[c] = uint8_t(std::min(255, from[c] + ((kept + (kept >> 8)) >> 8)));
            }
            to[3] = 255;
        }
    }
}
