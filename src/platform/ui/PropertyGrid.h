#pragma once

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSlider>
#include <QSpinBox>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <memory>
#include <vector>

class QVBoxLayout;
class CPropertyGrid;
class CPropertyGridCategory;

/// One row of a property grid: a caption and a value, with the control that edits it. Items belong to their category,
/// and the grid builds their controls when it lays them out.
class CPropertyGridItem : public QObject {
    Q_OBJECT

public:
    explicit CPropertyGridItem(QString caption, QString value = {});
    ~CPropertyGridItem() override;

    int GetID() const { return m_id; }
    void SetID(int id) { m_id = id; }
    const QString& GetCaption() const { return m_caption; }
    void SetCaption(const QString& caption);
    const QString& GetValue() const { return m_value; }
    /// Shows the value; a change by the user also tells the grid.
    void SetValue(const QString& value);
    /// 0 for the usual height.
    void SetHeight(int height) { m_height = height; }
    int GetHeight() const { return m_height; }
    bool IsVisible() const { return m_visible; }
    void SetVisible(bool visible);
    void SetReadOnly(bool readOnly);
    bool IsReadOnly() const { return m_readOnly; }
    /// An item whose control fills the grid to its bottom, without a caption column.
    virtual bool IsFullHeight() const { return false; }
    /// An item whose caption takes a line of its own, with the control under it over the whole row.
    virtual bool HasCaptionAbove() const { return m_captionAbove; }
    /// Puts the caption above the control, for a control whose text needs the row's width in a narrow pane.
    void SetCaptionAbove(bool above) { m_captionAbove = above; }
    /// An item whose control holds a state of its own (a hosted window, a meter that is fed): the grid moves that
    /// control when it lays its rows out again, rather than make it anew. Such a control is made with the first
    /// layout, also of a collapsed category, and lives as long as the item.
    virtual bool KeepsValueWidget() const { return IsFullHeight(); }
    CPropertyGridCategory* Category() const { return m_category; }
    /// The control that edits the value, once the grid has laid the item out.
    QWidget* ValueWidget() const { return m_widget; }

Q_SIGNALS:
    void CaptionChanged();

protected:
    /// Makes the control of the value.
    virtual QWidget* CreateValueWidget(QWidget* parent);
    /// Shows the value in the control.
    virtual void ShowValue();
    /// For a control that the user changed: stores the value and tells the grid.
    void OnUserValue(const QString& value);

private:
    friend class CPropertyGridCategory;
    friend class CPropertyGrid;

    QString m_caption;
    QString m_value;
    int m_id = 0;
    int m_height = 0;
    bool m_visible = true;
    bool m_readOnly = false;
    bool m_captionAbove = false;
    CPropertyGridCategory* m_category = nullptr;
    QPointer<QWidget> m_widget;
    QPointer<QLabel> m_label;
    QPointer<QLineEdit> m_edit;
};

/// A number with a spin button and, when asked, a slider.
class CPropertyGridItemNumber : public CPropertyGridItem {
    Q_OBJECT

public:
    CPropertyGridItemNumber(QString caption, int value);

    int GetNumber() const { return m_number; }
    void SetNumber(int number);
    void SetRange(int minimum, int maximum);
    int Minimum() const { return m_minimum; }
    int Maximum() const { return m_maximum; }
    void AddSlider() { m_hasSlider = true; }
    QSlider* Slider() const { return m_slider; }
    QSpinBox* SpinButton() const { return m_spin; }

protected:
    QWidget* CreateValueWidget(QWidget* parent) override;
    void ShowValue() override;

private:
    int m_number;
    int m_minimum = 0;
    int m_maximum = 100;
    bool m_hasSlider = false;
    QPointer<QSlider> m_slider;
    QPointer<QSpinBox> m_spin;
};

class CPropertyGridItemBool : public CPropertyGridItem {
    Q_OBJECT

public:
    CPropertyGridItemBool(QString caption, bool value);

    bool GetBool() const { return m_bool; }
    void SetBool(bool value);

protected:
    QWidget* CreateValueWidget(QWidget* parent) override;
    void ShowValue() override;

private:
    bool m_bool;
    QPointer<QCheckBox> m_check;
};

/// One of a list of texts; its number is the index of the choice.
class CPropertyGridItemEnum : public CPropertyGridItem {
    Q_OBJECT

public:
    CPropertyGridItemEnum(QString caption, QStringList choices, int index);

    int GetIndex() const { return m_index; }
    void SetIndex(int index);
    const QStringList& Choices() const { return m_choices; }
    /// Replaces the choices. The value stays when it is one of them still; else it becomes the one at `fallback`.
    void SetChoices(QStringList choices, int fallback);

protected:
    QWidget* CreateValueWidget(QWidget* parent) override;
    void ShowValue() override;

private:
    QStringList m_choices;
    int m_index;
    QPointer<QComboBox> m_combo;
};

