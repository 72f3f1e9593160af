// SPDX-License-Identifier: MIT
// Benchmarks of the game's tick, the food repair scan and the timer cadence, recording the goals.
#include "app/precisetimer.h"
#include "bench/benchreport.h"
#include "game/game.h"
#include "support/course.h"
#include "support/fakedesktop.h"
#include "support/fakehost.h"
#include "support/faketimer.h"
#include "support/rig.h"

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using morvelt::Game;
using morvelt::test::Course;
using morvelt::test::FakeDesktop;
using morvelt::test::FakeHost;
using morvelt::test::FakeTimer;
using morvelt::test::laySnake;
using morvelt::test::onCourse;
using morvelt::test::paintCell;
using morvelt::test::Rig;
using morvelt::test::steerOn;

constexpr int Cell = Game::CellSize;

// The food cell of the tick without eating; it lies off the course below.
constexpr int FarFoodX = 250, FarFoodY = 0;

// 24 x 18 = 432 cells: columns 0..23, rows 2..19. Columns 24..26 and rows 0..1 stay free, so
// the far food cell at (250, 0) is never on it.
const Course& theCourse()
{
    static const Course course(0, 2, 24, 18);
    return course;
}

// One tick of a snake that eats nothing: it follows the course, the only food lies off it.
void BM_TickWithoutEating(benchmark::State& state)
{
    const int length = static_cast<int>(state.range(0));
    const Course& course = theCourse();
    Rig r;
    Game& g = r.g;
    g.NewGame();
    std::size_t head = static_cast<std::size_t>(length);
    if (!course.Valid() || !laySnake(g, course, length, head)) {
        state.SkipWithError("the snake does not fit on the course");
        return;
    }
    paintCell(g.Field, FarFoodX, FarFoodY, morvelt::FoodColor);

    for (auto _ : state) {
        g.Timer1Timer();
        if (!steerOn(g, course, head)) {
            state.SkipWithError("the game ended during a measured tick");
            break;
        }
    }
    if (state.error_occurred())
        return;
    if (g.Score != 0 || g.BodyCount != length)
        state.SkipWithError("a measured tick ate");
    else if (!onCourse(g, course, head))
        state.SkipWithError("the snake left the course");
}
BENCHMARK(BM_TickWithoutEating)->Arg(10)->Arg(300);

// One tick that eats, with the snake kept at `length` cells. Each iteration first paints food on
// the head cell (one 10 x 10 rectangle, measured alone by BM_PaintFoodCell), then ticks; the
// growth is undone afterwards in O(1), so the shift loop always runs over `length` entries and
// no PauseTiming is needed. The food the tick places elsewhere stays on the field: placement only
// avoids snake cells, so the leftover food does not change the cost of later ticks.
void BM_TickThatEats(benchmark::State& state)
{
    const int length = static_cast<int>(state.range(0));
    const Course& course = theCourse();
    Rig r;
    Game& g = r.g;
    // Every placement draws from another seed, as the clock does in play.
    r.desktop.timeOfDayStep = 7919;
    g.NewGame();
    std::size_t head = static_cast<std::size_t>(length);
    if (!course.Valid() || !laySnake(g, course, length, head)) {
        state.SkipWithError("the snake does not fit on the course");
        return;
    }
    const int outsideX = g.Field.Width(), outsideY = g.Field.Height();

    for (auto _ : state) {
        paintCell(g.Field, g.HeadX, g.HeadY, morvelt::FoodColor);
        g.Timer1Timer();
        // The tick grew the body by one entry (an unpainted entry before the new head entry);
        // dropping that entry leaves what a tick without eating leaves.
        const int n = --g.BodyCount;
        g.BodyX[n] = g.BodyX[n + 1];
        g.BodyY[n] = g.BodyY[n + 1];
        g.BodyX[n + 1] = outsideX;
        g.BodyY[n + 1] = outsideY;
        if (!steerOn(g, course, head)) {
            state.SkipWithError("the game ended during a measured tick");
            break;
        }
    }
    if (state.error_occurred())
        return;
    if (static_cast<long long>(g.Score) != static_cast<long long>(g.Level) * state.iterations())
        state.SkipWithError("not every measured tick ate");
    else if (!onCourse(g, course, head))
        state.SkipWithError("the snake left the course");
}
BENCHMARK(BM_TickThatEats)->Arg(10)->Arg(300);

