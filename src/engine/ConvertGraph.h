#pragma once

// The converter's graph: sources whose streams all go into one multiplexer, and a file writer after it. The
// converter's window shows its tree and drives it; tools drive it without one.

#include "platform/base/Com.h"
#include "platform/graph/GraphInterfaces.h"
#include "util/DSMChapterBag.h"
#include "util/DSMResourceBag.h"

#include <QString>

#include <memory>
#include <vector>

struct IGraphBuilder2;

/// One row of the converter's tree: a source file, a filter between it and the multiplexer, a stream that reaches
/// the multiplexer, and each filter's resources and chapters.
struct ConvertTreeItem {
    enum class Kind { File, Filter, Pin, Resources, Resource, Chapters, Chapter };

    Kind kind = Kind::File;
    ComPtr<IBaseFilter> filter; ///< Of a file or a filter.
    ComPtr<IPin> pin;           ///< An output pin that feeds the multiplexer, or did.
    QString fileName;           ///< Of a file, whole.
    std::optional<CDSMResource> resource;
    std::optional<DSMChapterItem> chapter;
    std::vector<std::unique_ptr<ConvertTreeItem>> children;
};

class CConvertGraph {
public:
    /// The multiplexer that writes files of that name's extension (".mkv", ".dsm"), or null.
    static ComPtr<IBaseFilter> MakeMuxerFor(const QString& outputName);

    /// Fails when the graph or the multiplexer cannot be made.
    static Result<std::unique_ptr<CConvertGraph>> Create(ComPtr<IBaseFilter> muxer);
    ~CConvertGraph();

    /// Opens the file and connects each of its streams to the multiplexer. False, leaving nothing in the graph, when
    /// none connects. A URL that a file dialog put behind a folder is taken bare.
    bool AppendSourceFile(const QString& name);
    /// The name that the output is first given, after the first source.
    const QString& ProposedOutputName() const { return m_proposedName; }
    /// The source files, with their branches.
    const std::vector<std::unique_ptr<ConvertTreeItem>>& Files() const { return m_files; }
    /// The streams of every branch, in the order of the tree.
    std::vector<ConvertTreeItem*> Streams() const;
    /// Connects the stream to a free input of the multiplexer, or disconnects it.
    HRESULT EnableStream(ConvertTreeItem& stream, bool enable);
    /// Removes the file's branch from the graph and the tree.
    void RemoveFile(ConvertTreeItem& file);

    /// Writes the multiplexer's output, or with an input of the multiplexer that stream alone, into the file, with
    /// the resources and chapters of the tree. Only while stopped.
    HRESULT StartOutput(const QString& fileName, IPin* muxerInput = nullptr);
    HRESULT Stop();

    IGraphBuilder2& Graph() const { return *m_graph; }
    IBaseFilter& Muxer() const { return *m_muxer; }

private:
    CConvertGraph(ComPtr<IGraphBuilder2> graph, ComPtr<IBaseFilter> muxer);

    /// Connects each free output of the filter, and of the filters between it and the multiplexer, to the
    /// multiplexer; the count of connections made.
    int ConnectToMuxer(IBaseFilter& filter);
    void PopulateBranch(ConvertTreeItem& parent, IBaseFilter& filter);
    void RemoveBranch(IBaseFilter& filter);
    void CollectItems(const ConvertTreeItem& item, ConvertTreeItem::Kind kind,
                      std::vector<const ConvertTreeItem*>& found) const;

    ComPtr<IGraphBuilder2> m_graph;
    ComPtr<IBaseFilter> m_muxer;
    std::vector<std::unique_ptr<ConvertTreeItem>> m_files;
    QString m_proposedName;
};
