/*
 * Converts between language codes, names and locales by linear search of one table. A failed code
 * search yields an empty row, so callers read its fields without a check.
 */
#include "util/Languages.h"

#include "util/Text.h"

namespace {

constexpr Language kUnknown{""};

const Language& FindByCode(QAnyStringView code, qsizetype length, std::string_view Language::*column)
{
    // Cutting and lowering make "ENGLISH" match "eng".
    const std::string key = code.toString().left(length).toLatin1().toLower().toStdString();
    const auto found = std::ranges::find(LanguageTable(), key, column);
    // An empty key could otherwise match a row that lacks this code.
    return key.empty() || found == LanguageTable().end() ? kUnknown : *found;
}

const Language& FindByIso6392(QAnyStringView code)
{
    return FindByCode(code, 3, &Language::iso6392);
}

QString ToText(std::string_view code)
{
    return QString::fromLatin1(QByteArrayView(code));
}

} // namespace

LCID LcidOfIso6392(QAnyStringView code)
{
    return FindByIso6392(code).lcid;
}

QString LanguageNameOfIso6392(QAnyStringView code)
{
    return QString(FindByIso6392(code).names).section(u';', 0, 0);
}

QString Iso6391OfIso6392(QAnyStringView code)
{
    return ToText(FindByIso6392(code).iso6391);
}

QString Iso6392OfIso6391(QAnyStringView code)
{
    return ToText(FindByCode(code, 2, &Language::iso6391).iso6392);
}

QString Iso6392OfLanguageName(const QString& name)
{
    if (name.isEmpty())
        return {};
    for (const Language& language : LanguageTable()) {
        // Splitting first means that a name must equal a whole alternative, not just part of one.
        if (SplitStringW(language.names, u';').contains(name, Qt::CaseInsensitive))
            return ToText(language.iso6392);
    }
    return {};
}
