/*
 * Builds the graph that saves a source to a file and runs it to its end. The build gives either a
 * graph or a reason for failure, and each of the two becomes its own message.
 */
#include "Commands.h"
#include "Probe.h"
#include "engine/SaveCopyGraph.h"
#include "platform/stock/StockFilters.h"

void CopyFile(const Request& request)
{
    RegisterStockFilters();
    auto built = BuildSaveCopyGraph(request.file, request.output);
    if (const auto* failure = std::get_if<SaveCopyFailure>(&built))
        throw ProbeError(*failure == SaveCopyFailure::CannotSave ? "cannot save " + request.file
                                                                 : "cannot build the graph to copy " + request.file);
    const SaveCopyGraph& copy = std::get<SaveCopyGraph>(built);
    // Without a clock no filter waits for presentation times.
    Check(ComQuery<IMediaFilter>(copy.graph)->SetSyncSource(nullptr), "cannot remove the clock");
    const auto control = ComQuery<IMediaControl>(copy.graph);
    Check(control->Run(), "cannot run");
    const HRESULT outcome = ComQuery<IMediaEventEx>(copy.graph)->WaitForCompletion(std::chrono::days(1));
    // Stops the graph before the outcome is checked, so that a failed copy is stopped too.
    control->Stop();
    Check(outcome, "copying failed");
}
