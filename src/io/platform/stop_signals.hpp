#pragma once

// The signals that ask a program to stop (Ctrl-C, a service stop, a closed terminal), held back
// while bucket files are written, so that an export ends at a point where its files are whole.

#include <atomic>
#include <string>

namespace adif2trovak {

class StopToken;

/// What the classes below share: an object stands for a state of the process's signal handling
/// while it lives, so it is neither copied nor moved.
class SignalHandlingScope {
public:
    SignalHandlingScope(const SignalHandlingScope&) = delete;
    SignalHandlingScope& operator=(const SignalHandlingScope&) = delete;

protected:
    SignalHandlingScope() = default;
    ~SignalHandlingScope() = default;
};

/// While an object of this class lives, SIGINT, SIGTERM and SIGHUP do not end the process (on
/// Windows: Ctrl-C, Ctrl-Break and the console's closing, logoff or shutdown, told as SIGINT,
/// SIGBREAK and SIGTERM); the first one that comes is remembered in `flag()` for the work to
/// stop at its next safe point. SIGXFSZ is ignored meanwhile, so that a file-size limit is a
/// write that fails ("File too large"), not a process killed in the middle of a line.
/// Objects nest: the outermost one installs the handlers and clears the flag, and puts the
/// former handlers back when it goes. Make and destroy them on one thread.
class StopSignals : private SignalHandlingScope {
public:
    StopSignals();
    ~StopSignals();

    /// The first stop signal caught (its number) since the outermost object was made; 0 when
    /// none was.
    const std::atomic<int>& flag() const;
    int caught() const { return flag().load(std::memory_order_relaxed); }
    /// The token that asks work to stop once a stop signal has been caught, for the work that
    /// runs while this object lives.
    StopToken token() const;

#ifdef _WIN32
    /// A manual-reset event (a HANDLE) that is set once a stop signal has been caught, for a
    /// waiting loop to wait on beside its other handles. Valid while the outermost object
    /// lives.
    void* wakeEvent() const;
#else
    /// A descriptor that becomes readable once a stop signal has been caught (and stays so),
    /// for a waiting loop to poll beside its other descriptors: a wait that began just before
    /// the signal still wakes. Never read it. Valid while the outermost object lives; -1 when
    /// the system gave no pipe for it.
    int wakeDescriptor() const;
#endif
};

/// While an object of this class lives, the stop signals act as they did before the outermost
/// StopSignals object was made, and one that was caught meanwhile is raised again at once: for
/// a wait that begins with the files whole, such as a message box that waits for its OK, so that
/// a logout, a shutdown or a service stop takes effect then and there. When it goes, the signals
/// are held again. Does nothing while no StopSignals object lives, or inside another object of
/// this class. Make and destroy it on the thread of the StopSignals objects.
class StopSignalsReleased : private SignalHandlingScope {
public:
    StopSignalsReleased();
    ~StopSignalsReleased();

private:
    bool m_released; // this object put the former handlers back
};

/// What work that looks at a stop flag throws once the flag holds a signal.
struct StopRequested {
    int signal; // the signal's number
};

/// True when `stopRequest` is given and holds a signal. One relaxed load: cheap enough for every
/// block read or file, not for every byte.
inline bool stopAsked(const std::atomic<int>* stopRequest) {
    return stopRequest != nullptr && stopRequest->load(std::memory_order_relaxed) != 0;
}

/// Throws StopRequested when `stopRequest` is given and holds a signal.
inline void stopIfAsked(const std::atomic<int>* stopRequest) {
    if (stopAsked(stopRequest)) {
        throw StopRequested{stopRequest->load(std::memory_order_relaxed)};
    }
}

/// What a front end hands the work that it may ask to stop (an export, a watch): a view of a
/// flag that holds a signal number once a stop is asked, the flag of the front end's
/// StopSignals as a rule. The work only looks at it; it never installs a handler itself. A
/// default token never asks. Cheap to copy; the flag must outlive every copy.
class StopToken {
public:
    StopToken() = default;
    explicit StopToken(const std::atomic<int>& flag) : m_flag(&flag) {}

    /// The signal that asked to stop; 0 while none has.
    int signal() const { return m_flag == nullptr ? 0 : m_flag->load(std::memory_order_relaxed); }
    /// True once a stop has been asked. One relaxed load: cheap enough for every block read or
    /// file, not for every byte.
    bool stopRequested() const { return signal() != 0; }
    /// Throws StopRequested once a stop has been asked.
    void throwIfRequested() const {
        if (const int caught = signal(); caught != 0) {
            throw StopRequested{caught};
        }
    }
    /// The flag, for the calls that look at it themselves; nullptr for a token that never asks.
    const std::atomic<int>* flag() const { return m_flag; }

private:
    const std::atomic<int>* m_flag = nullptr;
};

inline StopToken StopSignals::token() const {
    return StopToken(flag());
}

/// The name of a signal for messages: "SIGINT", "SIGTERM", ...; "signal N" for others.
std::string signalName(int signal);

} // namespace adif2trovak