// The per-tick setup of BM_TickThatEats alone: painting one food cell.
void BM_PaintFoodCell(benchmark::State& state)
{
    Rig r;
    Game& g = r.g;
    g.ClearField();
    for (auto _ : state) {
        paintCell(g.Field, 130, 100, morvelt::FoodColor);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PaintFoodCell);

// A field that is white but for one food cell: RepairFood scans it all and places nothing.
void fillFullField(Game& g)
{
    g.Field.BrushColor = morvelt::SnakeColor;
    g.Field.PenColor = morvelt::SnakeColor;
    g.Field.Style = morvelt::BrushStyle::bsSolid;
    g.Field.Rectangle(0, 0, g.Field.Width(), g.Field.Height());
    paintCell(g.Field, 130, 90, morvelt::FoodColor);
}

// Positions RepairFood looks at: x in 1..Width, y in 1..Height.
std::int64_t scannedPositions(const Game& g)
{
    return static_cast<std::int64_t>(g.Field.Width()) * g.Field.Height();
}

void BM_RepairFood_FullField(benchmark::State& state)
{
    Rig r;
    Game& g = r.g;
    r.desktop.timeOfDayStep = 1; // a placement would read the clock and so move it
    fillFullField(g);
    const int clockBefore = r.desktop.timeOfDay;
    for (auto _ : state)
        g.RepairFood();
    if (r.desktop.timeOfDay != clockBefore)
        state.SkipWithError("RepairFood placed food although there was some");
    state.SetItemsProcessed(state.iterations() * scannedPositions(g));
}
BENCHMARK(BM_RepairFood_FullField)->Unit(benchmark::kMicrosecond);

// The baseline for RepairFood: the same positions in the same order (x outer, y inner), read
// straight from the pixel memory and compared with lime. Of RepairFood's positions, those with
// x = Width or y = Height lie outside the image and cost it only a bounds check; the baseline
// skips them, so it reads the (Width - 1) x (Height - 1) in-image positions and nothing else.
void BM_RawScan_54000(benchmark::State& state)
{
    Rig r;
    Game& g = r.g;
    fillFullField(g);
    const int w = g.Field.Width(), h = g.Field.Height();
    const std::uint32_t lime = 0xFF000000u | morvelt::FoodColor;
    bool found = false;
    for (auto _ : state) {
        const auto* bits = reinterpret_cast<const std::uint32_t*>(g.Field.Image().constBits());
        benchmark::DoNotOptimize(bits);
        bool noFoodSeen = true;
        for (int x = 1; x < w; ++x)
            for (int y = 1; y < h; ++y)
                if (bits[static_cast<std::size_t>(y) * static_cast<std::size_t>(w)
                         + static_cast<std::size_t>(x)]
                    == lime)
                    noFoodSeen = false;
        benchmark::DoNotOptimize(noFoodSeen);
        found = !noFoodSeen;
    }
    if (!found)
        state.SkipWithError("the raw scan missed the food");
    state.SetItemsProcessed(state.iterations() * scannedPositions(g));
}
BENCHMARK(BM_RawScan_54000)->Unit(benchmark::kMicrosecond);

constexpr int IntervalMs = 25;
constexpr std::size_t Periods = 300;

struct Recording {
    std::vector<double> periodsMs; // between successive timeouts
    double seconds = 0;            // from starting the timer to the last timeout
    bool complete = false;
};

// The window's real game timer; each expiry runs the game's tick (if any), then the recorder.
struct RecordedTimer {
    std::function<void()> tick;
    std::function<void()> recorder;
    morvelt::PreciseTimer timer{[this] {
        if (tick)
            tick();
        if (recorder)
            recorder();
    }};
};

// Starts the timer with `start` and runs an event loop until it has timed out Periods + 1
// times, noting when each timeout arrived. `afterTimeout` runs after each timeout (and after
// the game's tick); returning false gives up.
Recording record(RecordedTimer& recorded, const std::function<void()>& start,
                 const std::function<bool()>& afterTimeout)
{
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::time_point> stamps;
    stamps.reserve(Periods + 1);
    QEventLoop loop;
    bool gaveUp = false;
    recorded.recorder = [&] {
        if (stamps.size() > Periods)
            return;
        stamps.push_back(Clock::now());
        if (!afterTimeout()) {
            gaveUp = true;
            loop.quit();
        } else if (stamps.size() > Periods) {
            loop.quit();
        }
    };
    // Ends the loop should the timeouts stop coming.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(static_cast<int>(3 * (Periods + 1)) * IntervalMs);

    const Clock::time_point begin = Clock::now();
    start();
    loop.exec();
    recorded.timer.SetEnabled(false);
    recorded.recorder = nullptr;

    Recording r;
    r.complete = !gaveUp && stamps.size() == Periods + 1;
    if (!stamps.empty())
        r.seconds = std::chrono::duration<double>(stamps.back() - begin).count();
    for (std::size_t i = 1; i < stamps.size(); ++i)
        r.periodsMs.push_back(
            std::chrono::duration<double, std::milli>(stamps[i] - stamps[i - 1]).count());
    return r;
}

// quantile q of the values, taken as the element at rank ceil(q * n).
double quantile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const double rank = std::ceil(q * static_cast<double>(values.size()));
    const std::size_t i = static_cast<std::size_t>(std::max(rank, 1.0)) - 1;
    return values[std::min(i, values.size() - 1)];
}

