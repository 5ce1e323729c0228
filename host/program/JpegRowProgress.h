// How far the walk of a JPEG scan has got, for the strips that decode its rows on other threads
// while it goes on: a strip waits until its rows are walked, and none is kept unless the whole
// walk passed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

class JpegRowProgress {
public:
    // The walk records rows: their data and layout are set.
    void Start();
    // The first `rows` rows are walked (and recorded) whole.
    void Publish(size_t rows);
    // The walk is over: whether it refused nothing, and whether the rows recorded are the
    // file's (its only scan). The first call counts.
    void End(bool passed, bool rowsKept);

    // Waits until the walk records rows or is over without; whether rows come.
    bool WaitForStart() const;
    // Waits until `rows` rows are walked; false when the walk ends without them or refuses.
    bool WaitForRows(size_t rows) const;
    // Waits until the walk is over; whether it passed (and, with `rowsNeeded`, kept its rows).
    bool WaitForEnd(bool rowsNeeded) const;

private:
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    bool started_ = false;
    std::atomic<size_t> rows_{0};
    // The fewest rows a waiter waits for: the walk wakes them only then, not at every row, which
    // would cost it a call to the system for each.
    mutable std::atomic<size_t> wanted_{SIZE_MAX};
    bool ended_ = false;
    bool passed_ = false;
    bool rowsKept_ = false;
};
