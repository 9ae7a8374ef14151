#pragma once

// Work in slots processed on two threads and delivered on the calling thread in the order in
// which the slots were submitted.

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace adif2trovak {

/// Schedules the processing of a fixed number of slots, whatever they hold, on the caller's
/// thread and a second thread, and delivers each processed slot on the caller's thread in the
/// order of submission. The caller fills the slot `filling()` and submits it; a second thread,
/// started with the first submission, processes submitted slots while the caller fills the
/// next; when no slot is free to fill, the caller processes a submitted one itself rather than
/// wait, so both threads stay busy whichever side is the slower.
///
/// `process(slot, lane)` is called on either thread, on both at once for different slots; it
/// may use what belongs to its lane (Caller or Second) without a lock. `deliver(slot)` is
/// called only on the thread that calls submit and finish, one slot after the other; the slot
/// is free to fill again once it returns. When a process or a deliver throws, no later slot is
/// delivered, the exception reaches the caller of submit, finish or runFillingHere, and later
/// calls do nothing (failed() is true).
class OrderedScheduler {
public:
    static constexpr std::size_t kSlots = 4;

    /// The thread that processes a slot.
    enum class Lane { Caller, Second };
    using Process = std::function<void(std::size_t slot, Lane lane)>;
    using Deliver = std::function<void(std::size_t slot)>;

    OrderedScheduler(Process process, Deliver deliver);
    ~OrderedScheduler();
    OrderedScheduler(const OrderedScheduler&) = delete;
    OrderedScheduler& operator=(const OrderedScheduler&) = delete;

    /// The slot that the caller fills.
    std::size_t filling() const { return m_filling; }
    /// A process or a deliver threw: nothing more is processed or delivered.
    bool failed() const { return m_failed; }

    /// Submits the slot being filled, delivers what is ready and returns once a slot is free to
    /// fill (filling() names it).
    void submit();
    /// Processes and delivers every slot submitted so far, and the slot being filled when
    /// `fillingHasWork`; afterwards slot 0 is being filled. Does nothing once failed().
    void finish(bool fillingHasWork);
    /// Processes the slot being filled on this thread and delivers it at once; it stays the
    /// slot being filled. Only when every slot submitted before has been delivered (after
    /// finish).
    void runFillingHere();
    /// Ends the second thread. Whoever owns what process uses calls it before that goes.
    void stop();

private:
    enum class State { Free, Filling, Queued, Processing, Processed };

    void deliverSlot(std::size_t slot);
    // With the lock held: the earliest queued slot, or -1.
    int earliestQueued() const;
    // Delivers the processed slots that are next in order; takes and gives back the lock.
    void deliverReady(std::unique_lock<std::mutex>& lock);
    // With the lock held: processes the earliest queued slot on this thread in `lane`, the lock
    // let go meanwhile; false when none is queued. What the processing throws comes out with
    // the lock held and the slot left Processing.
    bool processQueued(std::unique_lock<std::mutex>& lock, Lane lane);
    // processQueued on the caller's thread: a failure ends the scheduling.
    bool processQueuedHere(std::unique_lock<std::mutex>& lock);
    // With the lock held: queues the slot being filled, starting the second thread if asked.
    void queueFilling(std::unique_lock<std::mutex>& lock, bool startSecond);
    void rethrowSecondError();
    void secondLoop();

    Process m_process;
    Deliver m_deliver;
    std::size_t m_filling = 0; // the slot that the caller fills
    bool m_failed = false;     // a process or a deliver threw: nothing more is delivered
    // Shared with the second thread, under the mutex: each slot's state and its place in
    // the order of submission.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::array<State, kSlots> m_state{};
    std::array<std::uint64_t, kSlots> m_sequence{};
    std::uint64_t m_nextSequence = 0;  // given to the next slot queued
    std::uint64_t m_nextDelivered = 0; // the sequence of the next slot to deliver
    bool m_stopping = false;           // the scheduling ends: the second thread stops
    std::exception_ptr m_error;        // what a processing on the second thread threw
    std::thread m_second;              // started with the first slot submitted
};

} // namespace adif2trovak
