#pragma once

/// Enters the readers, the writer, the general demultiplexer and decoders, the converters and the audio and null
/// renderers into the process's registry, and lists the sound inputs. Calling it again does no harm.
void RegisterStockFilters();
