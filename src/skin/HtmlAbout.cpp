/*
 * Builds the About dialog in the colours of the skin in use. The constructor stacks a logo when
 * the skin has one, a page of text and a button that accepts the dialog, and `PageHtml` makes the
 * page's markup. Colours are read during construction, so an open dialog does not follow a later
 * `SetSkin`.
 */
#include "skin/HtmlAbout.h"

#include "skin/Skin.h"
#include "skin/SkinFile.h"
#include "skin/SkinTexts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

QString ProductName()
{
    const QString name = QApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral("Melodra") : name;
}

} // namespace

QString HtmlAbout::PageHtml()
{
    const QString accent = Skin().AccentColour().name();
    QString version = QApplication::applicationVersion();
    if (version.isEmpty())
        version = QStringLiteral("0.918");
    // All five values go in through one call of `arg`, so a "%1" inside a name or a translated
    // text is not taken for a place marker. Every text is escaped first, so that a "<" shows as a
    // character and cannot start a tag.
    return QStringLiteral("<div style='text-align:center'>"
                          "<p style='font-size:22px; font-weight:600; color:%1; margin:6px'>%2</p>"
                          "<p style='color:#9ea3b5; margin:0'>%3</p>"
                          "<p style='margin:14px 10px'>%4</p>"
                          "<p style='color:#9ea3b5; font-size:11px'>%5</p></div>")
        .arg(accent, ProductName().toHtmlEscaped(), QStringLiteral("v") + version.toHtmlEscaped(),
             Tr(kAboutBodyText).toHtmlEscaped(), Tr(kAboutBuiltWithText).arg(qVersion()).toHtmlEscaped());
}

HtmlAbout::HtmlAbout(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(Tr(kAboutTitleText).arg(ProductName()));
    const CSkin& skin = Skin();
    // The button's plate is the accent darkened so that its white caption reads (4.5:1), a little less when hovered.
    setStyleSheet(QStringLiteral("HtmlAbout { background: %1; } QTextBrowser { background: %1; color: %2; }"
                                 "QPushButton { background: %3; color: white; border: none; border-radius: 2px;"
                                 " padding: 5px 18px; } QPushButton:hover { background: %4; }")
                      .arg(skin.BackgroundColour().name(), skin.TextColour().name(),
                           skin.AccentColour().darker(130).name(), skin.AccentColour().darker(115).name()));
    auto* layout = new QVBoxLayout(this);
    const QImage logo = LoadSkinBitmap(Skin().SkinPath(), "Globals", "AppIcon");
    if (!logo.isNull()) {
        auto* picture = new QLabel(this);
        // The picture keeps its proportions within 64 by 64: one of 128 by 64 is shown as 64 by
        // 32.
        picture->setPixmap(QPixmap::fromImage(logo.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        picture->setAlignment(Qt::AlignCenter);
        layout->addWidget(picture);
    }
    auto* page = new QTextBrowser(this);
    page->setHtml(PageHtml());
    page->setOpenLinks(false);
    page->setFrameShape(QFrame::NoFrame);
    page->setMinimumSize(380, 170);
    layout->addWidget(page);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(Tr(kAboutOkText), QDialogButtonBox::AcceptRole);
    // Without this connection the button would leave the dialog open, as the box only emits a
    // signal.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}
