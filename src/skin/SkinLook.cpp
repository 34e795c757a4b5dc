#include "skin/SkinLook.h"

#include "platform/ui/StockTexts.h"
#include "skin/CheckBoxLook.h"
#include "skin/Skin.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QListView>
#include <QProxyStyle>
#include <QScrollBar>
#include <QSplitter>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QToolTip>
#include <QTreeView>

namespace {

/// Wide enough for a size such as "1023.9 KiB" and for a date with its time in any of the three languages.
constexpr int kSizeColumnChars = 11;
constexpr int kDateColumnChars = 20;

/// The rules that a palette alone cannot give: the menus' flat rows, whose unchecked check boxes draw nothing, the
/// menu bar's items, and the flat buttons of the command bars, where a checked one is marked by the selection's colour
/// rather than by a raised box. A chosen menu item, and the item whose submenu is open, stand on the selection's
/// colour, on which white text reads; on the lighter accent it did not.
QString SkinStyleSheet(const CSkin& skin)
{
    const QString text = skin.TextColour().name();
    const QString ground = skin.BackgroundColour().name();
    const QString edge = skin.BackgroundColour().lighter(190).name();
    const QString dim = skin.TextColour().darker(130).name();
    return QStringLiteral("QMenuBar { background: transparent; color: %1; padding: 2px 4px; }"
                          "QMenuBar::item { background: transparent; padding: 4px 10px; border-radius: 4px; }"
                          "QMenuBar::item:selected, QMenuBar::item:pressed { background: %5; color: white; }"
                          "QMenu { background: %2; color: %1; border: 1px solid %3; padding: 4px; }"
                          "QMenu::item { padding: 5px 24px 5px 22px; border-radius: 3px; }"
                          "QMenu::item:selected { background: %5; color: white; }"
                          "QMenu::item:disabled { color: %4; }"
                          "QMenu::separator { height: 1px; background: %3; margin: 4px 6px; }"
                          "CommandFlowBar QToolButton { border: none; border-radius: 3px; padding: 3px 5px;"
                          " background: transparent; color: %1; }"
                          "CommandFlowBar QToolButton:hover { background: %3; }"
                          "CommandFlowBar QToolButton:checked { background: %5; color: white; }"
                          "CommandFlowBar QToolButton:disabled { color: %4; }"
                          "CommandFlowBar QToolButton::menu-indicator { image: none; width: 0px; }")
        .arg(text, ground, edge, dim, skin.Palette().color(QPalette::Highlight).name());
}

/// The skin's style: the plain one of the toolkit, but a drop-down that cannot hold its choice shortens it with an
/// ellipsis rather than cutting it off, check boxes, in list rows and beside their captions, and radio buttons stand
/// out from the dark ground, where the plain style draws them as dark shapes edged darker still, and a dialog's OK and
/// Cancel carry their captions alone, as every other button does, without the desktop's light stock pictures.
class SkinStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override
    {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if ((element == PE_IndicatorItemViewItemCheck || element == PE_IndicatorCheckBox) && option && painter) {
            DrawCheckBox(*option, *painter);
            return;
        }
        if (element == PE_IndicatorRadioButton && option && painter) {
            DrawRadioButton(*option, *painter);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (element != CE_ComboBoxLabel || !combo || combo->editable) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        QStyleOptionComboBox shortened = *combo;
        QRect field = subControlRect(CC_ComboBox, combo, SC_ComboBoxEditField, widget);
        if (!combo->currentIcon.isNull())
            field.setLeft(field.left() + combo->iconSize.width() + 4);
        // A choice that its box has broken onto lines of its own is shortened line by line.
        QStringList lines = combo->currentText.split(QLatin1Char('\n'));
        for (QString& line : lines)
            line = combo->fontMetrics.elidedText(line, Qt::ElideRight, field.width());
        shortened.currentText = lines.join(QLatin1Char('\n'));
        QProxyStyle::drawControl(element, &shortened, painter, widget);
    }
};

/// The file list with its dates in the interface language.
class FileDatesInUiLanguage final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (QString date = FileListDateText(*this, index, role); !date.isEmpty())
            return date;
        return QIdentityProxyModel::data(index, role);
    }
};

