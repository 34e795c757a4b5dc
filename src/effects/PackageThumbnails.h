#pragma once

// The thumbnail pictures of content packages that are not on disk yet, fetched from the content service for the rows
// of the lists that show them.

#include "effects/ContentPackages.h"

#include <QImage>

#include <functional>

/// Fetches the thumbnail of a record's package from the content service to `PackageThumbnailPath` (packagePath), on a
/// thread of its own, unless one runs for the record already or more than eight run. `shown` then gets the
/// thumbnail on the UI thread, a null one when none came, unless `receiver` has gone. Whether a download started.
bool StartThumbnailDownload(const QString& kind, PackageRecord record, const QString& packagePath, QObject* receiver,
                            std::function<void(const QImage&)> shown);
