#pragma once

// Saving pictures of the video: single frames as BMP, JPEG or PNG, and thumbnail sheets of a whole file. Plain
// functions and a sheet that the frame fills; nothing here touches a graph or a window.

#include "content/frames/Frame.h"
#include "platform/base/Bytes.h"
#include "platform/base/Time.h"
#include "platform/ui/UiString.h"

#include <QDateTime>
#include <QRect>
#include <QString>

#include <optional>

inline constexpr UiString kCannotCreateFileText{"Cannot create file", "无法创建文件", "無法建立檔案"};
inline constexpr UiString kNoDurationText{"Cannot create thumbnails for files with no duration",
                                          "无法为没有时长的文件创建缩略图", "無法為沒有時長的檔案建立縮圖"};
inline constexpr UiString kNoFrameSizeText{"Failed to get video frame size", "无法取得视频画面大小",
                                           "無法取得視訊畫面大小"};
inline constexpr UiString kNoMemoryText{"Out of memory, go buy some more!", "内存不足！", "記憶體不足！"};
inline constexpr UiString kBadFrameFormatText{"Invalid image format, cannot create thumbnails out of %1 bpp dibs.",
                                              "图像格式无效，无法用 %1 位的图像创建缩略图。",
                                              "影像格式無效，無法用 %1 位元的影像建立縮圖。"};
inline constexpr UiString kCannotStepText{"Cannot frame step, try a different video renderer.",
                                          "无法逐帧播放，请换一个视频渲染器。", "無法逐格播放，請換一個視訊轉譯器。"};
inline constexpr UiString kBadLayoutText{"The thumbnails do not fit into a sheet of this size.",
                                         "缩略图无法放入这个大小的图像。", "縮圖無法放入這個大小的影像。"};
inline constexpr UiString kSavedStatusText{"Saved %1", "已保存 %1", "已儲存 %1"};

/// prefix + local time as yyyyMMddHHmmss + extension, such as snapshot20240131235959.png.
QString MakeSnapshotFileName(const QString& prefix, const QString& extension,
                             const QDateTime& now = QDateTime::currentDateTime());

/// Writes a packed bitmap by the path's extension (.bmp, .jpg, .png, in any case). Empty on success, else what to
/// tell the user. A file already there is replaced only by a complete one.
QString WriteImageFile(const QString& path, ByteSpan dib);

/// The grid of a thumbnail sheet, from the settings as they are stored.
struct ThumbnailLayout {
    int rows = 0;
    int columns = 0;
    int width = 0;
    int height = 0;

    int Count() const { return rows * columns; }
    /// Thumbnail k, from 1, framed by 5 pixels inside its cell.
    QRect Cell(int k) const;
    /// Where thumbnail k is taken: k / (count + 1) of the duration.
    REFERENCE_TIME TimeOf(int k, REFERENCE_TIME duration) const;
};

/// Rows and columns are held to 1..8, the width to 256..2048. Empty when the display size is not positive or the
/// cells would have no room.
std::optional<ThumbnailLayout> MakeThumbnailLayout(int rows, int columns, int width, QSize displaySize);

/// "File Size: ..." for the sheet's header; empty when the size is unknown.
QString FileSizeLine(std::optional<int64_t> bytes);

/// A thumbnail sheet being drawn: white, with a grey gradient, thumbnails with their times, and a header.
class ThumbnailSheet {
public:
    explicit ThumbnailSheet(const ThumbnailLayout& layout);

    /// Draws a 32-bit frame (a packed bitmap) into cell k, with its time. False for other depths.
    bool DrawThumbnail(int k, ByteSpan frame, REFERENCE_TIME time);
    void DrawHeader(const QString& fileName, std::optional<int64_t> fileSize, QSize videoSize, QSize aspectRatio,
                    REFERENCE_TIME duration);

    /// The sheet as a 32-bit bottom-up packed bitmap.
    Bytes Dib() const;

private:
    /// Draws styled text over the whole sheet.
    void DrawText(const QString& text, QMargins margins);

    ThumbnailLayout m_layout;
    std::vector<uint32_t> m_pixels; ///< Top row first; bytes blue, green, red, 0.
};

/// The rows of a packed 32-bit bitmap, as a renderer gives its current picture, bottom row first; empty unless the
/// bytes hold the whole bitmap. It borrows from the bytes.
std::optional<ConstFrame> DibFrame(ByteSpan dib);

/// Saves a frame of the camera's preview (32 bits, bottom row first) as a JPEG photo in the folder of recordings,
/// named by the local time and a count of this run's photos. The photo's path, for the recorder; empty on failure.
QString SavePhotoFrame(ConstFrame frame);
/// Saves a small picture of the frame beside the media file that the title names, as its name + ".jpg", when that
/// file exists and is not empty. False otherwise.
bool SaveThumbnailFrame(ConstFrame frame, const QString& title);

/// The size of a thumbnail in the product's lists.
inline constexpr QSize kListThumbnailSize{72, 59};
/// The JPEG quality of the thumbnail cache.
inline constexpr int kListThumbnailQuality = 95;

/// Where the product's lists keep a thumbnail of a media file: a folder by the first byte of the hash of the
/// file's name and size, below the user's data folder, which is made. `size` 0 asks the file for its size.
QString GetThumbnailCachePath(const QString& path, int64_t size = 0);
/// The same place, without making its folder; empty for a name that is no file of some length.
QString FindThumbnailCachePath(const QString& path);
/// Writes the small picture of a media file that the lists show. False when the file is none of some length here, or
/// the write failed.
bool SaveThumbnailToCache(ConstFrame frame, const QString& path);
