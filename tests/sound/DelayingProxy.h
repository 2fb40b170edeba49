#pragma once
// Stands between one client and the test's own daemon, on a socket of its own, and holds
// what the daemon sends back for as long as it is told: a server whose answers wait (its
// main thread kept from the processor on a busy machine) while its sink plays on.
// Bytes are passed as they are, without the descriptors a server may send along, so the
// client must not ask for shared memory.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

class TDelayingProxy {
public:
    // Listens on Socket and connects each client it takes to the daemon at Server.
    TDelayingProxy(std::string Server, const std::string& Socket);
    ~TDelayingProxy();
    TDelayingProxy(const TDelayingProxy&) = delete;
    TDelayingProxy& operator=(const TDelayingProxy&) = delete;

    // From now on, what the daemon sends reaches the client For later than it came.
    void Delay(std::chrono::milliseconds For) { FDelayMs = static_cast<int>(For.count()); }

private:
    void Run();
    void Forward(int Client);

    std::string FServer;
    int FListen = -1;
    std::atomic<int> FDelayMs{0};
    std::atomic<bool> FStop{false};
    std::thread FThread;
};
