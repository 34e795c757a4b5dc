#pragma once

/// The widest family of vector instructions that the program's own routines may use. `MELODRA_CPU` set to `plain`,
/// `sse2` or `sse41` holds them below what the processor has, as on a processor without the rest. The two detectors
/// of processor features apply it for the routines that ask them, and the stock scaler, which sees neither, for its
/// own.
enum class CpuCap {
    Plain,
    Sse2,
    Sse41,
    None,
};

/// The cap that `MELODRA_CPU` names now. Another value says so once on the error output and caps nothing.
CpuCap CpuCapFromEnvironment();