void reportCadence(benchmark::State& state, const Recording& r)
{
    std::vector<double> deviations;
    double sum = 0;
    for (double p : r.periodsMs) {
        deviations.push_back(std::fabs(p - IntervalMs));
        sum += p;
    }
    state.counters["median_ms"] = quantile(r.periodsMs, 0.5);
    state.counters["mean_ms"] =
        r.periodsMs.empty() ? 0 : sum / static_cast<double>(r.periodsMs.size());
    state.counters["p99_dev_ms"] = quantile(deviations, 0.99);
    state.counters["max_dev_ms"] = quantile(deviations, 1.0);
    state.counters["periods"] = static_cast<double>(r.periodsMs.size());
}

// The bare timer at 25 ms.
void BM_TimerCadence_25ms(benchmark::State& state)
{
    for (auto _ : state) {
        RecordedTimer recorded;
        recorded.timer.SetInterval(IntervalMs);
        const Recording r = record(
            recorded, [&] { recorded.timer.SetEnabled(true); }, [] { return true; });
        state.SetIterationTime(r.seconds);
        if (!r.complete) {
            state.SkipWithError("the timer stopped timing out");
            break;
        }
        reportCadence(state, r);
    }
}
BENCHMARK(BM_TimerCadence_25ms)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The game's own timer at 25 ms, a full game tick per timeout. The snake follows the course and
// eats whatever food the game places on it; it cannot outgrow the course in 300 ticks.
void BM_TimerCadenceWithTicks_25ms(benchmark::State& state)
{
    const Course& course = theCourse();
    for (auto _ : state) {
        FakeHost host;
        FakeDesktop desktop;
        desktop.timeOfDayStep = 7919;
        RecordedTimer recorded;
        Game g(host, desktop, recorded.timer);
        recorded.tick = [&] { g.Timer1Timer(); };
        g.Timer1.SetInterval(IntervalMs);
        std::size_t head = Game::StartLength;
        bool laid = false;
        const auto start = [&] {
            g.NewGame(); // starts Timer1
            laid = course.Valid() && laySnake(g, course, Game::StartLength, head);
            g.PlaceFood();
        };
        const auto steer = [&] { return laid && steerOn(g, course, head); };
        const Recording r = record(recorded, start, steer);
        state.SetIterationTime(r.seconds);
        if (!r.complete || !onCourse(g, course, head)) {
            state.SkipWithError(laid ? "the game ended or the timer stopped"
                                     : "the snake does not fit");
            break;
        }
        reportCadence(state, r);
        state.counters["grown_cells"] = g.BodyCount - Game::StartLength;
    }
}
BENCHMARK(BM_TimerCadenceWithTicks_25ms)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

