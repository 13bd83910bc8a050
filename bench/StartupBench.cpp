// Start-up as the user waits for it: from starting the process to the main window with the
// channel table shown, painted and exposed on the display, beside two yardsticks started the
// same way: a bare Qt window of the same size built straight on Qt (bench/BareQtWindow.cpp, the
// floor any program showing a window with Qt pays) and the platform's empty window (our layers
// with one empty form, bench/EmptyWindow.cpp). Each is started as a separate process with
// KOV571_FIRST_PAINT_FILE set: it writes the monotonic clock's reading there once its window is
// painted and exposed and then quits. A run's time is that reading less the time just before
// the process was spawned.
//
// One benchmark per display (offscreen, and the X display named by DISPLAY, skipped without
// one; the benchmark script runs this program under xvfb-run) and per cache state. Each
// iteration starts the three programs one after the other, in an order that turns round from
// one iteration to the next, so that load from other work on the machine falls on all three
// alike; the medians of each and the ratios of the program's medians to the bare Qt window's
// are counters. The iteration time is the program's.
//
// A cold run first drops every file the program opens (its executable, the shared libraries,
// Qt's plugins, fonts, configuration) from the page cache, the same for each of the three: the
// files are those a first run under strace opened; their pages go by posix_fadvise DONTNEED
// (pages that another running process maps stay, as they stay for a user starting the program
// on a running desktop). The counter "dropped_MiB" says how much of the program's files was no
// longer cached when its run began. Without strace only the executables are dropped.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace {

long long MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

// A home and port directory of the run's own, so nothing of the user's is read or written.
struct TScratch {
    TScratch() {
        char pattern[] = "/tmp/kov571-startup-bench-XXXXXX";
        Dir = mkdtemp(pattern);
        std::filesystem::create_directories(Dir + "/home");
        std::filesystem::create_directories(Dir + "/ports");
        std::filesystem::create_directories(Dir + "/runtime");
        std::filesystem::permissions(Dir + "/runtime", std::filesystem::perms::owner_all);
    }
    ~TScratch() { std::filesystem::remove_all(Dir); }
    std::string Dir;
};

// Asks the system to drop the file's cached pages; returns the MiB of it not cached afterwards.
double DropFromCache(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return 0;
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    double notCached = 0;
    const off_t size = lseek(fd, 0, SEEK_END);
    const long page = sysconf(_SC_PAGESIZE);
    if (size > 0)
        if (void* map = mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, fd, 0); map != MAP_FAILED) {
            std::vector<unsigned char> resident(size_t((size + page - 1) / page));
            if (mincore(map, size_t(size), resident.data()) == 0)
                for (unsigned char r : resident)
                    if (!(r & 1)) notCached += double(page);
            munmap(map, size_t(size));
        }
    close(fd);
    return notCached / (1024.0 * 1024.0);
}

struct TRun {
    bool Ok = false;
    std::string Error;
    double FirstPaintMs = 0;
    double PeakMiB = 0;
    double CpuMs = 0;
};

std::vector<std::string> Environment(const std::string& platform, const TScratch& scratch,
                                     const std::string& stampFile) {
    std::vector<std::string> env;
    auto replaced = [](const std::string& entry) {
        for (const char* name : {"HOME=", "QT_QPA_PLATFORM=", "KOV571_", "XDG_RUNTIME_DIR="})
            if (entry.rfind(name, 0) == 0) return true;
        return false;
    };
    for (char** e = environ; *e; ++e)
        if (!replaced(*e)) env.push_back(*e);
    env.push_back("HOME=" + scratch.Dir + "/home");
    env.push_back("XDG_RUNTIME_DIR=" + scratch.Dir + "/runtime");
    env.push_back("KOV571_PORTS=" + scratch.Dir + "/ports");
    env.push_back("QT_QPA_PLATFORM=" + platform);
    env.push_back("KOV571_FIRST_PAINT_FILE=" + stampFile);
    return env;
}

// Starts argv[0] with the environment and waits for it to end.
bool Spawn(std::vector<std::string> args, std::vector<std::string> env, int& status, rusage& usage,
           std::string& error) {
    std::vector<char*> argv, envp;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
        error = "cannot start " + args[0];
        return false;
    }
    if (wait4(pid, &status, 0, &usage) != pid) {
        error = "lost the process";
        return false;
    }
    return true;
}

