#pragma once

#include "platform/ui/LanguageTexts.h"

// "Styles...": the styles of a subtitle, a page each, edited together.

#include "util/SubtitleStyle.h"

#include <QDialog>

#include <map>
#include <vector>

class CPPageSubStyle;
class QTabWidget;

class CSubtitleStylesDlg : public QDialog {
    Q_OBJECT

public:
    /// A style page for each of `styles`, by name; it opens on the page of `current`.
    CSubtitleStylesDlg(const std::map<QString, STSStyle>& styles, const QString& current, QWidget* parent = nullptr);

    CPPageSubStyle* Page(const QString& name) const;
    QString CurrentName() const;
    /// The styles as their pages hold them: after OK, what the user chose.
    std::map<QString, STSStyle> Styles() const;

    /// Takes what every page holds; a page that refuses its fields keeps the dialog open on it.
    void accept() override;

private:
    QTabWidget* m_tabs;
    std::vector<std::pair<QString, CPPageSubStyle*>> m_pages;
    LanguageTexts m_texts{*this};
};
