#pragma once

// The strip under the screen-capture pane's grid: the newest grabbed frame, how to pick a window, and the finder
// tool to drag onto one. Clicks pass through to the pane, which does the picking.

#include <QImage>
#include <QWidget>

class myToolRightClientScreenCaptureSelectPreview : public QWidget {
    Q_OBJECT

public:
    explicit myToolRightClientScreenCaptureSelectPreview(QWidget* parent);

    /// Keeps and shows the frame; a null one is ignored. Gives back the frame shown before.
    QImage SetBitmap(QImage frame);
    const QImage& Bitmap() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_frame;
};

class myToolRightClientScreenCaptureSelect : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMargin = 8;
    static constexpr int kPreviewRight = 72;
    static constexpr int kIconSide = 32;
    /// Without its border.
    static constexpr int kHeight = 52;

    explicit myToolRightClientScreenCaptureSelect(QWidget* parent);

    myToolRightClientScreenCaptureSelectPreview& Preview() const { return *m_preview; }
    /// Shows `text` in place of how to pick a window, such as why no window can be picked.
    void SetText(const QString& text);
    /// Where the finder tool is drawn, in the strip's pixels.
    QRect FinderRect() const;
    /// The preview and the finder tool side by side, and the text under them when it cannot go between.
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    /// Where the text goes in a strip this wide.
    QRect TextRect(int width) const;
    QFont TextFont() const;

    myToolRightClientScreenCaptureSelectPreview* m_preview;
    QString m_text;
};

/// The finder tool's picture: a cross-hair in a circle.
QPixmap FinderIcon(const QColor& line);
