/*
 * Shows `QMessageBox` warnings, either in a nested event loop until answered or from the heap
 * without waiting.
 */
#include "platform/ui/MessageBoxes.h"

#include <QMessageBox>

bool AskYesNo(QWidget* parent, const QString& title, const QString& question)
{
    // Escape or closing the box gives No, hence false.
    return QMessageBox::warning(parent, title, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

void ShowNotice(QWidget& owner, const QString& title, const QString& text, const QString& name)
{
    auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, &owner);
    box->setObjectName(name);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
