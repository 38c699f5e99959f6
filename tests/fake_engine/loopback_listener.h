// A listening TCP socket on 127.0.0.1 for the test servers.
#pragma once

namespace veldrane::fake_engine {

// Listens on `port` (0: any free one) and returns the socket; `*bound_port` gets the port
// taken. std::runtime_error naming the port and the reason when it cannot.
int ListenOnLoopback(int port, int* bound_port);

}  // namespace veldrane::fake_engine
