/*
 * Implements the slot scheduling with one mutex and one condition variable shared by the caller
 * and the second thread. Each submit queues the filling slot with a rising sequence number. Both
 * threads take the earliest queued slot and process it with the mutex released. deliverReady then
 * hands Processed slots back on the caller's thread strictly by sequence. A failure on the second
 * thread travels through m_error and is rethrown at the caller's next submit or finish.
 */
#include "run/ordered_scheduler.hpp"

#include <utility>

namespace adif2trovak {

OrderedScheduler::OrderedScheduler(Process process, Deliver deliver)
    : m_process(std::move(process)), m_deliver(std::move(deliver)) {
    // Slot 0 starts as the one the caller fills; the value-initialised array leaves the other
    // slots Free.
    m_state[m_filling] = State::Filling;
}

OrderedScheduler::~OrderedScheduler() {
    stop();
}

void OrderedScheduler::stop() {
    // Only a started thread is told to stop, and the flag is set under the mutex so the wait
    // predicate in secondLoop cannot miss it.
    if (m_second.joinable()) {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_second.join();
    }
}

int OrderedScheduler::earliestQueued() const {
    int found = -1;
    for (std::size_t i = 0; i < kSlots; ++i) {
        // Takes the lowest sequence among Queued slots, so processing starts in submission order:
        // slots 2 and 0 queued with sequences 5 and 6 give slot 2.
        if (m_state[i] == State::Queued &&
            (found < 0 || m_sequence[i] < m_sequence[static_cast<std::size_t>(found)])) {
            found = static_cast<int>(i);
        }
    }
    return found;
}

void OrderedScheduler::secondLoop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return earliestQueued() >= 0 || m_stopping; });
        // Stopping wins over waiting work: slots still queued at stop are left unprocessed.
        if (m_stopping) {
            return;
        }
        try {
            processQueued(lock, Lane::Second);
        } catch (...) {
            // The slot stays unprocessed; the caller's thread rethrows the error.
            m_error = std::current_exception();
            // Wakes a caller waiting in submit or finish, whose loop then rethrows the stored
            // error.
            m_changed.notify_all();
            return;
        }
        m_changed.notify_all();
    }
}

void OrderedScheduler::deliverSlot(std::size_t slot) {
    try {
        m_deliver(slot);
    } catch (...) {
        m_failed = true;
        throw;
    }
}

void OrderedScheduler::rethrowSecondError() {
    if (m_error) {
        m_failed = true;
        std::rethrow_exception(std::exchange(m_error, nullptr));
    }
}

void OrderedScheduler::deliverReady(std::unique_lock<std::mutex>& lock) {
    for (;;) {
        int next = -1;
        for (std::size_t i = 0; i < kSlots; ++i) {
            // Sequences are unique, so at most one slot matches and the scan needs no early break.
            if (m_state[i] == State::Processed && m_sequence[i] == m_nextDelivered) {
                next = static_cast<int>(i);
            }
        }
        if (next < 0) {
            return;
        }
        const auto slot = static_cast<std::size_t>(next);
        // Delivery runs unlocked so the second thread can keep processing. Only this thread turns
        // Processed slots Free, so the chosen slot cannot change meanwhile.
        lock.unlock();
        deliverSlot(slot);
        lock.lock();
        // Freed only after deliver returns, so the slot is not refilled while deliver reads it.
        // When deliver throws, the slot and m_nextDelivered stay as they are, and no later slot is
        // delivered.
        m_state[slot] = State::Free;
        ++m_nextDelivered;
    }
}

bool OrderedScheduler::processQueued(std::unique_lock<std::mutex>& lock, Lane lane) {
    const int job = earliestQueued();
    if (job < 0) {
        return false;
    }
    const auto slot = static_cast<std::size_t>(job);
    // Marked before unlocking so the other thread's earliestQueued skips this slot.
    m_state[slot] = State::Processing;
    lock.unlock();
    try {
        m_process(slot, lane);
    } catch (...) {
        lock.lock();
        throw;
    }
    lock.lock();
    m_state[slot] = State::Processed;
    return true;
}

bool OrderedScheduler::processQueuedHere(std::unique_lock<std::mutex>& lock) {
    try {
        return processQueued(lock, Lane::Caller);
    } catch (...) {
        // The slot stays unprocessed, and so does every slot behind it.
        m_failed = true;
        throw;
    }
}

void OrderedScheduler::queueFilling(std::unique_lock<std::mutex>& lock, bool startSecond) {
    m_state[m_filling] = State::Queued;
    // Sequences rise by one per queued slot from 0, the same count that m_nextDelivered follows.
    m_sequence[m_filling] = m_nextSequence++;
    lock.unlock();
    m_changed.notify_all();
    if (startSecond && !m_second.joinable()) {
        // The second thread starts only at the first submit; finish queues without starting it.
        m_second = std::thread([this] { secondLoop(); });
    }
    lock.lock();
}

void OrderedScheduler::submit() {
    std::unique_lock lock(m_mutex);
    queueFilling(lock, true);
    // Delivers what is ready and fills the first free slot; with none free, processes a
    // queued slot here rather than wait for the second thread.
    for (;;) {
        rethrowSecondError();
        deliverReady(lock);
        for (std::size_t i = 0; i < kSlots; ++i) {
            if (m_state[i] == State::Free) {
                m_filling = i;
                m_state[i] = State::Filling;
                return;
            }
        }
        if (!processQueuedHere(lock)) {
            // No slot is free and none is queued: each slot is Processing on the second thread or
            // Processed behind an earlier one. The second thread's next notify ends the wait.
            m_changed.wait(lock);
        }
    }
}

void OrderedScheduler::finish(bool fillingHasWork) {
    if (m_failed) {
        // After a failure some slots may never leave Processing or Queued, so the loop below would
        // never see every slot Free.
        return;
    }
    std::unique_lock lock(m_mutex);
    if (fillingHasWork) {
        // A last slot is processed here unless the second thread runs already.
        queueFilling(lock, false);
    } else {
        // An empty filling slot is freed so the all-Free test below can succeed.
        m_state[m_filling] = State::Free;
    }
    for (;;) {
        rethrowSecondError();
        deliverReady(lock);
        bool allFree = true;
        for (const State state : m_state) {
            allFree = allFree && state == State::Free;
        }
        if (allFree) {
            break;
        }
        if (!processQueuedHere(lock)) {
            m_changed.wait(lock);
        }
    }
    // Slot 0 is filled again; sequences carry on, so later submits keep their delivery order.
    m_filling = 0;
    m_state[0] = State::Filling;
}

void OrderedScheduler::runFillingHere() {
    try {
        // Processed and delivered without a sequence number. This is valid only because every slot
        // submitted before has been delivered, so nothing can come before it.
        m_process(m_filling, Lane::Caller);
    } catch (...) {
        m_failed = true;
        throw;
    }
    deliverSlot(m_filling);
}

} // namespace adif2trovak
