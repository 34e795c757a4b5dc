#pragma once

#include "platform/ui/UiString.h"

#include <QEvent>
#include <QObject>
#include <QPointer>

#include <functional>
#include <type_traits>
#include <vector>

/// Texts that follow the interface's language: each is set at once, and again whenever the widget that keeps them
/// gets a change of the language, before the widget's own `changeEvent` and before its children hear of it.
class LanguageTexts : private QObject {
public:
    /// `owner` keeps the texts, usually as a member, and outlives the changes that they follow.
    explicit LanguageTexts(QObject& owner) { owner.installEventFilter(this); }
    LanguageTexts(const LanguageTexts&) = delete;
    LanguageTexts& operator=(const LanguageTexts&) = delete;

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

private:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::LanguageChange)
            for (const auto& apply : m_texts)
                apply();
        return false;
    }

    std::vector<std::function<void()>> m_texts;
};
