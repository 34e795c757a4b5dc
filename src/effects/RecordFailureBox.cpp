#include "effects/RecordFailureBox.h"

#include "capture/RecordTexts.h"
#include "content/ProductContext.h"
#include "effects/RecordTexts.h"
#include "platform/ui/MessageBoxes.h"

#include <QMessageBox>

#include <cstdio>

namespace {

const QString kBoxName = QStringLiteral("recordFailure");

} // namespace

QString FailureLines(const QString& shown, const QString& text, bool stopped)
{
    QStringList lines = shown.split('\n');
    if (!lines.contains(text))
        lines.append(text);
    // A recording that has stopped does not go on with the microphone alone.
    if (stopped)
        for (const UiString* goesOn : {&kSystemMixLostText, &kSystemMixMissingText})
            lines.removeAll(Tr(*goesOn));
    return lines.join('\n');
}

void ShowRecordFailureBox(QWidget& owner, const QString& text)
{
    std::fprintf(stderr, "Melodra: %s\n", qUtf8Printable(text));
    // One failure often brings another (a sound server that goes takes the system mix and the microphone): they share
    // the box that is still open rather than stack up behind it.
    for (auto* open : owner.findChildren<QMessageBox*>(kBoxName, Qt::FindDirectChildrenOnly)) {
        if (open->isVisible()) {
            const bool stopped = Product().Recording.preview.state.IsIdle();
            open->setText(FailureLines(open->text(), text, stopped));
            return;
        }
    }
    ShowNotice(owner, Tr(kRecordFailedText), text, kBoxName);
}
