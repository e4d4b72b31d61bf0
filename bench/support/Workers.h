// Benchmarks that compare a subject with its references frame by frame: each variant runs in
// a worker process of its own (its own engine, scene and action list, nothing shared), and the
// parent asks the workers in turn for short batches of frames, so the machine's load falls on
// all of them alike; the medians of the batches are compared. The workers of one comparison
// share one processor, the idlest when they start: left to the scheduler, one may sit for the
// whole run on a core beside a busy build while another has a quiet one, which no interleaving
// in time evens out. The same worker, run once under
// callgrind, counts the instructions of its frames, which load does not change. Depends on
// POSIX (fork, pipes, posix_spawn), Google Benchmark and, for the counts, valgrind.
#pragma once

#include <benchmark/benchmark.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

// What a worker does: prepare() once, then frames(n) for each batch asked of it.
struct Variant {
    std::function<void()> prepare;
    std::function<void(long frames)> frames;
};

// Runs one batch of a variant's frames; the one function callgrind counts (see instructions()).
[[gnu::noinline]] inline void countedFrames(const Variant& variant, long frames) { variant.frames(frames); }

class Worker {
public:
    // cpu: the processor the worker keeps to (negative: any).
    Worker(const Variant& variant, int cpu) {
        int down[2], up[2];
        if (pipe(down) != 0 || pipe(up) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(down[1]);
            close(up[0]);
            if (cpu >= 0) {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                sched_setaffinity(0, sizeof one, &one);
            }
            serve(variant, down[0], up[1]);
        }
        close(down[0]);
        close(up[1]);
        toWorker_ = down[1];
        fromWorker_ = up[0];
    }
    ~Worker() {
        const long stop = 0;
        if (toWorker_ >= 0 && write(toWorker_, &stop, sizeof stop) == sizeof stop) waitpid(pid_, nullptr, 0);
        if (toWorker_ >= 0) close(toWorker_);
        if (fromWorker_ >= 0) close(fromWorker_);
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Nanoseconds per frame over a batch of frames; nothing when the worker is gone.
    std::optional<double> batch(long frames) {
        double ns = 0;
        if (pid_ <= 0 || write(toWorker_, &frames, sizeof frames) != sizeof frames ||
            read(fromWorker_, &ns, sizeof ns) != sizeof ns)
            return std::nullopt;
        return ns;
    }

private:
    [[noreturn]] static void serve(const Variant& variant, int in, int out) {
        variant.prepare();
        long frames = 0;
        while (read(in, &frames, sizeof frames) == sizeof frames && frames > 0) {
            const auto start = std::chrono::steady_clock::now();
            countedFrames(variant, frames);
            const double ns =
                std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / frames;
            if (write(out, &ns, sizeof ns) != sizeof ns) break;
        }
        _exit(0);
    }

    pid_t pid_ = -1;
    int toWorker_ = -1;
    int fromWorker_ = -1;
};

// Idle time of each processor so far, from /proc/stat (in clock ticks; empty when unreadable).
inline std::vector<long long> idleTicks() {
    std::ifstream in("/proc/stat");
    std::vector<long long> idle;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("cpu", 0) != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9') continue;
        std::istringstream fields(line);
        std::string name;
        long long user = 0, nice = 0, system = 0, idleTime = 0;
        fields >> name >> user >> nice >> system >> idleTime;
        idle.push_back(idleTime);
    }
    return idle;
}

// The processor this process may use that was idlest over a short look; -1 when unknown.
inline int idlestProcessor() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return -1;
    const std::vector<long long> before = idleTicks();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::vector<long long> after = idleTicks();
    int best = -1;
    long long bestIdle = -1;
    for (std::size_t cpu = 0; cpu < std::min(before.size(), after.size()) && cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed) || after[cpu] - before[cpu] <= bestIdle) continue;
        bestIdle = after[cpu] - before[cpu];
        best = static_cast<int>(cpu);
    }
    return best;
}

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The variants' medians, ns per frame, from rounds of one batch each in turn; empty when a
// worker failed. A batch is sized from a first one to take about batchMs.
inline std::vector<double> interleaved(const std::vector<Variant>& variants, int rounds, double batchMs) {
    std::vector<std::unique_ptr<Worker>> workers;
    const int cpu = idlestProcessor();
    for (const Variant& v : variants) workers.push_back(std::make_unique<Worker>(v, cpu));
    std::vector<long> sizes;
    for (auto& w : workers) {
        const auto first = w->batch(16);
        if (!first) return {};
        sizes.push_back(std::max(1L, static_cast<long>(batchMs * 1e6 / std::max(*first, 1.0))));
    }
    std::vector<std::vector<double>> times(workers.size());
    for (int round = 0; round < rounds; ++round)
        for (std::size_t i = 0; i < workers.size(); ++i) {
            // The order turns each round, so no variant always follows the same one.
            const std::size_t k = (i + static_cast<std::size_t>(round)) % workers.size();
            const auto ns = workers[k]->batch(sizes[k]);
            if (!ns) return {};
            times[k].push_back(*ns);
        }
    std::vector<double> medians;
    for (const auto& t : times) medians.push_back(median(t));
    return medians;
}

// Worker mode for the instruction counts: `PROGRAM --count-instructions VARIANT FRAMES` runs
// one variant's frames in this process; returns true when argv asked for it (main then exits).
inline bool countInstructionsIfAsked(int argc, char** argv, const std::vector<Variant>& variants) {
    if (argc != 4 || std::string(argv[1]) != "--count-instructions") return false;
    const std::size_t which = std::strtoul(argv[2], nullptr, 10);
    const long frames = std::strtol(argv[3], nullptr, 10);
    if (which >= variants.size() || frames <= 0) std::exit(2);
    variants[which].prepare();
    countedFrames(variants[which], frames);
    return true;
}

// The running program's file, for running it again under valgrind.
inline std::string thisProgram() {
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/self/exe", ignored).string();
}

// Instructions per frame of one variant, counted by callgrind over `frames` frames after the
// variant is prepared; nothing when valgrind is missing or fails.
inline std::optional<double> instructionsPerFrame(const std::string& program, std::size_t variant, long frames) {
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("zorbolt-bench-callgrind-" + std::to_string(getpid()));
    const std::vector<std::string> args{"valgrind",
                                        "--tool=callgrind",
                                        "--toggle-collect=*countedFrames*",
                                        "--callgrind-out-file=" + out.string(),
                                        "--quiet",
                                        program,
                                        "--count-instructions",
                                        std::to_string(variant),
                                        std::to_string(frames)};
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, "valgrind", nullptr, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) != pid ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    std::ifstream in(out);
    std::string line;
    std::optional<double> total;
    while (std::getline(in, line))
        if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0)
            total = std::strtod(line.c_str() + line.find(':') + 1, nullptr);
    std::filesystem::remove(out);
    if (!total) return std::nullopt;
    return *total / static_cast<double>(frames);
}

// The main() of a benchmark program with variants: counts one variant's instructions when
// asked to (see above), runs the benchmarks otherwise.
inline int runBenchmarks(int argc, char** argv, const std::vector<Variant>& variants) {
    if (countInstructionsIfAsked(argc, argv, variants)) return 0;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
