/*
 * Puts up a question that answers itself. The constructor builds the box and starts a one-second
 * timer; each tick lowers the count and rewrites the Yes button, and at zero the dialog is
 * accepted as if Yes had been pressed. The caption of Yes is kept without its number, so that it
 * can be put together again at each tick.
 */
#include "apps/orvid/dialogs/AskRunAppNowDlg.h"

#include "platform/ui/UiString.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

constexpr UiString kAskCaptionText{"Ask", "询问", "詢問"};
constexpr UiString kAskQuestionText{
    "Virtual camera device has been opened and was about to be used, whether now open Melodra application?",
    "虚拟摄像头设备已被打开并即将使用，是否现在打开 Melodra 程序？",
    "虛擬攝影機裝置已被開啟並即將使用，是否現在開啟 Melodra 程式？"};
constexpr UiString kAskDoNotAskText{"Use the same operation, Do not ask again.", "以后都这样做，不再询问。",
                                    "以後都這樣做，不再詢問。"};
constexpr UiString kAskYesText{"Yes", "是，打开 Melodra", "是，開啟 Melodra"};
constexpr UiString kAskNoText{"NO", "否", "否"};

} // namespace

AskRunAppNowDlg::AskRunAppNowDlg(QWidget* parent) : QDialog(parent), m_yes(new QPushButton), m_doNotAsk(new QCheckBox)
{
    // Yes counts down, and its caption is written with the count.
    m_texts.Set([this] {
        m_yesCaption = Tr(kAskYesText);
        ShowCountdown();
    });
    m_texts.Set(*m_doNotAsk, &QAbstractButton::setText, kAskDoNotAskText);
    m_texts.Set(*this, &QWidget::setWindowTitle, kAskCaptionText);
    auto* question = m_texts.With(new QLabel, &QLabel::setText, kAskQuestionText);
    question->setWordWrap(true);
    auto* icon = new QLabel;
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    auto* text = new QVBoxLayout;
    text->addWidget(question);
    text->addWidget(m_doNotAsk);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(text, 1);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(m_yes, QDialogButtonBox::AcceptRole);
    m_texts.Set(*buttons->addButton(QString(), QDialogButtonBox::RejectRole), &QAbstractButton::setText, kAskNoText);
    m_yes->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    // The height comes from the filled layout, so this has to stay after the widgets are added.
    resize(380, sizeHint().height());

    // The count starts with the construction of the dialog, not when it is shown.
    connect(&m_timer, &QTimer::timeout, this, &AskRunAppNowDlg::OnTick);
    m_timer.start(1000);
}

bool AskRunAppNowDlg::DoNotAskAgain() const
{
    return m_doNotAsk->isChecked();
}

void AskRunAppNowDlg::OnTick()
{
    // The count goes from 10 to 9 on the first tick and reaches 0 on the tenth, about ten seconds
    // after the start.
    if (--m_remaining <= 0) {
        m_timer.stop();
        // The result is the same as for a click on Yes, so the caller cannot tell the two apart.
        accept();
        return;
    }
    ShowCountdown();
}

// At the full count of 10 the caption stands alone; the first tick makes it "Yes(9)" and the last
// one shown is "Yes(1)".
void AskRunAppNowDlg::ShowCountdown()
{
    m_yes->setText(m_remaining < kCountdownSeconds ? QStringLiteral("%1(%2)").arg(m_yesCaption).arg(m_remaining)
                                                   : m_yesCaption);
}
