#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// ZentavoRemote's side of the generator's socket: one short blocking connection per request.
// Requests are 12 bytes little-endian (uint32 message, uint32 wParam, int32 lParam), each
// answered with an int32.

// $XDG_RUNTIME_DIR/TZentavo (Qt's runtime location).
QString ZentavoSocketPath();

// The handle of the running generator, 0 when nothing answers within the timeout.
int32_t FindZentavo(int timeoutMs = 500);

// Sends message 1024 and waits until the generator has handled it; false when it did not
// answer within the timeout.
bool SendZentavoCommand(uint32_t code, int32_t param, int timeoutMs = 10000);

// One request and its reply.
std::optional<int32_t> RemoteRequest(uint32_t message, uint32_t wParam, int32_t lParam,
                                     int timeoutMs);
