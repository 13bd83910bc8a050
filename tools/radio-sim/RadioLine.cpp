#include "tools/radio-sim/RadioLine.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>

namespace {

using TSteady = std::chrono::steady_clock;

TSteady::duration Milliseconds(double ms) {
    return std::chrono::duration_cast<TSteady::duration>(std::chrono::duration<double, std::milli>(ms));
}

// How long a reply may wait for room in the terminal before it is dropped (nobody reads the
// port and its input queue is full).
constexpr int SendGuardMs = 1000;
// Before the last piece of a reply the line's thread wakes this much early and waits the rest
// on the processor.
constexpr std::chrono::microseconds ActiveWait{100};

std::runtime_error Failure(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

bool WriteWithGuard(int fd, const std::string& bytes) {
    const auto deadline = TSteady::now() + std::chrono::milliseconds(SendGuardMs);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put > 0) {
            done += std::size_t(put);
            continue;
        }
        if (put < 0 && errno != EAGAIN && errno != EINTR) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TSteady::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, int(left.count()));
    }
    return true;
}

} // namespace

std::string RadioPortDirectory() {
    const char* ports = std::getenv("KOV571_PORTS");
    if (ports != nullptr && *ports != '\0') return ports;
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config/kov571/ports";
}

TRadioLine::~TRadioLine() { Stop(); }

void TRadioLine::Start(int portNumber) {
    if (FThread.joinable() || FMaster >= 0) throw std::logic_error("the line is already started");
    FUnplugged = false;
    FPullAsked = false;
    FMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    try {
        if (FMaster < 0 || grantpt(FMaster) != 0 || unlockpt(FMaster) != 0)
            throw Failure("cannot make a pseudo-terminal");
        char name[256];
        if (ptsname_r(FMaster, name, sizeof name) != 0) throw Failure("cannot name the pseudo-terminal");
        FDevicePath = name;
        FSlave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (FSlave < 0) throw Failure("cannot open " + FDevicePath);
        termios raw{};
        if (tcgetattr(FSlave, &raw) != 0) throw Failure("cannot read the settings of " + FDevicePath);
        cfmakeraw(&raw);
        if (tcsetattr(FSlave, TCSANOW, &raw) != 0) throw Failure("cannot set " + FDevicePath + " raw");
        fcntl(FMaster, F_SETFL, fcntl(FMaster, F_GETFL) | O_NONBLOCK);
        FWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (FWake < 0) throw Failure("cannot make an event");
        // Watched only after the line's own open. Without the watch (the system's limit of them
        // reached) the line serves all the same; a program that ends without closing its port
        // then leaves the port barred to others until the line stops.
        FWatch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (FWatch >= 0 && inotify_add_watch(FWatch, name, IN_OPEN | IN_CLOSE) < 0) {
            close(FWatch);
            FWatch = -1;
        }
        Register(portNumber);
    } catch (...) {
        CloseTerminal();
        throw;
    }
    {
        std::lock_guard<std::mutex> lock(FCoreLock);
        FCore.PlugIn();
    }
    FStart = FClock.Now();
    FThread = std::thread([this] { Run(); });
}

void TRadioLine::PullCable() {
    if (!FThread.joinable()) return;
    FPullAsked = true;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t put = write(FWake, &one, sizeof one);
    FThread.join();
}

void TRadioLine::Stop() {
    if (FThread.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t put = write(FWake, &one, sizeof one);
        FThread.join();
    }
    Unregister();
    CloseTerminal();
}

double TRadioLine::Elapsed(TSteady::time_point at) const {
    return std::chrono::duration<double, std::milli>(at - FStart).count();
}

