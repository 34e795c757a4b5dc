#pragma once

#include "apps/orvid/dialogs/PPageSheet.h"

#include <cstdint>

class QListWidget;
class QListWidgetItem;

/// Which of the four masks of "Internal Filters" a row's bit belongs to.
enum class InternalFilterKind { Source, Transform, Dxva, Software };

/// The decoder whose settings window a row opens, if any.
enum class InternalFilterPages { None, AudioDecoder, Mpeg2Decoder, VideoDecoder };

struct InternalFilterRow {
    const char* name;
    InternalFilterKind kind;
    uint32_t bit;
    const char* tooltip; ///< The filter's version and a note; null for none.
    InternalFilterPages pages;
};

/// The player's own source filters and decoders, each with a check box; unchecking one lets the graph builder take
/// another filter instead. Rows in bold open their filter's property pages when double-clicked.
class CPPageInternalFilters : public CPPageBase {
    Q_OBJECT

public:
    CPPageInternalFilters();
    void OnInitDialog() override;
    /// Sets or clears the bits that have a row; every other bit of the masks keeps its value.
    bool OnApply() override;

    QListWidget& SourceList() const { return *m_sources; }
    QListWidget& TransformList() const { return *m_transforms; }

private:
    void OpenPages(QListWidgetItem* item);

    QListWidget *m_sources, *m_transforms;
};
