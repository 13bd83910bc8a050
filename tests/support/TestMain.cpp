// The main of every test executable: the runtime starts from fixed English settings, so no
// test depends on the machine's language. CTest runs a whole suite in one process; so that a
// test still finds the process as if it ran alone, each test gets a fresh directory as its
// HOME (with XDG_CONFIG_HOME in it) and TMPDIR, removed after it, and a watchdog names a test
// that runs too long and ends the process, so a hang in a suite still says which test hung.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/runtime/FormatSettings.h"
#include "platform/runtime/Heap.h"
#include "platform/runtime/SysInfo.h"
#include "tests/support/TestSupport.h"

namespace {

// AddressSanitizer's allocator replaces the C library's and takes no settings.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SanitizerAllocates = true;
#else
constexpr bool SanitizerAllocates = false;
#endif

// The whole number from 1 to 999,999 in the environment variable `name`, else `otherwise`.
int EnvironmentNumber(const char* name, int otherwise) {
    const char* text = std::getenv(name);
    if (text != nullptr) {
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && value > 0 && value < 1000000) return int(value);
    }
    return otherwise;
}

// Seconds one test may run before the watchdog ends the process: $KOV_TEST_TIMEOUT, or 120.
int TestTimeoutSeconds() { return EnvironmentNumber("KOV_TEST_TIMEOUT", 120); }

// How often the watchdog looks at the threads, and how many times the limit a test may take in
// real time, however busy the machine.
constexpr std::chrono::milliseconds kSamplePeriod(200);
constexpr int kRealTimeFactor = 5;

// How long each thread of the process has waited for a processor, in nanoseconds, by its id (the
// second field of Linux's /proc/self/task/<id>/schedstat); empty where the system does not say.
std::map<pid_t, std::uint64_t> ThreadWaits() {
    std::map<pid_t, std::uint64_t> waits;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return waits;
    while (const dirent* entry = readdir(tasks)) {
        const pid_t thread = pid_t(std::atol(entry->d_name));
        if (thread <= 0) continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", int(thread));
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char text[128];
        const ssize_t length = read(fd, text, sizeof text - 1);
        close(fd);
        if (length <= 0) continue;
        text[length] = '\0';
        unsigned long long ran = 0, waited = 0;
        if (std::sscanf(text, "%llu %llu", &ran, &waited) == 2) waits[thread] = waited;
    }
    closedir(tasks);
    return waits;
}

// Held while the watchdog looks at the threads, and taken by every fork (pthread_atfork) until
// it is made: the look allocates memory, and a child forked meanwhile would find the allocator
// locked for good (the sanitizers' allocator does not see to that itself).
std::mutex& ForkGuard() {
    static std::mutex guard;
    static const bool registered = [] {
        return pthread_atfork([] { guard.lock(); }, [] { guard.unlock(); }, [] { guard.unlock(); }) == 0;
    }();
    (void)registered;
    return guard;
}

// Ends the process when a test runs too long, naming it. A test is given the limit in the time it
// could run: real time, less the time it spent waiting for a processor (on a busy machine, a
// test's threads wait in the run queue for much of it), taken for each stretch between two looks
// at the threads as the longest that any one of its threads waited in it. A test blocked for good
// (a deadlock) waits for no processor, so it is ended after the limit whatever the load; one that
// keeps running is ended once it has run for the limit; and none runs longer than kRealTimeFactor
// times the limit in real time. The time a child process waits for a processor is not known here
// and counts as the test's. Measures steady time, not the runtime's clock, which tests may put on
// manual.
class TWatchdog {
public:
    explicit TWatchdog(int seconds)
        : FLimit(std::chrono::seconds(seconds)), FRealLimit(FLimit * kRealTimeFactor) {
        ForkGuard();
        // The process's signals are the tests': the watchdog's thread takes none of them.
        sigset_t all, before;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &before);
        FThread = std::thread([this] { Run(); });
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    ~TWatchdog() {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FStop = true;
        }
        FChanged.notify_all();
        FThread.join();
    }

    void Start(std::string name) {
        std::map<pid_t, std::uint64_t> waits = ThreadWaits();
        std::lock_guard<std::mutex> lock(FMutex);
        FName = std::move(name);
        FStarted = FLooked = std::chrono::steady_clock::now();
        FWaits = std::move(waits);
        FWaited = std::chrono::nanoseconds(0);
        FRunning = true;
        FChanged.notify_all();
    }

    void Stop() {
        std::lock_guard<std::mutex> lock(FMutex);
        FRunning = false;
        FChanged.notify_all();
    }

