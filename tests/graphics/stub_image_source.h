// A stand-in image registry for surface manager tests: counts decodes per name, fails named
// images, and can hold a decode until the test lets it go (or sleep in it).
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "graphics/image_loader.h"

namespace kavelin::test {

class CStubImageSource final : public IImageSource {
 public:
  // Every image is width x height in format 2 unless sized otherwise.
  CStubImageSource(int width = 4, int height = 4) : width_(width), height_(height) {}

  bool loadByName(ISurface& surface, const std::string& name) override {
    std::unique_lock lock(mutex_);
    ++decodes_[name];
    decoding_.insert(name);
    changed_.notify_all();
    changed_.wait(lock, [&] { return held_.count(name) == 0; });
    decoding_.erase(name);
    const auto delay = delay_;
    const bool fail = failing_.count(name) != 0;
    lock.unlock();
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
    if (fail || surface.create(width_, height_, kSurfaceFormatAlpha)) return true;
    surface.fill(static_cast<std::uint32_t>(std::hash<std::string>()(name)));
    return false;
  }

  int decodes(const std::string& name) {
    std::lock_guard lock(mutex_);
    return decodes_[name];
  }
  int totalDecodes() {
    std::lock_guard lock(mutex_);
    int total = 0;
    for (const auto& [name, count] : decodes_) total += count;
    return total;
  }
  void fail(const std::string& name) {
    std::lock_guard lock(mutex_);
    failing_.insert(name);
  }
  void setDelay(std::chrono::microseconds delay) {
    std::lock_guard lock(mutex_);
    delay_ = delay;
  }
  // Decodes of name wait inside loadByName until release(name).
  void hold(const std::string& name) {
    std::lock_guard lock(mutex_);
    held_.insert(name);
  }
  void release(const std::string& name) {
    std::lock_guard lock(mutex_);
    held_.erase(name);
    changed_.notify_all();
  }
  // Blocks until a decode of name has started and is held or running.
  void waitDecoding(const std::string& name) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return decoding_.count(name) != 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, int> decodes_;
  std::set<std::string> failing_;
  std::set<std::string> held_;
  std::set<std::string> decoding_;
  std::chrono::microseconds delay_{0};
  int width_;
  int height_;
};

}  // namespace kavelin::test
