// The benchmarks' program: the Qt application and JPEG module as the game has them, the
// offscreen platform unless another is asked for, and after the usual table a summary of the
// figures that have targets, each as a ratio or limit from this one run (medians when run with
// --benchmark_repetitions).
#include "files/jpegmodule.h"
#include "toolkit/application.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

void RegisterJpegBenchmarks();
void RegisterGameBenchmarks();
void CloseBenchmarkWindow();

namespace {

struct Times {
    std::vector<double> real, cpu; // seconds per iteration, one per repetition
};

double Median(std::vector<double> values) {
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The console table as usual, and every repetition kept for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;

    // Repetitions arrive one by one, or (with --benchmark_display_aggregates_only) only as
    // their aggregates, of which the median is taken.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median)
                continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
            Times& times = median ? m_medians[name] : m_times[name];
            times.real.push_back(run.GetAdjustedRealTime() / unit);
            times.cpu.push_back(run.GetAdjustedCPUTime() / unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    double Real(const std::string& name) const { return Get(name, &Times::real); }
    double Cpu(const std::string& name) const { return Get(name, &Times::cpu); }

private:
    double Get(const std::string& name, std::vector<double> Times::*which) const {
        if (const auto found = m_times.find(name); found != m_times.end())
            return Median(found->second.*which);
        if (const auto found = m_medians.find(name); found != m_medians.end())
            return Median(found->second.*which);
        return -1;
    }
    std::map<std::string, Times> m_times;
    std::map<std::string, Times> m_medians;
};

void Line(const char* what, double value, const char* unit, const char* target, bool met) {
    std::printf("  %-52s %10.3f %-3s %-12s %s\n", what, value, unit, target,
                met ? "met" : "NOT MET");
}

void PrintSummary(const SummaryReporter& r) {
    std::printf("\nTargets (medians of the repetitions; CPU time unless said)\n");
    const double tweelo = r.Cpu("background/decode/tweelo");
    const double plain = r.Cpu("background/decode/libjpeg");
    if (tweelo > 0 && plain > 0)
        Line("background decode, Tweelo / plain libjpeg", tweelo / plain, "x", "<= 1.05",
             tweelo / plain <= 1.05);
    const double face = r.Cpu("face/decode/tweelo");
    const double facePlain = r.Cpu("face/decode/libjpeg");
    if (face > 0 && facePlain > 0)
        std::printf("  %-52s %10.3f x   (no target)\n",
                    "105x105 face decode, Tweelo / plain libjpeg", face / facePlain);
    // The sample deck's faces have the 1 ms target; a huge face must not stall the turn, which
    // here means that the repaint still fits in one frame of a 60 Hz display.
    const struct {
        const char* args;
        const char* what;
        bool deck;
    } clicks[] = {
        {"face:0/first:1", "click -> repaint, jpeg face, decoded now", true},
        {"face:0/first:0", "click -> repaint, jpeg face shown before", true},
        {"face:1/first:1", "click -> repaint, bitmap face", true},
        {"face:2/first:1", "click -> repaint, icon face", true},
        {"face:3/first:1", "click -> repaint, 24 MP jpeg face, decoded now", false},
        {"face:3/first:0", "click -> repaint, 24 MP jpeg face shown before", false},
        {"face:4/first:1", "click -> repaint, 24 MP progressive jpeg face", false},
    };
    for (const auto& click : clicks) {
        const double t = r.Cpu(std::string("click/turn_and_repaint/") + click.args);
        if (t < 0)
            continue;
        if (click.deck)
            Line(click.what, t * 1e3, "ms", "< 1 ms", t < 1e-3);
        else
            Line(click.what, t * 1e3, "ms", "< 16.7 ms", t < 16.7e-3);
    }
    const double deck = r.Real("deck/load");
    if (deck > 0)
        Line("deck load (wall clock)", deck * 1e3, "ms", "< 2 ms", deck < 2e-3);

    // Missing figures (a filter left them out) print as "-".
    auto ms = [](double seconds, double scale = 1e3) {
        char text[32] = "-";
        if (seconds >= 0)
            std::snprintf(text, sizeof text, "%.3f", seconds * scale);
        return std::string(text);
    };
    std::printf("\nGrowth: a face drawn in a 105x105 cell (ms; before = whole picture decoded)\n");
    std::printf("  %-22s %12s %12s %16s\n", "picture", "before", "after", "header parse us");
    const std::pair<int, int> sizes[] = {
        {105, 105}, {1000, 1000}, {3000, 3000}, {6000, 4000}, {12000, 9000}};
    for (const auto& [w, h] : sizes) {
        const std::string size = "w:" + std::to_string(w) + "/h:" + std::to_string(h);
        const double before = r.Cpu("growth/face_decode/" + size + "/limit:0/progressive:0");
        const double after = r.Cpu("growth/face_decode/" + size + "/limit:1/progressive:0");
        const double header = r.Cpu("growth/header_parse/" + size + "/progressive:0");
        std::printf("  %-22s %12s %12s %16s\n",
                    (std::to_string(w) + "x" + std::to_string(h)).c_str(), ms(before).c_str(),
                    ms(after).c_str(), ms(header, 1e6).c_str());
    }
    const double pBefore = r.Cpu("growth/face_decode/w:6000/h:4000/limit:0/progressive:1");
    const double pAfter = r.Cpu("growth/face_decode/w:6000/h:4000/limit:1/progressive:1");
    const double pHeader = r.Cpu("growth/header_parse/w:6000/h:4000/progressive:1");
    std::printf("  %-22s %12s %12s %16s\n", "6000x4000 progressive", ms(pBefore).c_str(),
                ms(pAfter).c_str(), ms(pHeader, 1e6).c_str());
    const double small = r.Cpu("growth/header_parse/w:105/h:105/progressive:0");
    const double large = r.Cpu("growth/header_parse/w:6000/h:4000/progressive:0");
    if (small > 0 && large > 0)
        Line("header parse, 24 MP / 105x105", large / small, "x", "~ 1 (flat)",
             large / small < 1.5);
}

} // namespace

int main(int argc, char* argv[]) {
    // No display needed; the start-up measurement (scripts/startup.sh) covers the real one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    StartJPEGModule();
    RegisterJpegBenchmarks();
    RegisterGameBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintSummary(reporter);
    CloseBenchmarkWindow();
    StopJPEGModule();
    return 0;
}