TRun RunOnce(const std::string& program, const std::string& platform, const TScratch& scratch) {
    TRun run;
    const std::string stampFile = scratch.Dir + "/first-paint";
    std::filesystem::remove(stampFile);
    std::vector<std::string> env = Environment(platform, scratch, stampFile);
    int status = 0;
    rusage usage{};
    const long long start = MonotonicNs();
    if (!Spawn({program}, std::move(env), status, usage, run.Error)) return run;
    run.PeakMiB = double(usage.ru_maxrss) / 1024.0;
    run.CpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        run.Error = program + (WIFSIGNALED(status) ? " died of signal " + std::to_string(WTERMSIG(status))
                                                   : " exited with " + std::to_string(WEXITSTATUS(status)));
        return run;
    }
    long long stamp = 0;
    std::ifstream in(stampFile);
    if (!(in >> stamp)) {
        run.Error = program + " quit without reporting its first paint";
        return run;
    }
    run.FirstPaintMs = double(stamp - start) / 1e6;
    run.Ok = true;
    return run;
}

// The regular files a run of the program opens (from a run under strace), the executable first;
// the run's own scratch files are left out.
std::vector<std::string> FilesOpened(const std::string& program, const std::string& platform,
                                     const TScratch& scratch) {
    std::vector<std::string> files{program};
    const std::string trace = scratch.Dir + "/trace";
    const std::string stampFile = scratch.Dir + "/first-paint";
    int status = 0;
    rusage usage{};
    std::string error;
    if (!Spawn({"strace", "-f", "-qq", "-e", "trace=open,openat", "-o", trace, program},
               Environment(platform, scratch, stampFile), status, usage, error) ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return files;
    std::set<std::string> seen{program};
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        const auto open = line.find('"');
        const auto close = open == std::string::npos ? open : line.find('"', open + 1);
        const auto result = line.rfind("= ");
        if (close == std::string::npos || result == std::string::npos || line[result + 2] == '-') continue;
        const std::string path = line.substr(open + 1, close - open - 1);
        struct stat info {};
        if (path.rfind(scratch.Dir, 0) == 0 || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (seen.insert(path).second) files.push_back(path);
    }
    std::filesystem::remove(trace);
    return files;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct TSubject {
    TSubject(const char* name, std::string program) : Name(name), Program(std::move(program)) {}
    const char* Name;
    std::string Program;
    std::vector<std::string> Files; // dropped before a cold run
    std::vector<double> Ms, CpuMs;
    double PeakMiB = 0, DroppedMiB = 0;
};

void StartUp(benchmark::State& state, const char* platform, bool cold) {
    if (std::string(platform) == "xcb" && !getenv("DISPLAY")) {
        state.SkipWithError("no X display (run under xvfb-run)");
        return;
    }
    TScratch scratch;
    TSubject subjects[] = {{"program", KOV_PROGRAM}, {"bare", KOV_BARE_QT_WINDOW}, {"empty", KOV_EMPTY_WINDOW}};
    for (TSubject& subject : subjects)
        subject.Files = cold ? FilesOpened(subject.Program, platform, scratch) : std::vector<std::string>{};
    size_t round = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < 3; ++i) {
            TSubject& subject = subjects[(round + i) % 3];
            double dropped = 0;
            for (const std::string& file : subject.Files)
                dropped += DropFromCache(file);
            const TRun run = RunOnce(subject.Program, platform, scratch);
            if (!run.Ok) {
                state.SkipWithError(run.Error.c_str());
                return;
            }
            if (&subject == &subjects[0]) state.SetIterationTime(run.FirstPaintMs / 1000.0);
            subject.Ms.push_back(run.FirstPaintMs);
            subject.CpuMs.push_back(run.CpuMs);
            subject.PeakMiB = std::max(subject.PeakMiB, run.PeakMiB);
            subject.DroppedMiB += dropped;
        }
        ++round;
    }
    for (TSubject& subject : subjects) {
        const std::string name = subject.Name;
        state.counters[name + "_ms"] = Median(subject.Ms);
        // The processor time of the whole run, which other load on the machine disturbs less.
        state.counters[name + "_cpu_ms"] = Median(subject.CpuMs);
        state.counters[name + "_peak_MiB"] = subject.PeakMiB;
        if (cold) {
            state.counters[name + "_dropped_MiB"] = subject.DroppedMiB / double(state.iterations());
            state.counters[name + "_dropped_files"] = double(subject.Files.size());
        }
    }
    const TSubject& program = subjects[0];
    const TSubject& bare = subjects[1];
    if (Median(bare.Ms) > 0) state.counters["ratio_to_bare"] = Median(program.Ms) / Median(bare.Ms);
    if (bare.PeakMiB > 0) state.counters["peak_ratio_to_bare"] = program.PeakMiB / bare.PeakMiB;
}

void BM_StartUp(benchmark::State& state, const char* platform) { StartUp(state, platform, false); }
void BM_ColdStartUp(benchmark::State& state, const char* platform) { StartUp(state, platform, true); }

} // namespace

BENCHMARK_CAPTURE(BM_StartUp, offscreen, "offscreen")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_StartUp, xcb, "xcb")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_ColdStartUp, offscreen, "offscreen")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_ColdStartUp, xcb, "xcb")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();
