/*
 * Relays a byte stream between a client and the daemon on one background thread, which the
 * constructor starts and the destructor joins. Clients are served one at a time, so another waits
 * in the listen backlog until the current one is done. The delay and the stop flag are atomic
 * because other threads set them while the relay runs. Polls last at most 5 ms, so that the loops
 * keep looking at the stop flag.
 */
#include "DelayingProxy.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

sockaddr_un Address(const std::string& Path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, Path.c_str(), sizeof address.sun_path - 1);
    return address;
}

bool WriteAll(int Fd, const char* Data, std::size_t Size)
{
    // A stream socket may take only part of the data, so the rest is offered again.
    while (Size > 0) {
        const ssize_t done = write(Fd, Data, Size);
        if (done <= 0)
            return false;
        Data += done;
        Size -= static_cast<std::size_t>(done);
    }
    return true;
}

} // namespace

TDelayingProxy::TDelayingProxy(std::string Server, const std::string& Socket) : FServer(std::move(Server))
{
    FListen = socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = Address(Socket);
    if (FListen < 0 || bind(FListen, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(FListen, 4) != 0)
        throw std::runtime_error("the proxy could not listen on " + Socket);
    // Started last, when the socket already listens and the thread can use it.
    FThread = std::thread([this] { Run(); });
}

TDelayingProxy::~TDelayingProxy()
{
    FStop = true;
    // The thread still polls FListen until it ends, so the join comes before the close.
    FThread.join();
    close(FListen);
}

void TDelayingProxy::Run()
{
    while (!FStop) {
        pollfd listening{FListen, POLLIN, 0};
        if (poll(&listening, 1, 5) <= 0)
            continue;
        const int client = accept(FListen, nullptr, nullptr);
        if (client < 0)
            continue;
        Forward(client);
        close(client);
    }
}

// Until either side closes: the client's bytes go on at once, the daemon's once they are due.
void TDelayingProxy::Forward(int Client)
{
    const int server = socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = Address(FServer);
    if (server < 0 || connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (server >= 0)
            close(server);
        return;
    }
    struct TChunk {
        TClock::time_point Due;
        std::vector<char> Bytes;
    };
    std::deque<TChunk> held;
    std::vector<char> buffer(1 << 16);
    bool open = true;
    while (open && !FStop) {
        while (!held.empty() && held.front().Due <= TClock::now()) {
            open = WriteAll(Client, held.front().Bytes.data(), held.front().Bytes.size());
            held.pop_front();
        }
        int wait = 5;
        // Rounded up: 0.3 ms left waits 1 ms, where 0 would spin until the chunk is due.
        if (!held.empty())
            wait = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(held.front().Due - TClock::now()).count());
        pollfd fds[2] = {{Client, POLLIN, 0}, {server, POLLIN, 0}};
        if (poll(fds, 2, std::max(0, std::min(wait, 5))) <= 0)
            continue;
        // A hangup also sets revents; the read then returns 0 and ends the relay.
        if (fds[0].revents) {
            const ssize_t got = read(Client, buffer.data(), buffer.size());
            open = got > 0 && WriteAll(server, buffer.data(), static_cast<std::size_t>(got));
        }
        if (open && fds[1].revents) {
            const ssize_t got = read(server, buffer.data(), buffer.size());
            open = got > 0;
            // The due time is fixed on arrival. If the delay drops from 200 ms to 0, newer chunks
            // still queue behind the older ones, which keeps the bytes in order.
            if (open)
                held.push_back({TClock::now() + std::chrono::milliseconds(FDelayMs.load()),
                                std::vector<char>(buffer.begin(), buffer.begin() + got)});
        }
    }
    close(server);
}
