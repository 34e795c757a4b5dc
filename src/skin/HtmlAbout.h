#pragma once

#include <QDialog>

/// The About page: the program's name, version and what it is, as a small page of text. Shown modally, without a
/// parent.
class HtmlAbout : public QDialog {
    Q_OBJECT

public:
    explicit HtmlAbout(QWidget* parent = nullptr);

    /// The page's text, as HTML.
    static QString PageHtml();
};
