#pragma once

// The music box part of the top bar: a search field whose text becomes a search list of the category tree.

#include "platform/ui/LanguageTexts.h"

#include <QWidget>

class CChildViewMusicBoxViewLeft;
class QLineEdit;
class QToolButton;

class mdrToolTopbarMenuMusicBox : public QWidget {
    Q_OBJECT

public:
    explicit mdrToolTopbarMenuMusicBox(QWidget* parent);

    void SetTree(CChildViewMusicBoxViewLeft* tree) { m_tree = tree; }
    /// Searches the favourites and categories for the text, upper-cased, in a list of its own.
    void StartSearch(const QString& text);
    QLineEdit& Field() { return *m_field; }
    /// The height the music box gives the part.
    static int Height();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CChildViewMusicBoxViewLeft* m_tree = nullptr;
    QLineEdit* m_field;
    QToolButton* m_button;
    LanguageTexts m_texts{*this};
};
