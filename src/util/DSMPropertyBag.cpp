/*
 * Keeps key and text pairs in a vector, in order of insertion, and looks them up by linear search.
 * Single and batch writes both pass through `SetPropertyVariant`, which admits only strings and
 * hands them to `SetProperty`; both forms of `Read` rest on `GetProperty`.
 */
#include "util/DSMPropertyBag.h"

Result<QVariant> IDSMPropertyBagImpl::Read(const QString& name) const
{
    const auto value = GetProperty(name);
    if (!value || value->isEmpty())
        return Failure{E_FAIL};
    return QVariant(*value);
}

QVariantList IDSMPropertyBagImpl::Read(const QStringList& names) const
{
    QVariantList values;
    // Appends for a missing name too, so that values and names match by index.
    for (const QString& name : names)
        values.append(GetProperty(name).value_or(QString()));
    return values;
}

void IDSMPropertyBagImpl::Write(std::span<const NamedValue> values)
{
    for (const auto& [name, value] : values)
        SetPropertyVariant(name, value);
}

QStringList IDSMPropertyBagImpl::GetPropertyInfo(int first, int count) const
{
    QStringList names;
    // A negative `first` turns into a huge index and ends the loop at once. With three properties,
    // first 1 and count 5 give the last two names.
    for (auto index = size_t(first); index < m_properties.size() && names.size() < count; ++index)
        names += m_properties[index].key;
    return names;
}

HRESULT IDSMPropertyBagImpl::SetPropertyVariant(const QString& key, const QVariant& value)
{
    if (value.typeId() != QMetaType::QString)
        return E_INVALIDARG;
    SetProperty(key, value.toString());
    return S_OK;
}

void IDSMPropertyBagImpl::SetProperty(const QString& key, const QString& value)
{
    // Replacing in place keeps each key unique and its position unchanged.
    if (const auto old = std::ranges::find(m_properties, key, &Property::key); old != m_properties.end())
        old->value = value;
    else
        m_properties.push_back({key, value});
}

std::optional<QString> IDSMPropertyBagImpl::GetProperty(const QString& key) const
{
    const auto found = std::ranges::find(m_properties, key, &Property::key);
    return found != m_properties.end() ? std::optional(found->value) : std::nullopt;
}

HRESULT IDSMPropertyBagImpl::RemoveProperty(const QString& key)
{
    return std::erase_if(m_properties, [&](const Property& property) { return property.key == key; }) ? S_OK : S_FALSE;
}
