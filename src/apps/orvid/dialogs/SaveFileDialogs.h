#pragma once

#include "platform/ui/UiString.h"

#include <QFileDialog>

class QComboBox;
class QSpinBox;

inline constexpr UiString kEncodingLabelText{"Encoding:", "编码:", "編碼:"};
inline constexpr UiString kThumbnailsLabelText{"Thumbnails:", "缩略图:", "縮圖:"};
inline constexpr UiString kRowsText{"rows", "行", "列"};
inline constexpr UiString kColumnsText{"columns", "列", "欄"};
inline constexpr UiString kImageWidthText{"Image width:", "图像宽度:", "影像寬度:"};
inline constexpr UiString kPixelsText{"pixels", "像素", "像素"};

/// A save dialog of the program's own look, with room below the file name for further choices. It asks before
/// replacing a file, and takes only names in folders that exist.
class CSaveFileDialogBase : public QFileDialog {
    Q_OBJECT

public:
    /// `filters` are Qt name filters such as "Png (*.png)"; `filterIndex` counts from 0.
    CSaveFileDialogBase(const QString& defaultExtension, const QString& fileName, const QStringList& filters,
                        QWidget* parent);

    /// The name is taken with the extension of the filter chosen last, added when the name has none.
    void accept() override;

protected:
    /// Adds a row of the given widgets under the dialog's own.
    void AddRow(const QString& label, std::initializer_list<QWidget*> widgets);

private:
    void FollowFilter(const QString& filter);
};

/// Saves text (subtitles, playlists) with a choice of encoding: 0 ANSI, 1 UTF-8, 2 UTF-16 little-endian, 3 UTF-16
/// big-endian.
class CSaveTextFileDialog final : public CSaveFileDialogBase {
    Q_OBJECT

public:
    CSaveTextFileDialog(int encoding, const QString& defaultExtension, const QString& fileName,
                        const QStringList& filters, QWidget* parent);

    /// The choice, once the dialog has been accepted; before that the one given.
    int Encoding() const { return m_encoding; }
    QComboBox& EncodingBox() const { return *m_encodings; }

    void accept() override;

private:
    QComboBox* m_encodings;
    int m_encoding;
};

/// Saves a thumbnail sheet, with its rows (1 to 8), columns (1 to 8) and width (256 to 2048 pixels).
class CSaveThumbnailsDialog final : public CSaveFileDialogBase {
    Q_OBJECT

public:
    CSaveThumbnailsDialog(int rows, int columns, int width, const QString& defaultExtension, const QString& fileName,
                          const QStringList& filters, QWidget* parent);

    int Rows() const { return m_rows; }
    int Columns() const { return m_columns; }
    int ImageWidth() const { return m_width; }

    QSpinBox& RowsBox() const { return *m_rowsBox; }
    QSpinBox& ColumnsBox() const { return *m_columnsBox; }
    QSpinBox& WidthBox() const { return *m_widthBox; }

    void accept() override;

private:
    QSpinBox* m_rowsBox;
    QSpinBox* m_columnsBox;
    QSpinBox* m_widthBox;
    int m_rows;
    int m_columns;
    int m_width;
};
