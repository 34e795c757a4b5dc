#pragma once

#include "filters/splitters/base/BaseSplitterFile.h"
#include "filters/splitters/mp4/Movie.h"

class CMP4SplitterFile final : public CBaseSplitterFile {
public:
    using CBaseSplitterFile::CBaseSplitterFile;

    /// Fails for a source that is not all there, and for a file without a movie.
    HRESULT Init();
    const mp4::Movie& GetMovie() const { return m_movie; }

    /// Reads into `buffer`, whose room is reused.
    Result<Bytes> ReadSample(const mp4::Sample& sample, Bytes buffer = {});

private:
    mp4::Movie m_movie;
};
