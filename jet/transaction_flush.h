// The transaction copy made durable on disk while the transaction still writes it: a thread
// of its own flushes the file whenever asked, so that the commit's own flush finds little left
// to do, however slowly the disk takes what the system holds for it. Requests made while a
// flush runs come to one more flush. A flush that fails is kept, and the commit fails with it.
#pragma once

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/files.h"

namespace jet {

class FlushAhead {
 public:
  // Flushes file, which must stay open until Finish returns or this is gone. Without a thread
  // to spare it flushes nothing, and the commit's flush does all.
  explicit FlushAhead(velmora::platform::RandomAccessFile& file);
  // Waits for a flush under way; never throws.
  ~FlushAhead();
  FlushAhead(const FlushAhead&) = delete;
  FlushAhead& operator=(const FlushAhead&) = delete;

  // Asks for a flush of what has been written so far.
  void Request();
  // Waits for the flushes asked for; rethrows the failure of one that failed.
  void Finish();

 private:
  void Run();

  velmora::platform::RandomAccessFile& file_;
  std::mutex mutex_;
  std::condition_variable asked_;  // the thread waits here for a request
  std::condition_variable done_;   // Finish waits here for the flushes to end
  bool requested_ = false;
  bool flushing_ = false;
  bool stop_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace jet
