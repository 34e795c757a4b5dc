#pragma once

#include <QAbstractButton>
#include <QImage>

/// A button drawn from pictures with their own transparency: one for each of the normal, hover, pressed and disabled
/// looks. Without pictures it draws a plain rounded button with its text, so that a skin without them stays usable.
class AlphaButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit AlphaButton(QWidget* parent = nullptr);

    /// A strip of four pictures of one width side by side: normal, hover, pressed, disabled.
    void LoadImages(const QImage& strip);
    /// A null `hover`, `down` or `disabled` picture falls back on the one before it.
    void SetImages(const QImage& normal, const QImage& hover, const QImage& down, const QImage& disabled);
    void SetTooltipText(const QString& text) { setToolTip(text); }

    const QImage& NormalImage() const { return m_normal; }
    bool HasImages() const { return !m_normal.isNull(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    const QImage& ImageOfState() const;

    QImage m_normal;
    QImage m_hover;
    QImage m_down;
    QImage m_disabled;
    bool m_hovered = false;
};

/// A button of a skin section, with where the section places it.
struct SkinButton {
    AlphaButton* button = nullptr;
    /// "ImagePos" centred on the size of the normal picture, in the coordinates of the picture the owner paints.
    QRect imagePos;
    /// "TextPos", where the owner writes a text that belongs to the button.
    QRect textPos;
};

/// Makes a child button of `parent` from the pictures "ImageNormal", "ImageActive" (hover), "ImageDown" and "ImageGray"
/// (disabled) of `section` in the skin file `skinFile`. `text` is its caption when `textIsCaption`, else its tip.
SkinButton LoadSkinButton(QWidget& parent, const QString& text, bool textIsCaption, const QString& skinFile,
                          const QString& section, bool visible = true, bool enabled = true);
