#ifndef SHAREDREPLY_H
#define SHAREDREPLY_H

#include "stoptoken.h"

#include <condition_variable>
#include <memory>
#include <mutex>

class DnsResponse;

// One reply that one part of a phase asks for and another part beside it
// reads (the parent's DS, asked once for the name-server check and the
// DNSSEC check both). Set once; a reader waits for it, or for its stop.
class SharedReply
{
public:
    void set(std::shared_ptr<const DnsResponse> value)
    {
        {
            std::lock_guard lock(mutex);
            if (isSet)
                return;
            reply = std::move(value);
            isSet = true;
        }
        changed.notify_all();
    }

    // The reply once set (null: none came); null at once when stopped.
    std::shared_ptr<const DnsResponse> wait(const StopToken &stop)
    {
        const StopToken::Callback wake = stop.onStop([this] {
            {
                std::lock_guard lock(mutex);
            }
            changed.notify_all();
        });
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return isSet || stop.stopRequested(); });
        return isSet ? reply : nullptr;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool isSet = false;
    std::shared_ptr<const DnsResponse> reply;
};

#endif