/// A file name with a browse button (id 100) that picks a file.
class CCustomItemFileBox : public CPropertyGridItem {
    Q_OBJECT

public:
    explicit CCustomItemFileBox(QString caption, QString value = {}, QString nameFilter = {});

    static constexpr int kBrowseButtonId = 100;
    /// Before the row is laid out.
    void SetBrowseCaption(QString caption) { m_browseCaption = std::move(caption); }
    /// The kinds of file that the browse button's dialog offers.
    void SetNameFilter(QString nameFilter) { m_nameFilter = std::move(nameFilter); }

protected:
    QWidget* CreateValueWidget(QWidget* parent) override;

private:
    QString m_nameFilter;
    QString m_browseCaption = QStringLiteral("...");
    QPointer<QToolButton> m_browse;
};

/// A folder with a browse button (id 100) and a button (id 24532) that shows the folder in the file manager.
class CCustomItemFolderBox : public CPropertyGridItem {
    Q_OBJECT

public:
    explicit CCustomItemFolderBox(QString caption, QString value = {});

    static constexpr int kBrowseButtonId = 100;
    static constexpr int kOpenButtonId = 24532;

    /// Captions of the two buttons instead of "..." and the folder's icon; before the row is laid out.
    void SetButtonTexts(QString browse, QString open);

protected:
    QWidget* CreateValueWidget(QWidget* parent) override;

private:
    QString m_browseText = QStringLiteral("...");
    QString m_openText;
};

/// A colour, chosen in the colour dialog. The value is its COLORREF (red in the low byte) in decimal.
class CCustomItemColor : public CPropertyGridItem {
    Q_OBJECT

public:
    CCustomItemColor(QString caption, uint32_t colorref);

    void SetColor(uint32_t colorref);

protected:
    QWidget* CreateValueWidget(QWidget* parent) override;
    void ShowValue() override;

private:
    uint32_t m_colorref;
    QPointer<QToolButton> m_button;
};

/// A collapsible group of items under a caption.
class CPropertyGridCategory : public QObject {
    Q_OBJECT

public:
    CPropertyGridCategory(CPropertyGrid& grid, QString caption);
    ~CPropertyGridCategory() override;

    const QString& GetCaption() const { return m_caption; }
    void SetCaption(const QString& caption);
    /// Takes the item, as the last of the category.
    template <class Item>
    Item* AddChildItem(std::unique_ptr<Item> item)
    {
        Item* added = item.get();
        Add(std::move(item));
        return added;
    }
    void Expand();
    void Collapse();
    bool IsExpanded() const { return m_expanded; }
    const std::vector<std::unique_ptr<CPropertyGridItem>>& Items() const { return m_items; }
    CPropertyGrid& Grid() const { return m_grid; }

private:
    friend class CPropertyGrid;
    friend class CPropertyGridItem;

    void Add(std::unique_ptr<CPropertyGridItem> item);
    void Build();
    void Relayout();

    CPropertyGrid& m_grid;
    QString m_caption;
    bool m_expanded = true;
    std::vector<std::unique_ptr<CPropertyGridItem>> m_items;
    QPointer<QToolButton> m_header;
    QPointer<QWidget> m_body;
};

/// Rows of captions and values in collapsible categories. An item that fills the grid to its bottom takes the space
/// that the others leave.
class CPropertyGrid : public QWidget {
    Q_OBJECT

public:
    explicit CPropertyGrid(QWidget* parent = nullptr);
    ~CPropertyGrid() override;

    CPropertyGridCategory* AddCategory(const QString& caption);
    const std::vector<std::unique_ptr<CPropertyGridCategory>>& Categories() const { return m_categories; }
    /// The first item with the id, or null.
    CPropertyGridItem* FindItem(int id) const;
    /// Width of the caption column in pixels.
    void SetCaptionWidth(int width);
    int CaptionWidth() const { return m_captionWidth; }

Q_SIGNALS:
    /// The user changed an item's value.
    void ValueChanged(CPropertyGridItem& item);

protected:
    /// At a change of the interface's language the rows are laid out again, so that the controls that they make take
    /// it: the owner of the grid sets the rows' own captions first, as the change reaches it before the grid.
    void changeEvent(QEvent* event) override;

private:
    friend class CPropertyGridCategory;
    friend class CPropertyGridItem;

    void Relayout();

    QVBoxLayout* m_layout;
    int m_captionWidth = 110;
    std::vector<std::unique_ptr<CPropertyGridCategory>> m_categories;
};
