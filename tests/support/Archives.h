#pragma once

// Archives written by hand, since nothing on the build machine writes RAR.

#include <QByteArray>

#include <optional>

/// A RAR 4 archive that stores `contents` unpacked under `name`. `statedSize`, when given, is the unpacked size that
/// the file's header states in place of the contents' own.
QByteArray StoredRar(const QByteArray& name, const QByteArray& contents, std::optional<uint32_t> statedSize = {});
