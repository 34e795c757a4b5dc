#pragma once

/// A TCP port of the loopback address that nothing listens on now.
int FreeLocalPort();
