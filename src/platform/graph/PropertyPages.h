#pragma once

// How a filter offers pages of settings to the sheet that shows them. Pages are used on the UI thread only.

#include "platform/base/Com.h"

#include <QRect>

#include <vector>

class QWidget;

inline constexpr uint32_t PROPPAGESTATUS_DIRTY = 1;
inline constexpr uint32_t PROPPAGESTATUS_VALIDATE = 4;

/// The sheet, as its pages see it.
struct IPropertyPageSite : virtual IUnknown {
    static constexpr IID kIid = "B196B28C-BAB4-101A-B69C-00AA00341D07"_guid;

    virtual void OnStatusChange(uint32_t flags) = 0;
};

struct PropertyPageInfo {
    QString title;
    QSize size;
};

/// A sheet sets the site and the objects, then activates and deactivates the page as often as it likes. A call out of
/// turn gives E_UNEXPECTED.
struct IPropertyPage : virtual IUnknown {
    static constexpr IID kIid = "B196B28D-BAB4-101A-B69C-00AA00341D07"_guid;

    /// Null takes the site away.
    virtual HRESULT SetPageSite(IPropertyPageSite* site) = 0;
    /// What the page edits; none takes them away.
    virtual HRESULT SetObjects(const std::vector<ComPtr<IUnknown>>& objects) = 0;
    virtual PropertyPageInfo GetPageInfo() const = 0;

    /// Shows the page as a child of `parent`, in its layout when it has one.
    virtual HRESULT Activate(QWidget& parent, const QRect& place) = 0;
    virtual HRESULT Deactivate() = 0;
    virtual HRESULT Show(bool visible) = 0;
    virtual HRESULT Move(const QRect& place) = 0;

    virtual bool IsPageDirty() const = 0;
    virtual HRESULT Apply() = 0;
};

struct ISpecifyPropertyPages : virtual IUnknown {
    static constexpr IID kIid = "B196B28B-BAB4-101A-B69C-00AA00341D07"_guid;

    virtual std::vector<CLSID> GetPages() = 0;
};

/// For an object whose pages are not in the class registry.
struct ISpecifyPropertyPages2 : ISpecifyPropertyPages {
    static constexpr IID kIid = "03481710-D73E-4674-839F-03EDE2D60ED8"_guid;

    /// Null for a page that the object does not list.
    virtual ComPtr<IPropertyPage> CreatePage(const CLSID& page) = 0;
};
