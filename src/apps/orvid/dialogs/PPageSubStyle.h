#pragma once

#include "apps/orvid/dialogs/PPageSheet.h"
#include "util/SubtitleStyle.h"

#include <array>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QPushButton;
class QSlider;
class QSpinBox;

/// A swatch that shows one colour of a style, or the button face while it shows none.
class CColorStatic : public QWidget {
    Q_OBJECT

public:
    explicit CColorStatic(QWidget* parent = nullptr);
    void Attach(COLORREF* color);

Q_SIGNALS:
    void Clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    COLORREF* m_color = nullptr;
};

/// One subtitle style: font, spacing, angle, scale, border, alignment, margins, colours and transparency. As a page of
/// the options it edits the default style; after `InitStyle` it edits the style handed to it.
class CPPageSubStyle : public CPPageBase {
    Q_OBJECT

public:
    CPPageSubStyle();
    /// Before the page is shown: it edits `style` under `title`, and leaves the default style alone.
    void InitStyle(const QString& title, const STSStyle& style);
    void OnInitDialog() override;
    bool OnApply() override;

    const STSStyle& Style() const { return m_style; }
    /// Re-applies the current subtitle with the default style, once that changed.
    std::function<void()> reapply;

    /// The font button's text: names longer than 16 characters show their first 14 and "...".
    static QString FontCaption(const QString& name);

private:
    void ChooseFont();
    void ChooseColor(size_t index);
    void LinkAlphas(bool linked, int moved);

    STSStyle m_style;
    bool m_defaultStyle = true;
    QString m_title;
    QPushButton* m_font;
    QComboBox* m_charSet;
    QSpinBox *m_spacing, *m_angle, *m_scaleX, *m_scaleY, *m_borderWidth, *m_shadowDepth;
    std::array<QSpinBox*, 4> m_margins{};
    QButtonGroup *m_border, *m_alignment;
    QCheckBox *m_relative, *m_link;
    std::array<CColorStatic*, STSStyle::kColorCount> m_swatches{};
    std::array<QSlider*, STSStyle::kColorCount> m_alphas{};
};
