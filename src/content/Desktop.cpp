#include "content/Desktop.h"

#include "content/ContentTexts.h"

#include <QFileDialog>
#include <QGuiApplication>

QFont GetDefaultLogFont()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::font() : QFont(QString());
}

void ApplyDefaultFont(QWidget& window)
{
    window.setFont(GetDefaultLogFont());
}

void CreateDefaultPointFont(QWidget& window)
{
    constexpr int kPoints = 12 * 72 / 96;
    QFont font = GetDefaultLogFont();
    font.setPointSize(kPoints);
    window.setFont(font);
}

QString BrowseForFolder(QWidget* owner)
{
    return QFileDialog::getExistingDirectory(owner, Tr(kBrowseDirectoryText), QDir::homePath());
}

HRESULT DeleteFileToRecycleBin(const QString& path)
{
    if (!QFileInfo::exists(path))
        return STG_E_FILENOTFOUND;
    return QFile::moveToTrash(path) ? S_OK : E_FAIL;
}