void TRadioLine::Run() {
    // The radio keeps its own time, whatever else the machine is busy with: where the system
    // allows it, the line's thread runs before ordinary threads (it only ever waits, reads and
    // writes a few bytes). Elsewhere it stays an ordinary thread.
    sched_param priority{};
    priority.sched_priority = sched_get_priority_min(SCHED_FIFO);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
    char chunk[4096];
    // The line's own time: when the last byte the program sent has come down the line. What the
    // program sends takes the line's time, paced or not: the radio has a byte only 1.146 ms after
    // the one before it, so a command is complete once all its bytes have come (no radio answers
    // a command before it has it). The reply is timed from then on, whenever this thread gets to
    // run: a thread that wakes late (a busy machine) sends what is due at once instead of pushing
    // the whole timetable back, as the real line and radio would not wait for it either.
    TSteady::time_point lineFree{};
    for (;;) {
        pollfd fds[3] = {{FWake, POLLIN, 0}, {FMaster, POLLIN, 0}, {FWatch, POLLIN, 0}};
        if (poll(fds, 3, -1) < 0 && errno != EINTR) return;
        if (fds[0].revents & POLLIN) {
            if (FPullAsked.exchange(false)) {
                {
                    std::lock_guard<std::mutex> lock(FCoreLock);
                    FCore.PullCable(Elapsed(FClock.Now()));
                }
                Unplug();
            }
            return;
        }
        if (fds[2].revents & POLLIN) TakeOpensAndCloses();
        if (!(fds[1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const TSteady::time_point woke = FClock.Now();
        const ssize_t got = read(FMaster, chunk, sizeof chunk);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        // The line keeps its own slave open, so the master never hangs up by itself; should it
        // fail all the same, there is nothing left to serve.
        if (got <= 0) return;
        TRadioOutput output;
        {
            std::lock_guard<std::mutex> lock(FCoreLock);
            // Set with the core held, before the core notes anything of these bytes.
            FAnswering = true;
            lineFree = std::max(lineFree, FClock.Now());
            lineFree += Milliseconds(double(got) * TRadioCore::PacedByteMs);
            output = FCore.Feed(std::string(chunk, std::size_t(got)), Elapsed(lineFree));
            if (output.Ended && OnEnded) OnEnded(FCore);
        }
        if (OnRead) OnRead(woke, !output.Chunks.empty());
        if (!output.Chunks.empty() && BeforeAnswer) BeforeAnswer();
        if (output.Unplug) {
            // What the radio answered before the cable went still goes out.
            if (!output.Chunks.empty()) Send(output, lineFree);
            Unplug();
            FAnswering = false;
            return;
        }
        Send(output, lineFree);
        FAnswering = false;
    }
}

void TRadioLine::Send(const TRadioOutput& output, TSteady::time_point from) {
    // The reply's last piece (noise meant for before the next command may follow it).
    std::size_t last = output.Chunks.size();
    for (std::size_t i = 0; i < output.Chunks.size(); ++i)
        if (!output.Chunks[i].BeforeCommand) last = i;
    TSteady::time_point due = from;
    bool noted = false;
    std::size_t sent = 0;
    for (std::size_t i = 0; i < output.Chunks.size(); ++i) {
        const TRadioChunk& chunk = output.Chunks[i];
        if (i > 0 && BeforePiece) BeforePiece(sent);
        sent += chunk.Bytes.size();
        due += Milliseconds(chunk.DelayMs);
        if (due > FClock.Now()) {
            // The system wakes a sleeping thread some tens of microseconds after its time. The
            // reply is complete with its last piece, and the program waits for that one: it goes
            // out on time, with the last stretch waited for on the processor.
            if (i == last && FSystemClock) {
                if (due - ActiveWait > FClock.Now()) FClock.SleepUntil(due - ActiveWait);
                while (FClock.Now() < due) {
                }
            } else {
                FClock.SleepUntil(due);
            }
        }
        if (chunk.BeforeCommand) {
            // This thread woke too late for the noise to come before the program's next command:
            // that has begun to come, and noise now would come after it.
            pollfd command{FMaster, POLLIN, 0};
            if (poll(&command, 1, 0) > 0) {
                if (!std::exchange(noted, true)) {
                    std::lock_guard<std::mutex> lock(FCoreLock);
                    FCore.NoteFault(Elapsed(FClock.Now()), "noise not sent: the next command came first");
                }
                continue;
            }
        }
        const TSteady::time_point sent = FClock.Now();
        if (FPacketMs > 0) {
            // The adapter hands over what came on the line with its next packet: the bytes came at
            // their time, so those of one packet's span go together, however long this thread
            // waited for the packet before.
            const TSteady::duration packet = Milliseconds(FPacketMs);
            const TSteady::time_point handed = FStart + (due - FStart + packet - TSteady::duration(1)) / packet * packet;
            if (handed > FClock.Now()) FClock.SleepUntil(handed);
        }
        if (!WriteWithGuard(FMaster, chunk.Bytes)) return;
        const double lateMs = std::chrono::duration<double, std::milli>(sent - due).count();
        if (i == last && lateMs > 1.0 && OnSentLate) OnSentLate(Elapsed(sent), lateMs);
    }
}

void TRadioLine::TakeOpensAndCloses() {
    // The exclusive mode is the terminal's, not a descriptor's, and the kernel drops it only with
    // the terminal, which the line's own descriptor keeps: a program that set it and ended without
    // clearing it would bar every later open but the super-user's. So whenever a close is the
    // latest of the slave's opens and closes noted, the mode goes. Should the port still be held
    // (beside a holder in exclusive mode only the super-user can have opened it), the holder loses
    // the mode, not the port, and the program's own lock still keeps out a second program. A
    // close noted before an open that followed it leaves the mode to the new holder. Opens that
    // were refused are not noted.
    alignas(inotify_event) char events[4096];
    bool closed = false;
    for (;;) {
        const ssize_t got = read(FWatch, events, sizeof events);
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            // Events lost to a full queue: which came last is unknown, and a port barred to all is
            // the worse mistake.
            if (event->mask & (IN_CLOSE | IN_Q_OVERFLOW))
                closed = true;
            else if (event->mask & IN_OPEN)
                closed = false;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    if (closed) ioctl(FSlave, TIOCNXCL);
}

void TRadioLine::Unplug() {
    // As when the cable is pulled: the device goes away under the program.
    Unregister();
    CloseTerminal();
    FUnplugged = true;
}

void TRadioLine::Register(int portNumber) {
    const std::string directory = RadioPortDirectory();
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    const int first = portNumber > 0 ? portNumber : 1;
    const int last = portNumber > 0 ? portNumber : 256;
    for (int number = first; number <= last; ++number) {
        const std::string entry = directory + "/COM" + std::to_string(number);
        // symlink never replaces what is there.
        if (symlink(FDevicePath.c_str(), entry.c_str()) == 0) {
            FPortNumber = number;
            FEntryPath = entry;
            FRegistered = true;
            return;
        }
        if (errno != EEXIST) throw Failure("cannot register " + entry);
    }
    if (portNumber > 0)
        throw std::runtime_error("COM" + std::to_string(portNumber) + " is already in the port directory " +
                                 directory + "; remove its entry or choose another number");
    throw std::runtime_error("no free port number in the port directory " + directory);
}

void TRadioLine::Unregister() {
    if (!FRegistered.exchange(false)) return;
    char target[4096];
    const ssize_t length = readlink(FEntryPath.c_str(), target, sizeof target - 1);
    if (length >= 0 && std::string(target, std::size_t(length)) == FDevicePath) unlink(FEntryPath.c_str());
}

void TRadioLine::CloseTerminal() {
    for (int* fd : {&FWatch, &FSlave, &FMaster}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    if (FWake >= 0 && !FThread.joinable()) {
        close(FWake);
        FWake = -1;
    }
}
