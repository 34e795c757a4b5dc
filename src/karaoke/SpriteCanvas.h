#pragma once

// What one frame of the intro card draws, kept so that a card that holds still is laid in as one picture.

#include "karaoke/IntroSprites.h"

/// The sprites and rectangles that one frame asks for, laid into it at its end. When a frame asks for exactly what
/// the one before it did, as an intro card does while it holds still, the picture that they made is laid in again.
class SpriteCanvas {
public:
    void Begin(Frame frame) { m_frame = frame, m_commands.clear(); }
    /// `gradient` is the one that the paints point to, if any.
    void Add(const Sprite& sprite, SpriteMesh mesh, std::span<const LayerPaint> paints,
             const SpriteGradient* gradient = nullptr);
    void AddRectangle(QRectF rect, QColor colour);
    void Finish(SpriteCache& cache);

private:
    struct Paint {
        int plane;
        QRgb colour;
        bool gradient;
        bool shifted;
        bool operator==(const Paint&) const = default;
    };
    struct Command {
        const Sprite* sprite = nullptr;
        std::vector<QPointF> screen, texel;
        int columns = 0, rows = 0;
        std::vector<Paint> paints;
        SpriteGradient gradient;
        QRectF rect;
        bool operator==(const Command&) const = default;
    };

    void Run(const Command& command, Frame frame, QPoint offset, SpriteCache& cache, SpriteTarget target) const;
    void BuildLayer(SpriteCache& cache);
    void LayLayer() const;

    Frame m_frame;
    std::vector<Command> m_commands, m_last;
    uint64_t m_lastGeneration = 0;
    /// The picture that the last commands made, premultiplied, over `m_layerRect` of the frame.
    std::vector<uint8_t> m_layer;
    QRect m_layerRect;
    bool m_layerMade = false;
};
