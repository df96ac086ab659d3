#ifndef STOPTOKEN_H
#define STOPTOKEN_H

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class StopSource;

// Whether the work a token was handed to should stop: one per run, handed
// explicitly to every client the run uses (DNS, WHOIS, HTTP, TLS, the
// system resolver), as context.Context is handed to miekg/dns's
// ExchangeContext. A default-constructed token never stops. Copies share
// the state; any thread may read it.
class StopToken
{
public:
    StopToken();

    bool stopRequested() const;
    // Sleeps at most ms; true when it ended because a stop was requested
    // (also when one was before the call).
    bool waitFor(int ms) const;

    // Calls f once, on the thread that requests the stop (at once, on this
    // thread, when the stop was requested already), unless the returned
    // object is gone first: its destructor unregisters f and waits for a
    // call under way, so f may refer to what outlives the object only.
    class Callback
    {
    public:
        Callback() = default;
        ~Callback();
        Callback(Callback &&other) noexcept;
        Callback &operator=(Callback &&other) noexcept;
        Callback(const Callback &) = delete;
        Callback &operator=(const Callback &) = delete;

    private:
        friend class StopToken;
        std::shared_ptr<struct StopState> state;
        std::uint64_t id = 0;
    };
    [[nodiscard]] Callback onStop(std::function<void()> f) const;
    // Wakes every waiter of cv when the stop comes, so that a wait on cv
    // for "done or stopped" ends at the stop. The mutex is taken and let go
    // first: a waiter between its check of the stop and its wait cannot
    // miss the wake.
    [[nodiscard]] Callback wakeOnStop(std::mutex &mutex, std::condition_variable &cv) const;

private:
    friend class StopSource;
    explicit StopToken(std::shared_ptr<struct StopState> state);
    std::shared_ptr<struct StopState> state;
};

// Owns a stop: requestStop() stops every token of this source, and every
// source made with one of its tokens as parent (a part of a run that can
// be abandoned alone: a request asked ahead and then not needed).
class StopSource
{
public:
    StopSource();
    explicit StopSource(const StopToken &parent);
    ~StopSource();
    StopSource(const StopSource &) = delete;
    StopSource &operator=(const StopSource &) = delete;

    void requestStop();
    bool stopRequested() const;
    StopToken token() const;

private:
    std::shared_ptr<struct StopState> state;
    StopToken::Callback parentLink;
};

#endif
