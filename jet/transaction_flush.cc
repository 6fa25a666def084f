/*
 * A worker thread syncs the file when requested_ is set; mutex_ guards the flags and failure_, and
 * is released during the sync so that Request does not wait for the disk.
 */
#include "jet/transaction_flush.h"

#include <system_error>

namespace jet {

FlushAhead::FlushAhead(velmora::platform::RandomAccessFile& file) : file_(file) {
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // No thread: Request does nothing.
  }
}

FlushAhead::~FlushAhead() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  asked_.notify_one();
  thread_.join();
}

void FlushAhead::Request() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (requested_ || failure_) return;
    requested_ = true;
  }
  asked_.notify_one();
}

void FlushAhead::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  // The worker swaps requested_ for flushing_ under one lock, so this cannot slip through between
  // them. Without a thread both stay false.
  done_.wait(lock, [&] { return !requested_ && !flushing_; });
  if (failure_) std::rethrow_exception(failure_);
}

void FlushAhead::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    asked_.wait(lock, [&] { return requested_ || stop_; });
    // Stopping wins over a pending request, which is dropped.
    if (stop_) return;
    // Cleared before the sync, so a request made during it causes another.
    requested_ = false;
    flushing_ = true;
    lock.unlock();
    std::exception_ptr failure;
    try {
      file_.Sync();
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    flushing_ = false;
    if (failure && !failure_) failure_ = failure;
    done_.notify_all();
  }
}

}  // namespace jet
