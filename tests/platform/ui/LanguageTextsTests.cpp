#include "platform/ui/LanguageTexts.h"
#include "support/LanguageSwitch.h"
#include "support/OffscreenApplication.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr UiString kTitleText{"Options", "选项", "選項"};
constexpr UiString kCaptionText{"Audio", "音频", "音訊"};

/// A child that notes what its parent's title said when the change reached it.
class Child : public QLabel {
public:
    using QLabel::QLabel;
    QString parentTitle;

protected:
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::LanguageChange)
            parentTitle = parentWidget()->windowTitle();
    }
};

/// A widget that states its texts once, as every pane and dialog does, and notes what its own `changeEvent` and its
/// child saw of them when the change reached each.
class Follower : public QWidget {
public:
    Follower()
    {
        m_texts.Set(*this, &QWidget::setWindowTitle, kTitleText);
        m_texts.Set(*m_label, &QLabel::setText, kCaptionText);
        m_texts.Set([this] { ++applied; });
    }

    Child* Label() const { return m_label; }
    int applied = 0;
    QString titleInChangeEvent;

protected:
    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::LanguageChange)
            titleInChangeEvent = windowTitle();
    }

private:
    Child* m_label = new Child(this);
    LanguageTexts m_texts{*this};
};

} // namespace

TEST(LanguageTexts, AWidgetFollowsByItselfBeforeItsOwnRefreshAndItsChildren)
{
    EnsureOffscreenApplication<QApplication>();
    Follower widget;
    EXPECT_EQ(widget.windowTitle(), "Options");
    EXPECT_EQ(widget.applied, 1);

    SwitchLanguage(widget, UiLanguage::TraditionalChinese);
    EXPECT_EQ(widget.windowTitle(), "選項");
    EXPECT_EQ(widget.Label()->text(), "音訊");
    EXPECT_EQ(widget.titleInChangeEvent, "選項");
    EXPECT_EQ(widget.Label()->parentTitle, "選項");
    EXPECT_EQ(widget.applied, 2);

    // Other changes set nothing again.
    QEvent other(QEvent::FontChange);
    QCoreApplication::sendEvent(&widget, &other);
    EXPECT_EQ(widget.applied, 2);

    // A control deleted before a change is passed over.
    delete widget.Label();
    SwitchLanguage(widget, UiLanguage::SimplifiedChinese);
    EXPECT_EQ(widget.windowTitle(), "选项");
    EXPECT_EQ(widget.applied, 3);
    SwitchLanguage(widget, UiLanguage::English);
}

TEST(LanguageTexts, AChangeSentToTheApplicationReachesAWidgetInsideAWindow)
{
    EnsureOffscreenApplication<QApplication>();
    QWidget window;
    auto* inner = new Follower;
    inner->setParent(&window);
    window.show();
    SetUiLanguage(UiLanguage::SimplifiedChinese);
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(qApp, &change);
    QCoreApplication::processEvents();
    EXPECT_EQ(inner->Label()->text(), "音频");
    SwitchLanguage(window, UiLanguage::English);
    EXPECT_EQ(inner->Label()->text(), "Audio");
}
