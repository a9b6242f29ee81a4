#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// ZentavoRemote's side of the generator's socket: one short blocking connection per request.
// Requests are 12 bytes little-endian (uint32 message, uint32 wParam, int32 lParam), each
// answered with an int32.

// $XDG_RUNTIME_DIR/TZentavo (Qt's runtime location).
QString ZentavoSocketPath();

// A connection made within connectTimeoutMs is the generator: from then on each call waits for
// its reply as long as the generator keeps the connection, however long it is busy (a long
// modulator computation), as a synchronous send does.

// The handle of the running generator; 0 when nobody takes the connection, or when the other
// side hangs up without answering.
int32_t FindZentavo(int connectTimeoutMs = 500);

// Sends message 1024 and waits until the generator has handled it; false when it could not be
// reached or hung up without answering.
bool SendZentavoCommand(uint32_t code, int32_t param, int connectTimeoutMs = 500);

// One request and its reply.
std::optional<int32_t> RemoteRequest(uint32_t message, uint32_t wParam, int32_t lParam,
                                     int connectTimeoutMs);
