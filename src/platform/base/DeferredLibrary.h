#pragma once

#include <mutex>

/// A system library that the program opens at its first call into it rather than at its start. Loading a library
/// maps and binds everything that it depends on, in every run of every program linked to it, though most runs of
/// some never call it. Its functions are reached through definitions of their names that call them
/// (`DEFERRED_FUNCTION`).
class DeferredLibrary {
public:
    /// `soname` is looked up in the system's library folders, as the libraries that a program links to are.
    explicit constexpr DeferredLibrary(const char* soname) : m_soname(soname) {}
    DeferredLibrary(const DeferredLibrary&) = delete;

    /// The library's function of that name. Ends the program, saying which library or function is missing, when it
    /// cannot be found, as a program linked to the library could not have started.
    template <class Function>
    Function* Resolve(const char* name)
    {
        return reinterpret_cast<Function*>(Find(name));
    }

    /// A function of the library or of one that it brings, such as a back end that it chose; null without one.
    void* FindOptional(const char* name);

private:
    void* Find(const char* name);
    void Open();

    const char* m_soname;
    std::once_flag m_opening;
    void* m_handle = nullptr;
};

/// The result type of a function type.
template <class Function>
struct FunctionResult;

template <class Result, class... Arguments>
struct FunctionResult<Result(Arguments...)> {
    using Type = Result;
};

/// Defines the function `name` that a deferred library declares, to call the library's own: its parameters as the
/// library's header declares them, which the compiler holds it to, and their names as the arguments passed on. The
/// definition serves the program alone: exported, it would stand in for the calls between the libraries. The
/// attributes that a header gives a function, such as that its result must be used, are not part of its type.
#define DEFERRED_FUNCTION(library, name, parameters, arguments)                                                        \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wignored-attributes\"") extern "C"               \
        __attribute__((visibility("hidden"))) FunctionResult<decltype(name)>::Type name parameters                     \
    {                                                                                                                  \
        static auto* const function = library.Resolve<decltype(name)>(#name);                                          \
        return function arguments;                                                                                     \
    }                                                                                                                  \
    _Pragma("GCC diagnostic pop")
