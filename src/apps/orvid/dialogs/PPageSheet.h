#pragma once

#include "platform/ui/LanguageTexts.h"

#include "platform/ui/UiString.h"

#include <QDialog>

#include <functional>
#include <vector>

class QAbstractButton;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

/// A check box or radio button that shares its row with another control gets room beyond its text, as one alone on its
/// row has; returns it.
QAbstractButton* GiveRoomBeyondText(QAbstractButton* button);

/// What every page of the options sheet shares: it loads its fields from the settings record when it is first shown,
/// marks itself modified when the user changes something, and stores them back on Apply.
class CPPageBase : public QWidget {
    Q_OBJECT

public:
    /// `id` names the page (it is what "LastUsedPage" holds); `caption` is its tree path, "::" between the levels.
    CPPageBase(int id, UiString caption, QWidget* parent = nullptr);

    int Id() const { return m_id; }
    QString Caption() const;
    bool IsModified() const { return m_modified; }
    /// Whether Apply has something to store: a change that does not mark the page modified is stored all the same.
    virtual bool HasChanges() const { return IsModified(); }
    void SetModified(bool modified = true);

    /// Fills the controls from the settings record.
    virtual void OnInitDialog() {}
    /// Stores the controls into the settings record and runs what the change needs; false keeps the sheet open on the
    /// page (a field that cannot be read).
    virtual bool OnApply() { return true; }
    /// Remembers the page as the one last used.
    virtual void OnSetActive();
    virtual void OnKillActive() {}
    /// The sheet closes without storing: a page undoes what it showed live.
    virtual void OnCancel() {}

Q_SIGNALS:
    void Modified();

protected:
    /// Every child that has a text of its own in `tips`, by its object name, gets it as its tooltip.
    void CreateToolTip(const std::vector<std::pair<QWidget*, UiString>>& tips);

    /// The page's own texts, which follow the interface's language while the sheet is open.
    LanguageTexts m_texts{*this};

private:
    int m_id;
    UiString m_caption;
    bool m_modified = false;
};

/// The choice at `index` of `box` says `text` in the interface's language whenever the box holds one there.
void FollowChoice(LanguageTexts& texts, QComboBox& box, int index, const UiString& text);
/// `button`, given room beyond its text as `GiveRoomBeyondText` gives, now and again at each change of the language,
/// after its own text, which `texts` set before, has followed.
QAbstractButton* KeepRoomBeyondText(LanguageTexts& texts, QAbstractButton* button);
/// `button`, its text set through `texts`, with room beyond it in each language.
QAbstractButton* WithRoomBeyondText(LanguageTexts& texts, QAbstractButton* button, const UiString& text);

/// The options: a tree of the pages beside the page shown, above OK, Cancel and Apply. OK and Apply store what the
/// pages changed and write the settings record to its store at once.
class CPPageSheet : public QDialog {
    Q_OBJECT

public:
    using PageFactory = std::function<CPPageBase*()>;

    /// `pageId` is the page to open first; 0 for the one used last.
    CPPageSheet(QWidget* parent, int pageId);

    /// Pages are made when they are first shown, and in the order they are added.
    void AddPage(int id, UiString caption, PageFactory make);
    /// Shows the sheet; to be called once every page is added. With `lockPage` only the first page can be seen.
    int Run(bool lockPage = false);

    /// The page shown, made when it was first shown.
    CPPageBase* ActivePage() const;
    CPPageBase* Page(int id) const;
    /// What Apply does: every page that was made and changed stores itself, then the record is written.
    bool Apply();
    /// Writes the record to its store; by default the whole record is written.
    std::function<void()> saveRecord;

private:
    struct Entry {
        int id;
        UiString caption;
        PageFactory make;
        CPPageBase* page = nullptr;
        QTreeWidgetItem* item = nullptr;
    };

    void Show(int index);
    /// The tree's items and the shown page's caption, in the interface's language.
    void NameEntries();
    static QString CaptionOf(const Entry& entry);
    void UpdateApply();
    void done(int result) override;

    std::vector<Entry> m_entries;
    int m_requested;
    int m_current = -1;
    QTreeWidget* m_tree;
    QLabel* m_caption;
    QStackedWidget* m_stack;
    QPushButton* m_apply = nullptr;
    LanguageTexts m_texts{*this};
};
