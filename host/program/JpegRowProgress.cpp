/*
 * Passes a walk's row count and outcome to waiting threads; the count is atomic, so publishing
 * takes the mutex only once the lowest wish is reached.
 */
#include "host/program/JpegRowProgress.h"

void JpegRowProgress::Start() {
    const std::lock_guard<std::mutex> hold(lock_);
    started_ = true;
    changed_.notify_all();
}

void JpegRowProgress::Publish(size_t rows) {
    // Either a waiter sees the new count, or this sees its wish (both sequentially consistent).
    rows_.store(rows);
    if (rows >= wanted_.load()) {
        // Without the lock the wake-up could fall between a waiter's check and its wait; woken
        // waiters register their wishes again after the reset.
        const std::lock_guard<std::mutex> hold(lock_);
        wanted_.store(SIZE_MAX);
        changed_.notify_all();
    }
}

void JpegRowProgress::End(bool passed, bool rowsKept) {
    const std::lock_guard<std::mutex> hold(lock_);
    if (ended_) {
        return;
    }
    ended_ = true;
    passed_ = passed;
    rowsKept_ = passed && rowsKept;
    changed_.notify_all();
}

bool JpegRowProgress::WaitForStart() const {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return started_ || ended_; });
    // A walk already over counts only if its rows were kept.
    return started_ && (!ended_ || rowsKept_);
}

bool JpegRowProgress::WaitForRows(size_t rows) const {
    std::unique_lock<std::mutex> hold(lock_);
    while (true) {
        size_t wanted = wanted_.load();
        // Only lowers the shared wish: with 12 wanted, 5 makes it 5 and 20 leaves 12.
        while (rows < wanted && !wanted_.compare_exchange_weak(wanted, rows)) {
        }
        if (rows_.load() >= rows || ended_) {
            break;
        }
        changed_.wait(hold);
    }
    // Enough rows still give false once the walk has ended in a refusal.
    return rows_.load() >= rows && (!ended_ || passed_);
}

bool JpegRowProgress::WaitForEnd(bool rowsNeeded) const {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return ended_; });
    return rowsNeeded ? rowsKept_ : passed_;
}
