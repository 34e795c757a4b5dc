#pragma once

// For one source file of each test program that makes a render device. Mesa and LLVM are not instrumented, so the
// sanitizers see their threads but not the atomics that order them, and the driver keeps what it makes at start-up.

extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:swrast_dri.so\n"
           "called_from_lib:libLLVM-15.so.1\n";
}
