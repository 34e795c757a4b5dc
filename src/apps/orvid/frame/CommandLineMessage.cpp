/*
 * Splits the product's links off a command line's arguments, and turns the filter libraries that
 * the settings name from the command line into entries of the filter list. The two functions share
 * no state: the first changes the argument list it is given, the second the settings, after
 * looking each pattern up on the disk.
 */
#include "apps/orvid/frame/CommandLineMessage.h"

#include "engine/FilterMapper2.h"
#include "settings/Settings.h"
#include "util/Files.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

QStringList TakeProductLinks(QStringList& arguments)
{
    QStringList links;
    for (auto it = arguments.begin(); it != arguments.end();) {
        if (it->startsWith(QLatin1String("mdrlink://"), Qt::CaseInsensitive)) {
            links.append(*it);
            // Erasing yields the following argument, so the iterator steps forward only in the
            // other branch.
            it = arguments.erase(it);
        } else {
            ++it;
        }
    }
    return links;
}

void AddCommandLineFilters(AppSettings& settings)
{
    std::vector<FilterOverride>& list = settings.FilterOverrides;
    // Paths are native, so both the wild cards and the look for a listed library go by exact case.
    for (const QString& pattern : settings.CmdLineFilters) {
        const QFileInfo resolved(ResolveProgramPath(pattern));
        const QFileInfoList files =
            QDir(resolved.absolutePath()).entryInfoList({resolved.fileName()}, QDir::Files | QDir::CaseSensitive);
        for (const QFileInfo& file : files) {
            const QString path = file.absoluteFilePath();
            // The list grows within the loop, so a library that an earlier pattern has added is
            // passed over as well.
            const bool known = std::ranges::any_of(list, [&](const FilterOverride& entry) {
                return entry.sourceType == FilterOverride::Source::File && entry.path == path;
            });
            if (known)
                continue;
            CFilterMapper2 mapper;
            mapper.Register(path);
            std::vector<FilterOverride> found = mapper.Filters();
            for (FilterOverride& filter : found)
                filter.temporary = true;
            // Each library goes in front as one block: after a.dll and then b.dll, the filters of
            // b.dll stand first.
            list.insert(list.begin(), found.begin(), found.end());
        }
    }
}
