#pragma once

// A per-pixel model of a still scene learnt from a few frames, which tells each later pixel that belongs to the scene
// from one that does not, and the clean-up of the mask that it gives.

#include <opencv2/core/mat.hpp>

#include <array>
#include <cstdint>
#include <vector>

/// Each pixel keeps a short list of boxes in the three channels of a colour space. Learning grows a box that takes the
/// pixel, or starts a new one; a pixel later lies in the scene when a box, widened by the modification bounds, holds
/// it.
class CodeBookModel {
public:
    using Channels = std::array<uint8_t, 3>;

    /// How far a new box reaches around the pixel that starts it, and how far a box may grow per update.
    Channels bounds{10, 10, 10};
    /// How far below and above a box a pixel still counts as the scene.
    Channels modMin{3, 3, 3};
    Channels modMax{10, 10, 10};

    /// Learns one frame of 3 or more 8-bit channels, of which the first three count.
    void Update(const cv::Mat& image);
    /// Drops the boxes that no pixel has fallen into for more than `staleThreshold` updates.
    void ClearStale(int64_t staleThreshold);
    /// 255 where the pixel lies outside every box, 0 where it is the scene. `mask` is 8-bit, of the image's size.
    void Diff(const cv::Mat& image, cv::Mat& mask) const;

    /// The updates so far.
    int64_t Updates() const { return m_time; }

private:
    struct Box {
        Channels learnLow;
        Channels learnHigh;
        Channels low;
        Channels high;
        int64_t lastUpdate = 0;
        int64_t stale = 0;
    };

    void Resize(int pixels);

    int m_pixels = 0;
    std::vector<std::vector<Box>> m_boxes;
    int64_t m_time = 0;
};

/// Cleans a foreground mask up: an opening and a closing take specks and pinholes away, outlines shorter than the
/// mask's (width + height) / `perimeterScale` go, and the others are simplified to polygons and filled with 255.
void SegmentForegroundMask(cv::Mat& mask, double perimeterScale = 4);
