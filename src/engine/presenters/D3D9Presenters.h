#pragma once

// Makes the presenters of the render device by their class ids, for the renderer descriptors.

#include "subtitles/subpic/SubPicInterfaces.h"

class QWidget;
struct IFilterGraph;

namespace DSObjects {

inline constexpr CLSID CLSID_VMR9AllocatorPresenter = "4E4834FA-22C2-40E2-9446-F77DD05D245E"_guid;
inline constexpr CLSID CLSID_RM9AllocatorPresenter = "A1542F93-EB53-4E11-8D34-05C57ABA9207"_guid;
inline constexpr CLSID CLSID_QT9AllocatorPresenter = "622A4032-70CE-4040-8231-0F24F2886618"_guid;
inline constexpr CLSID CLSID_DXRAllocatorPresenter = "B72EBDD4-831D-440F-A656-B48F5486CD82"_guid;

/// E_FAIL for a class id it does not make (the RealMedia and QuickTime engines have no presenter here), and the
/// constructor's failure for one that could not be made.
Result<ComPtr<ISubPicAllocatorPresenter>> CreateD3D9AllocatorPresenter(const CLSID& clsid, QWidget* window);

/// Whether a filter of the graph answers the VMR-9 presenter's windowless control.
bool IsVMR9InGraph(IFilterGraph* graph);

} // namespace DSObjects
