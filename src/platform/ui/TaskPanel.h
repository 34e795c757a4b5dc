#pragma once

#include "platform/ui/UiString.h"

#include <QIcon>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QVBoxLayout;
class CTaskPanel;
class CTaskPanelGroup;

/// A link of a task panel group. It may be bound to a window, which its owner shows when it is activated.
class CTaskPanelItem {
public:
    CTaskPanelItem(CTaskPanelGroup& group, int id, QString caption);
    ~CTaskPanelItem();

    int GetID() const { return m_id; }
    const QString& GetCaption() const { return m_caption; }
    /// A caption of its own, which no longer follows the interface's language.
    void SetCaption(const QString& caption);
    /// A caption made of the interface's texts: `caption` gives it now and again at every
    /// `CTaskPanel::FollowLanguage`, until a caption of its own is set.
    void SetLanguageCaption(std::function<QString()> caption);
    void SetLanguageCaption(const UiString& caption)
    {
        SetLanguageCaption([&caption] { return Tr(caption); });
    }
    int GetIconIndex() const { return m_icon; }
    void SetIconIndex(int icon);
    QWidget* GetItemWindow() const { return m_window; }
    void SetItemWindow(QWidget* window) { m_window = window; }
    bool IsSelected() const { return m_selected; }
    void SetSelected(bool selected);
    void SetFocused();
    CTaskPanelGroup& GetParentGroup() const { return m_group; }
    QToolButton* Button() const { return m_button; }

private:
    friend class CTaskPanelGroup;
    friend class CTaskPanel;

    void ShowCaption(const QString& caption);

    CTaskPanelGroup& m_group;
    int m_id;
    QString m_caption;
    std::function<QString()> m_languageCaption;
    int m_icon = -1;
    bool m_selected = false;
    QPointer<QWidget> m_window;
    QPointer<QToolButton> m_button;
};

/// A collapsible group of links under a caption. The panel owns it.
class CTaskPanelGroup {
public:
    CTaskPanelGroup(CTaskPanel& panel, QString caption);
    ~CTaskPanelGroup();

    const QString& GetCaption() const { return m_caption; }
    /// As the item's: a caption made of the interface's texts, given now and at every `CTaskPanel::FollowLanguage`.
    void SetLanguageCaption(std::function<QString()> caption);
    int GetIconIndex() const { return m_icon; }
    void SetIconIndex(int icon) { m_icon = icon; }
    QWidget* GetItemWindow() const { return m_window; }
    void SetItemWindow(QWidget* window) { m_window = window; }

    CTaskPanelItem* AddLinkItem(int id, int icon = -1);
    /// Puts a window into the group, under its links, and makes it the group's window.
    void AddControlItem(QWidget& window);
    void RemoveItem(CTaskPanelItem& item);
    const std::vector<std::unique_ptr<CTaskPanelItem>>& Items() const { return m_items; }
    CTaskPanelItem* GetAt(int index) const;
    int GetItemCount() const { return int(m_items.size()); }

    bool IsExpanded() const { return m_expanded; }
    void SetExpanded(bool expanded);
    /// 0 shows captions; 1 shows icons only and allows no editing of captions.
    int GetItemLayout() const { return m_itemLayout; }
    void SetItemLayout(int layout) { m_itemLayout = layout; }
    CTaskPanel& Panel() const { return m_panel; }

private:
    friend class CTaskPanel;
    friend class CTaskPanelItem;

    QToolButton* MakeButton(CTaskPanelItem& item);

    CTaskPanel& m_panel;
    QString m_caption;
    std::function<QString()> m_languageCaption;
    int m_icon = -1;
    bool m_expanded = false;
    int m_itemLayout = 0;
    QPointer<QWidget> m_window;
    std::vector<std::unique_ptr<CTaskPanelItem>> m_items;
    QPointer<QToolButton> m_header;
    QPointer<QWidget> m_body;
    QVBoxLayout* m_bodyLayout = nullptr;
};

/// Groups of links down a narrow strip, as a task list: a click activates a link, a right click asks for its menu, and
/// a caption can be edited in place.
class CTaskPanel : public QWidget {
    Q_OBJECT

public:
    explicit CTaskPanel(QWidget* parent = nullptr);
    ~CTaskPanel() override;

    /// A new group, last or just before `before`.
    CTaskPanelGroup* AddGroup(int id, const QString& caption, const CTaskPanelGroup* before = nullptr);
    /// A new group whose caption follows the interface's language.
    CTaskPanelGroup* AddGroup(int id, const UiString& caption, const CTaskPanelGroup* before = nullptr);
    const std::vector<std::unique_ptr<CTaskPanelGroup>>& Groups() const { return m_groups; }
    /// The images that items and groups name by index.
    void SetIcon(int index, const QIcon& icon) { m_icons[index] = icon; }
    QIcon Icon(int index) const { return m_icons.value(index); }

    /// Opens an editor over the item's caption; its result comes as `ItemRenamed`.
    void RenameItem(CTaskPanelItem& item);
    /// The item whose caption is being edited, or null.
    CTaskPanelItem* RenamingItem() const { return m_renaming; }
    /// Ends an edit as though the editor lost the focus.
    void FinishRename();
    /// Sets again each caption made of the interface's texts, after a change of its language.
    void FollowLanguage();

Q_SIGNALS:
    void ItemClicked(CTaskPanelItem* item);
    void ItemRightClicked(CTaskPanelItem* item, QPoint globalPosition);
    void ItemRenamed(CTaskPanelItem* item, QString text);
    void GroupExpanded(CTaskPanelGroup* group);

protected:
    /// Escape in the caption editor cancels the edit.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class CTaskPanelGroup;
    friend class CTaskPanelItem;

    QVBoxLayout* m_layout;
    std::vector<std::unique_ptr<CTaskPanelGroup>> m_groups;
    QMap<int, QIcon> m_icons;
    CTaskPanelItem* m_renaming = nullptr;
    QPointer<QLineEdit> m_editor;
};
