#pragma once

/// Enters the video decoders in the class registry. The general one outranks the stock decoder for the formats that it
/// takes; the MPEG decoder can be made by its class, and the graph managers' table decides when it is chosen.
void RegisterVideoDecoders();
