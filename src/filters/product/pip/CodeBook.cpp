/*
 * Learns the usual colours of each pixel as a list of boxes and marks the pixels of later frames
 * that fit none of them. `Update` is called for each learning frame, `ClearStale` may then prune
 * the lists, and `Diff` compares without changing the model. The lists are indexed by pixel
 * position in row order, so frames have to keep their dimensions. `SegmentForegroundMask` then
 * turns the raw mask into solid figures.
 */
#include "filters/product/pip/CodeBook.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace {

// Computed in int and clamped, because a byte would wrap: 5 less 10 gives 0, not 251.
uint8_t Below(uint8_t value, uint8_t by)
{
    return uint8_t(std::max(int(value) - by, 0));
}

uint8_t Above(uint8_t value, uint8_t by)
{
    return uint8_t(std::min(int(value) + by, 255));
}

/// How much closer to the real outline than this a simplified polygon stays, in pixels.
constexpr double kPolygonTolerance = 2;

} // namespace

// Only the pixel count is compared. For a new shape with the same count, such as 480x640 after
// 640x480, the caller has to start a fresh model.
void CodeBookModel::Resize(int pixels)
{
    if (pixels == m_pixels)
        return;
    m_pixels = pixels;
    m_boxes.assign(size_t(pixels), {});
    m_time = 0;
}

void CodeBookModel::Update(const cv::Mat& image)
{
    CV_Assert(image.depth() == CV_8U && image.channels() >= 3);
    Resize(image.rows * image.cols);
    const int step = image.channels();
    size_t index = 0;
    for (int row = 0; row < image.rows; ++row) {
        const uint8_t* pixel = image.ptr<uint8_t>(row);
        for (int column = 0; column < image.cols; ++column, pixel += step, ++index) {
            std::vector<Box>& boxes = m_boxes[index];
            const auto holds = [&](const Box& box) {
                for (size_t k = 0; k < 3; ++k)
                    if (pixel[k] < box.learnLow[k] || pixel[k] > box.learnHigh[k])
                        return false;
                return true;
            };
            // The first box that takes the pixel is the one that learns. A pixel of 108 in a box
            // begun at 100 with bounds 10 raises `high` to 108 and `learnHigh` from 110 to 111,
            // while `learnLow` stays at 90.
            const auto found = std::ranges::find_if(boxes, holds);
            if (found != boxes.end()) {
                found->lastUpdate = m_time;
                for (size_t k = 0; k < 3; ++k) {
                    found->low[k] = std::min(found->low[k], pixel[k]);
                    found->high[k] = std::max(found->high[k], pixel[k]);
                    // A box grows by one level an update towards the bounds around the pixel.
                    if (found->learnLow[k] > Below(pixel[k], bounds[k]))
                        --found->learnLow[k];
                    if (found->learnHigh[k] < Above(pixel[k], bounds[k]))
                        ++found->learnHigh[k];
                }
            } else {
                Box box;
                for (size_t k = 0; k < 3; ++k) {
                    box.learnLow[k] = Below(pixel[k], bounds[k]);
                    box.learnHigh[k] = Above(pixel[k], bounds[k]);
                    box.low[k] = box.high[k] = pixel[k];
                }
                box.lastUpdate = m_time;
                boxes.insert(boxes.begin(), box);
            }
            // `stale` keeps the longest gap between two hits, so a later hit does not lower it.
            for (Box& box : boxes)
                box.stale = std::max(box.stale, m_time - box.lastUpdate);
        }
    }
    ++m_time;
}

void CodeBookModel::ClearStale(int64_t staleThreshold)
{
    for (std::vector<Box>& boxes : m_boxes) {
        std::erase_if(boxes, [&](const Box& box) { return box.stale > staleThreshold; });
        // The survivors start a new period from the present time; otherwise their old gaps would
        // count again.
        for (Box& box : boxes) {
            box.stale = 0;
            box.lastUpdate = m_time;
        }
    }
}

void CodeBookModel::Diff(const cv::Mat& image, cv::Mat& mask) const
{
    CV_Assert(image.depth() == CV_8U && image.channels() >= 3);
    mask.create(image.size(), CV_8UC1);
    // A model that has learnt nothing, or another number of pixels, calls the whole picture
    // foreground.
    if (image.rows * image.cols != m_pixels) {
        mask.setTo(255);
        return;
    }
    const int step = image.channels();
    size_t index = 0;
    for (int row = 0; row < image.rows; ++row) {
        const uint8_t* pixel = image.ptr<uint8_t>(row);
        uint8_t* out = mask.ptr<uint8_t>(row);
        for (int column = 0; column < image.cols; ++column, pixel += step, ++index) {
            // The sums are ints and cannot wrap. With `low` 100, `high` 108 and the default
            // margins of 3 and 10, values from 97 to 118 pass. A pixel without boxes is
            // foreground.
            const auto holds = [&](const Box& box) {
                for (size_t k = 0; k < 3; ++k)
                    if (pixel[k] + modMin[k] < box.low[k] || pixel[k] > box.high[k] + modMax[k])
                        return false;
                return true;
            };
            out[column] = std::ranges::any_of(m_boxes[index], holds) ? 0 : 255;
        }
    }
}

void SegmentForegroundMask(cv::Mat& mask, double perimeterScale)
{
    // An empty kernel means OpenCV's 3x3 square. Opening comes first, so that specks are gone
    // before the closing could join them to something.
    cv::morphologyEx(mask, mask, cv::MORPH_OPEN, cv::Mat());
    cv::morphologyEx(mask, mask, cv::MORPH_CLOSE, cv::Mat());
    std::vector<std::vector<cv::Point>> outlines;
    // Only outer outlines are taken, so holes inside a figure are filled when it is drawn.
    cv::findContours(mask, outlines, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    // For a 640x480 mask and a scale of 4, outlines shorter than 280 pixels are dropped.
    const double shortest = (mask.rows + mask.cols) / perimeterScale;
    std::vector<std::vector<cv::Point>> kept;
    for (const std::vector<cv::Point>& outline : outlines) {
        if (cv::arcLength(outline, true) < shortest)
            continue;
        std::vector<cv::Point> polygon;
        cv::approxPolyDP(outline, polygon, kPolygonTolerance, true);
        kept.push_back(std::move(polygon));
    }
    mask.setTo(0);
    cv::drawContours(mask, kept, -1, cv::Scalar(255), cv::FILLED);
}
