#pragma once

// Content packages as the content service ships them, and a catalogue of one list that names them, for the runs that
// give the program packaged pictures.

#include <QString>

#include <utility>
#include <vector>

/// A package: the picture, its first kilobyte scrambled with the product's pass string as openssl scrambles it.
/// Throws when a file cannot be read or written.
void WritePackage(const QString& picture, const QString& package);

/// The catalogue "lib_slideshow.zip" in `folder`, with one list "demo" whose records are the packages' names, each
/// of the size of its picture.
void WriteSlideCatalogue(const QString& folder, const std::vector<std::pair<QString, qint64>>& pictures);
