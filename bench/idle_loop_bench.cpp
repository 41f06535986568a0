// How fast the virtual board runs the idle firmware loop: simulated seconds
// per wall second (reported as the "sim_per_wall" counter).
#include <benchmark/benchmark.h>

#include "board/board.h"
#include "sensor_surface.h"

namespace {

using namespace vboard;

// A calibrated board over a line, running sensor passes with nothing else going on.
void BM_IdleLoop(benchmark::State &state) {
    Board board;
    vboard::testing::storeCalibration(board, vboard::testing::all(vboard::testing::kWhite),
                                      vboard::testing::all(vboard::testing::kBlack));
    board.set_sensor({3000, 3000, 3000, 300, 300, 3000, 3000, 3000});
    board.record_pins(false);
    board.power_on();
    board.run_for(ms(500));
    const Cycles slice = seconds(1);
    for (auto _ : state) {
        board.run_for(slice);
    }
    state.counters["sim_per_wall"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IdleLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