using morvelt::bench::BestRunReporter;
using morvelt::bench::RecordGoal;

void recordRepairFoodGoal(const BestRunReporter& r)
{
    const double repair = r.Best("BM_RepairFood_FullField");
    const double raw = r.Best("BM_RawScan_54000");
    const bool measured = repair > 0 && raw > 0;
    if (measured)
        std::printf("RepairFood %.1f us, raw scan %.1f us\n", repair * 1e6, raw * 1e6);
    RecordGoal("RepairFood on a full field / raw scan of its pixels",
               measured ? repair / raw : std::nan(""), "<=", 2);
}

void printTickRatios(const BestRunReporter& r)
{
    const double paint = r.Best("BM_PaintFoodCell");
    for (const char* length : {"10", "300"}) {
        const double plain = r.Best(std::string("BM_TickWithoutEating/") + length);
        const double eats = r.Best(std::string("BM_TickThatEats/") + length);
        if (plain <= 0 || eats <= 0)
            continue;
        std::printf("snake of %s: tick without eating %.0f ns; tick that eats %.0f ns = %.1f x the "
                    "tick without eating",
                    length, plain * 1e9, eats * 1e9, eats / plain);
        if (paint > 0)
            std::printf(" (of which painting the food cell %.0f ns)", paint * 1e9);
        std::printf("\n");
    }
    const double plain10 = r.Best("BM_TickWithoutEating/10");
    const double plain300 = r.Best("BM_TickWithoutEating/300");
    const double eats10 = r.Best("BM_TickThatEats/10");
    const double eats300 = r.Best("BM_TickThatEats/300");
    if (plain10 > 0 && plain300 > 0 && eats10 > 0 && eats300 > 0)
        std::printf("snake of 300 / snake of 10: %.2f without eating, %.2f eating\n",
                    plain300 / plain10, eats300 / eats10);
}

// One line per timer benchmark, and its median period against the interval as a goal; of
// several repetitions the one whose median is furthest off.
void recordCadenceGoal(const BestRunReporter& r, const char* name, const char* label)
{
    const std::map<std::string, double>* worst = nullptr;
    const auto runs = r.Counters(name);
    for (const auto& counters : runs) {
        if (!counters.count("median_ms") || !counters.count("p99_dev_ms"))
            continue;
        if (!worst
            || std::fabs(counters.at("median_ms") - IntervalMs)
                   > std::fabs(worst->at("median_ms") - IntervalMs))
            worst = &counters;
    }
    const std::string goal = std::string(label) + " median period / 25 ms";
    if (!worst) {
        RecordGoal(goal, std::nan(""), "within", 1);
        return;
    }
    const double median = worst->at("median_ms");
    const double mean = worst->count("mean_ms") ? worst->at("mean_ms") : 0;
    std::printf("%s median period: %.3f ms, p99 deviation: %.3f ms, mean period: %.4f ms%s\n",
                label, median, worst->at("p99_dev_ms"), mean,
                runs.size() > 1 ? " (worst of the repetitions)" : "");
    RecordGoal(goal, median / IntervalMs, "within", 1);
}

} // namespace

int main(int argc, char** argv)
{
    // The surface can draw text, which needs a GUI application; no display is needed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    QGuiApplication app(argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    BestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::fflush(stdout);
    printTickRatios(reporter);
    recordRepairFoodGoal(reporter);
    recordCadenceGoal(reporter, "BM_TimerCadence_25ms", "timer");
    recordCadenceGoal(reporter, "BM_TimerCadenceWithTicks_25ms", "timer with game ticks,");
    return 0;
}
