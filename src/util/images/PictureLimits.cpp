#include "util/images/PictureLimits.h"

#include <QImageReader>

#include <cstdint>

namespace {

constexpr int64_t kPictureBytesPerPixel = 4;

} // namespace

void LimitPictureMemory()
{
    QImageReader::setAllocationLimit(kLargestPictureMegabytes);
}

bool IsWithinPictureLimit(QSize size)
{
    return !size.isValid() ||
           int64_t(size.width()) * size.height() * kPictureBytesPerPixel <= int64_t(kLargestPictureMegabytes) << 20;
}
