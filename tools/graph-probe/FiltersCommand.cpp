/*
 * Prints the class name of each connected filter in the graph built for the file, one a line,
 * sources first.
 */
#include "Commands.h"
#include "Probe.h"

#include <cxxabi.h>

namespace {

std::string ClassNameOf(IBaseFilter& filter)
{
    const char* mangled = typeid(filter).name();
    // The demangler allocates with malloc, hence `std::free`; it gives null on failure, and the
    // mangled name is used.
    const std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, nullptr),
                                                      std::free);
    return name ? name.get() : mangled;
}

} // namespace

void ListFilters(const Request& request)
{
    const Probe probe(request.file);
    for (IBaseFilter* filter : probe.Filters())
        std::puts(ClassNameOf(*filter).c_str());
}
