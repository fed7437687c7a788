#include "kept_threads.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace unlha {
namespace {

// An idle thread ends after this long: a backup's adds follow one another at once.
constexpr auto kIdleTime = std::chrono::seconds(2);

class Pool final : public lzh::HelperThreads {
 public:
  bool Run(std::function<void()> job) override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (idle_ == 0) {
      // Each thread holds a reference to this DLL and lets it go as it ends, so that a host that
      // unloads the DLL while a thread is kept does not pull the code from under it.
      HMODULE module = nullptr;
      if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&ThreadMain), &module))
        return false;
      HANDLE thread = CreateThread(nullptr, 0, &ThreadMain, module, 0, nullptr);
      if (!thread) {
        FreeLibrary(module);
        return false;
      }
      CloseHandle(thread);
      ++idle_;  // counts as idle until it takes the job
    }
    --idle_;
    jobs_.push_back(std::move(job));
    ++running_;
    released_ = false;
    work_.notify_one();
    return true;
  }

  // A job no thread has taken yet runs here: the thread meant for it may start late on a busy
  // machine, or, should it never start, the job would otherwise be waited for forever.
  void WaitAll() override {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!jobs_.empty()) {
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      ++idle_;  // the thread meant for it finds nothing to do
      lock.unlock();
      RunJob(job);
      lock.lock();
      --running_;
    }
    done_.wait(lock, [&] { return running_ == 0; });
  }

  void Release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
    }
    work_.notify_all();
  }

 private:
  static DWORD WINAPI ThreadMain(void* module) {
    Pool& pool = static_cast<Pool&>(KeptThreads());
    pool.Serve();
    FreeLibraryAndExitThread(static_cast<HMODULE>(module), 0);
  }

  static void RunJob(std::function<void()>& job) {
    try {
      job();
    } catch (...) {
      // The archive code catches what its jobs throw; nothing may leave a thread.
    }
    job = nullptr;
  }

  // Takes jobs until released or idle for kIdleTime.
  void Serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (!work_.wait_for(lock, kIdleTime, [&] { return !jobs_.empty() || released_; }) || jobs_.empty()) break;
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      RunJob(job);
      lock.lock();
      ++idle_;
      if (--running_ == 0) done_.notify_all();
    }
    --idle_;
  }

  std::mutex mutex_;
  std::condition_variable work_, done_;
  std::deque<std::function<void()>> jobs_;
  unsigned idle_ = 0, running_ = 0;
  bool released_ = false;
};

}  // namespace

lzh::HelperThreads& KeptThreads() {
  // Never destroyed: at the process's end a thread it held may have been stopped anywhere.
  static Pool* const pool = new Pool;
  return *pool;
}

void ReleaseKeptThreads() { static_cast<Pool&>(KeptThreads()).Release(); }

}  // namespace unlha
