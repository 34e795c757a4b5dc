#pragma once

#include "platform/ui/UiString.h"

#include <QEvent>
#include <QObject>
#include <QPointer>

#include <functional>
#include <type_traits>
#include <vector>

/// Texts that follow the interface's language: each is set at once, and again at every change of the language. The
/// widget that keeps them calls `Follow` from its `changeEvent`.
class LanguageTexts {
public:
    void Set(std::function<void(const QString&)> apply, const UiString& text)
    {
        Set([apply = std::move(apply), text] { apply(Tr(text)); });
    }

    /// A text set through one of the object's own setters, such as `&QLabel::setText`. An object deleted before a
    /// change is passed over.
    template <class Object, class Owner>
    void Set(Object& object, void (Owner::*setter)(const QString&), const UiString& text)
    {
        static_assert(std::is_base_of_v<QObject, Object> && std::is_base_of_v<Owner, Object>);
        Set(
            [guarded = QPointer<Object>(&object), setter](const QString& shown) {
                if (guarded)
                    (guarded->*setter)(shown);
            },
            text);
    }

    /// `object`, its text set as by the `Set` above: for a control made where it is laid out.
    template <class Object, class Owner>
    Object* With(Object* object, void (Owner::*setter)(const QString&), const UiString& text)
    {
        Set(*object, setter, text);
        return object;
    }

    /// A text made of several, or holding numbers: `apply` makes it with `Tr` and sets it.
    void Set(std::function<void()> apply)
    {
        apply();
        m_texts.push_back(std::move(apply));
    }

    /// Sets each text again when the event is a change of the language.
    void Follow(const QEvent& event) const
    {
        if (event.type() != QEvent::LanguageChange)
            return;
        for (const auto& apply : m_texts)
            apply();
    }

private:
    std::vector<std::function<void()>> m_texts;
};
