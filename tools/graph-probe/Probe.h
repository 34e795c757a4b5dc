#pragma once

#include "ProbeSink.h"
#include "engine/GraphBuilder2.h"
#include "platform/graph/Topology.h"

#include <QFile>

#include <stdexcept>

struct ProbeError : std::runtime_error {
    explicit ProbeError(const QString& reason) : std::runtime_error(reason.toStdString()) {}
};

/// Throws when `result` is a failure.
void Check(HRESULT result, const QString& what);

/// A file that a command writes.
class OutputFile {
public:
    /// Throws when the file cannot be made.
    explicit OutputFile(const QString& path);

    HRESULT Write(ByteSpan bytes);
    HRESULT WriteAt(int64_t position, ByteSpan bytes);

private:
    QFile m_file;
};

/// A graph that has rendered a file, and whose renderers a command then replaces with sinks of its own.
class Probe {
public:
    enum class Streams {
        Decoded,   ///< Each stream goes through its decoder where there is one.
        Undecoded, ///< The splitter's outputs end in sinks at once: no decoder is opened for nothing.
    };

    explicit Probe(const QString& file, Streams streams = Streams::Decoded);
    ~Probe();

    /// The connected filters, from the source down each of its streams in turn.
    FilterList Filters() const;
    /// The outputs of the filter that makes elementary streams of the file.
    std::vector<ComPtr<IPin>> SplitterOutputs() const;
    /// The first pin that feeds a renderer with a type that passes the test, or null.
    ComPtr<IPin> RenderedOutput(const CProbeSink::TypeTest& test) const;

    /// Puts the sink in the place of whatever the pin feeds.
    void Attach(IPin& output, const ComPtr<CProbeSink>& sink);
    /// Puts a sink filter of the command's own in the place of whatever the pin feeds.
    void Attach(IPin& output, IBaseFilter& sink, IPin& input);
    /// Removes the filters that feed no attached sink, and runs without a clock to the end, or until a stream
    /// reaches the stream time `until`.
    void Play(REFERENCE_TIME from, std::optional<REFERENCE_TIME> until = std::nullopt);
    /// The first filter from the source down that offers the interface, or null.
    template <class Interface>
    ComPtr<Interface> Find() const
    {
        for (IBaseFilter* filter : Filters()) {
            if (auto found = ComQuery<Interface>(filter))
                return found;
        }
        return nullptr;
    }

private:
    ComPtr<IGraphBuilder2> m_graph;
    FilterList m_sinks;
    std::shared_ptr<StreamLimit> m_limit = std::make_shared<StreamLimit>();
};