private:
    void Run() {
        const pid_t self = gettid();
        std::unique_lock<std::mutex> lock(FMutex);
        while (!FStop) {
            if (!FRunning) {
                FChanged.wait(lock);
                continue;
            }
            FChanged.wait_for(lock, kSamplePeriod);
            if (!FRunning || FStop) continue;
            lock.unlock();
            {
                std::lock_guard<std::mutex> quiet(ForkGuard());
                Look(self);
            }
            lock.lock();
        }
    }

    // Adds what the test's threads waited for a processor since the last look (the longest wait
    // of one of them; a thread not seen then started since), and ends the process where the test
    // has run too long.
    void Look(pid_t self) {
        std::map<pid_t, std::uint64_t> waits = ThreadWaits();
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard<std::mutex> lock(FMutex);
        if (!FRunning) return;
        std::uint64_t longest = 0;
        for (const auto& [thread, waited] : waits) {
            if (thread == self) continue;
            const auto before = FWaits.find(thread);
            const std::uint64_t since = before == FWaits.end() ? 0 : before->second;
            if (waited > since) longest = std::max(longest, waited - since);
        }
        FWaits.swap(waits);
        // A thread's wait is counted when it gets a processor, so it may include some of the
        // stretch before; none counts for more than the stretch.
        FWaited += std::min<std::chrono::nanoseconds>(std::chrono::nanoseconds(longest), now - FLooked);
        FLooked = now;
        const auto real = now - FStarted;
        const bool ran = real - FWaited >= FLimit;
        if (!ran && real < FRealLimit) return;
        const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(real).count();
        const long long waited = std::chrono::duration_cast<std::chrono::seconds>(FWaited).count();
        if (ran)
            std::fprintf(
                stderr,
                "\n[  TIMEOUT ] %s has run for more than %lld s (%lld s in all, of which it waited %lld s "
                "for a processor); ending the process\n",
                FName.c_str(), static_cast<long long>(FLimit.count()), seconds, waited);
        else
            std::fprintf(
                stderr,
                "\n[  TIMEOUT ] %s has taken more than %lld s in all (of which it waited %lld s for a "
                "processor); ending the process\n",
                FName.c_str(), static_cast<long long>(FRealLimit.count()), waited);
        std::fflush(stderr);
        std::fflush(stdout);
        std::abort();
    }

    const std::chrono::seconds FLimit;
    const std::chrono::seconds FRealLimit;
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::string FName;
    std::chrono::steady_clock::time_point FStarted;
    std::chrono::steady_clock::time_point FLooked; // the last look
    std::map<pid_t, std::uint64_t> FWaits; // each thread's wait at the last look
    std::chrono::nanoseconds FWaited{0};   // what the test's threads waited in all
    bool FRunning = false;
    bool FStop = false;
    std::thread FThread;
};

// A directory of each test's own as HOME and TMPDIR while it runs.
class TTestEnvironment : public ::testing::EmptyTestEventListener {
public:
    explicit TTestEnvironment(TWatchdog& watchdog) : FWatchdog(watchdog) {}

    void OnTestStart(const ::testing::TestInfo& info) override {
        FWatchdog.Start(std::string(info.test_suite_name()) + "." + info.name());
        // The platform's own texts are English whatever the machine's locale; a test of the
        // Chinese ones sets it.
        SetUserMessagesLocale("en_US.UTF-8");
        FDir = std::make_unique<testsupport::TempDir>();
        const std::string home = FDir->File("home");
        const std::string tmp = FDir->File("tmp");
        std::filesystem::create_directory(home);
        std::filesystem::create_directory(tmp);
        FHome = std::make_unique<testsupport::ScopedEnv>("HOME", home.c_str());
        // The user's settings folder follows, whatever the machine's environment names.
        FConfig = std::make_unique<testsupport::ScopedEnv>("XDG_CONFIG_HOME", (home + "/.config").c_str());
        // The user's state folder (the save journal's) too.
        FState = std::make_unique<testsupport::ScopedEnv>("XDG_STATE_HOME", (home + "/.local/state").c_str());
        FTmp = std::make_unique<testsupport::ScopedEnv>("TMPDIR", tmp.c_str());
    }

    void OnTestEnd(const ::testing::TestInfo&) override {
        FTmp.reset();
        FState.reset();
        FConfig.reset();
        FHome.reset();
        FDir.reset();
        FWatchdog.Stop();
    }

private:
    TWatchdog& FWatchdog;
    std::unique_ptr<testsupport::TempDir> FDir;
    std::unique_ptr<testsupport::ScopedEnv> FHome;
    std::unique_ptr<testsupport::ScopedEnv> FConfig;
    std::unique_ptr<testsupport::ScopedEnv> FState;
    std::unique_ptr<testsupport::ScopedEnv> FTmp;
};

}  // namespace

int main(int argc, char** argv) {
    // The program's allocation policy, chosen as its main block chooses it, so that the tests
    // allocate as the program does.
    if (!UseSteadyHeap() && !SanitizerAllocates) {
        std::fprintf(stderr, "the memory allocator refused the program's heap settings\n");
        return 1;
    }
    FormatSettings = DefaultFormatSettings();
    ::testing::InitGoogleTest(&argc, argv);
    TWatchdog watchdog(TestTimeoutSeconds());
    ::testing::UnitTest::GetInstance()->listeners().Append(new TTestEnvironment(watchdog));
    const int result = RUN_ALL_TESTS();
    // CTest counts a run that passed as passed whatever it skipped: where it names an exit code for
    // runs that skipped tests and failed none, that code says so, and its summary lists the run.
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    const int skippedCode = EnvironmentNumber("KOV_TEST_SKIPPED_EXIT_CODE", 0);
    if (result == 0 && skippedCode > 0 && unit.skipped_test_count() > 0) return skippedCode;
    return result;
}
