// Frame pacing with a stub engine of set costs on the real clock: the frame interval against the
// 16.667 ms target, CPU time against wall time while idle, and the share of frames drawn when
// drawing costs 20 ms.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <vector>

#include "app/fps.h"

namespace {

double CpuMs() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

void Busy(kavelin::IClock& clock, std::uint32_t ms) {
  const std::uint32_t start = clock.Now();
  while (clock.Now() - start < ms) {
  }
}

// range(0): update cost in ms, range(1): draw cost in ms.
void BM_FramePacing(benchmark::State& state) {
  kavelin::IClock& clock = kavelin::SystemClock();
  const auto update_cost = static_cast<std::uint32_t>(state.range(0));
  const auto draw_cost = static_cast<std::uint32_t>(state.range(1));
  std::vector<double> intervals;
  int frames = 0, drawn = 0;
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    kavelin::CFps fps(clock, 60);
    const double cpu_start = CpuMs();
    const std::uint32_t wall_start = clock.Now();
    std::uint32_t previous = 0;
    for (int frame = 0; frame < 120; ++frame) {
      fps.Wait();
      if (previous) intervals.push_back(fps.last_measurement() - previous);
      previous = fps.last_measurement();
      Busy(clock, update_cost);
      if (!fps.skip_draw()) {
        Busy(clock, draw_cost);
        ++drawn;
      }
      ++frames;
    }
    cpu += CpuMs() - cpu_start;
    wall += clock.Now() - wall_start;
  }
  std::sort(intervals.begin(), intervals.end());
  double sum = 0;
  for (double v : intervals) sum += v;
  state.counters["mean_interval/16.667"] = sum / intervals.size() / (1000.0 / 60);
  state.counters["p99_interval/16.667"] = intervals[intervals.size() * 99 / 100] / (1000.0 / 60);
  state.counters["cpu/wall"] = cpu / wall;
  state.counters["drawn_share"] = static_cast<double>(drawn) / frames;
}

// Frames run in the second after a 1500 ms stall: about 60, never a catch-up burst.
void BM_FramesAfterStall(benchmark::State& state) {
  kavelin::IClock& clock = kavelin::SystemClock();
  int frames = 0;
  for (auto _ : state) {
    kavelin::CFps fps(clock, 60);
    fps.Wait();
    clock.Sleep(1500);
    const std::uint32_t start = clock.Now();
    while (clock.Now() - start < 1000) {
      fps.Wait();
      ++frames;
    }
  }
  state.counters["frames_in_second"] = static_cast<double>(frames) / state.iterations();
}

BENCHMARK(BM_FramePacing)->Args({1, 1})->Args({1, 20})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramesAfterStall)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
