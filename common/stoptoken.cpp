#include "stoptoken.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

struct StopState
{
    std::mutex mutex;
    std::condition_variable stopped;     // waitFor()
    std::condition_variable callbackRan; // ~Callback() during its call
    bool stop = false;
    std::map<std::uint64_t, std::function<void()>> callbacks;
    std::uint64_t nextId = 1;
    std::uint64_t running = 0;           // the callback being called
    std::thread::id runningOn;

    void requestStop()
    {
        std::unique_lock lock(mutex);
        if (stop)
            return;
        stop = true;
        stopped.notify_all();
        // Called one at a time and unlocked, so that a callback may stop
        // another source (a child) or register nothing without deadlock.
        while (!callbacks.empty()) {
            auto first = callbacks.begin();
            std::function<void()> f = std::move(first->second);
            running = first->first;
            runningOn = std::this_thread::get_id();
            callbacks.erase(first);
            lock.unlock();
            f();
            lock.lock();
            running = 0;
            callbackRan.notify_all();
        }
    }
};

StopToken::StopToken() = default;

StopToken::StopToken(std::shared_ptr<StopState> state)
    : state(std::move(state))
{
}

bool StopToken::stopRequested() const
{
    if (!state)
        return false;
    std::lock_guard lock(state->mutex);
    return state->stop;
}

bool StopToken::waitFor(int ms) const
{
    const auto bound = std::chrono::milliseconds(ms > 0 ? ms : 0);
    if (!state) {
        std::this_thread::sleep_for(bound);
        return false;
    }
    std::unique_lock lock(state->mutex);
    return state->stopped.wait_for(lock, bound, [this] { return state->stop; });
}

StopToken::Callback StopToken::wakeOnStop(std::mutex &mutex, std::condition_variable &cv) const
{
    return onStop([&mutex, &cv] {
        {
            const std::lock_guard<std::mutex> hold(mutex);
        }
        cv.notify_all();
    });
}

StopToken::Callback StopToken::onStop(std::function<void()> f) const
{
    Callback callback;
    if (!state)
        return callback;
    {
        std::lock_guard lock(state->mutex);
        if (!state->stop) {
            callback.state = state;
            callback.id = state->nextId++;
            state->callbacks.emplace(callback.id, std::move(f));
            return callback;
        }
    }
    f();
    return callback;
}

StopToken::Callback::~Callback()
{
    if (!state)
        return;
    std::unique_lock lock(state->mutex);
    if (state->callbacks.erase(id))
        return;
    // Being called on another thread: what it refers to must stay until it
    // returns. (On this thread it is our own caller, already under way.)
    if (state->runningOn != std::this_thread::get_id())
        state->callbackRan.wait(lock, [this] { return state->running != id; });
}

StopToken::Callback::Callback(Callback &&other) noexcept
    : state(std::move(other.state)), id(other.id)
{
    other.id = 0;
}

StopToken::Callback &StopToken::Callback::operator=(Callback &&other) noexcept
{
    if (this != &other) {
        Callback gone(std::move(*this));
        state = std::move(other.state);
        id = other.id;
        other.id = 0;
    }
    return *this;
}

StopSource::StopSource()
    : state(std::make_shared<StopState>())
{
}

StopSource::StopSource(const StopToken &parent)
    : state(std::make_shared<StopState>())
{
    parentLink = parent.onStop([weak = std::weak_ptr<StopState>(state)] {
        if (auto child = weak.lock())
            child->requestStop();
    });
}

StopSource::~StopSource() = default;

void StopSource::requestStop()
{
    state->requestStop();
}

bool StopSource::stopRequested() const
{
    return StopToken(state).stopRequested();
}

StopToken StopSource::token() const
{
    return StopToken(state);
}