/// Gives each file dialog, however it is made, columns that show the whole of a size and of a date with its time.
class FileDialogColumns : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* dialog = qobject_cast<QFileDialog*>(watched)) {
                // A dialog with a list of its own dates it itself.
                if (!dialog->proxyModel())
                    dialog->setProxyModel(new FileDatesInUiLanguage(dialog));
                WidenColumns(*dialog);
                FitFileTypes(*dialog);
            }
        return false;
    }

private:
    static QFileSystemModel* FilesOf(QAbstractItemModel* model)
    {
        if (auto* proxy = qobject_cast<QAbstractProxyModel*>(model))
            model = proxy->sourceModel();
        return qobject_cast<QFileSystemModel*>(model);
    }

    /// A kind of file whose patterns do not fit the box shows its name alone, such as "Songs" for sixteen patterns.
    static void FitFileTypes(QFileDialog& dialog)
    {
        const auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        if (!types || dialog.testOption(QFileDialog::HideNameFilterDetails))
            return;
        QStyleOptionComboBox box;
        box.initFrom(types);
        const int room =
            types->style()->subControlRect(QStyle::CC_ComboBox, &box, QStyle::SC_ComboBoxEditField, types).width();
        for (int i = 0; i < types->count(); ++i) {
            if (types->fontMetrics().horizontalAdvance(types->itemText(i)) > room) {
                const QString chosen = dialog.selectedNameFilter();
                dialog.setOption(QFileDialog::HideNameFilterDetails);
                dialog.selectNameFilter(chosen);
                return;
            }
        }
    }

    static void WidenColumns(QFileDialog& dialog)
    {
        auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        if (!view || dialog.property("columnsWidened").toBool())
            return;
        dialog.setProperty("columnsWidened", true);
        QHeaderView* header = view->header();
        const int digit = view->fontMetrics().horizontalAdvance(QLatin1Char('0'));
        const int padding = 2 * view->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + digit;
        // Name, size, kind, date modified.
        if (header->count() >= 4) {
            header->resizeSection(1, kSizeColumnChars * digit + padding);
            header->resizeSection(3, std::max(header->sectionSize(3), kDateColumnChars * digit + padding));
            // What the window can spare goes to the names.
            const int rest =
                view->viewport()->width() - header->sectionSize(1) - header->sectionSize(2) - header->sectionSize(3);
            header->resizeSection(0, std::max(header->sectionSize(0), rest));
            // The kinds are known once the folder is read, such as "application log", longer than the column.
            if (auto* files = FilesOf(view->model())) {
                QObject::connect(files, &QFileSystemModel::directoryLoaded, view, [view, padding] {
                    const int before = view->header()->sectionSize(2);
                    view->resizeColumnToContents(2);
                    view->header()->resizeSection(2, std::max(before, view->header()->sectionSize(2) + padding));
                });
            }
        }
        // The places beside the files show their whole names.
        auto* places = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
        auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"));
        if (places && splitter && splitter->count() == 2) {
            const int needed = places->sizeHintForColumn(0) + 2 * places->frameWidth() + 2 * padding;
            const QList<int> sizes = splitter->sizes();
            if (sizes.size() == 2 && sizes[0] < needed)
                splitter->setSizes({needed, std::max(0, sizes[0] + sizes[1] - needed)});
        }
        const int wanted = header->length() + view->verticalScrollBar()->sizeHint().width() + 4;
        if (view->width() < wanted)
            dialog.resize(dialog.width() + wanted - view->width(), dialog.height());
    }
};

} // namespace

QStyle* NewSkinStyle()
{
    QStyle* plain = QStyleFactory::create(QStringLiteral("Fusion"));
    return plain ? new SkinStyle(plain) : nullptr;
}

void ApplySkinLook(const CSkin& skin)
{
    // The desktop's file dialogs would stand light among the skin's windows and cannot take its palette.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    if (QStyle* style = NewSkinStyle())
        QApplication::setStyle(style);
    const QPalette palette = skin.Palette();
    QApplication::setPalette(palette);
    QToolTip::setPalette(palette);
    qApp->setStyleSheet(SkinStyleSheet(skin));
    static FileDialogColumns* columns = nullptr;
    if (!columns) {
        columns = new FileDialogColumns(qApp);
        qApp->installEventFilter(columns);
    }
}
