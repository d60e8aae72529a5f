#include "resource_meter.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orv::bench {
namespace {

double now_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double seconds_of(const rusage& u) {
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double status_kb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0) {
            std::istringstream fields(line.substr(std::string(field).size()));
            double kb = 0;
            fields >> kb;
            return kb;
        }
    }
    return 0;
}

}  // namespace

void ResourceMeter::start() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";  // resets VmHWM to the current RSS (Linux 4.0 and later)
    clear.flush();
    reset_ = static_cast<bool>(clear);
    started_ = now_seconds();
    cpu_started_ = cpu_seconds();
}

double ResourceMeter::cpu_seconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return seconds_of(u);
}

ResourceMeter::Usage ResourceMeter::stop() const {
    Usage u;
    u.seconds = now_seconds() - started_;
    u.peak_mb = status_kb("VmHWM:") / 1024.0;
    u.cpu_seconds = cpu_seconds() - cpu_started_;
    return u;
}

double ResourceMeter::peak_mb_since_reset() {
    return status_kb("VmHWM:") / 1024.0;
}

void ResourceMeter::reset_peak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

double ResourceMeter::current_rss_mb() {
    return status_kb("VmRSS:") / 1024.0;
}

bool ResourceMeter::available(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

ResourceMeter::Usage ResourceMeter::run(const std::vector<std::string>& argv) {
    Usage u;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const double start = now_seconds();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        u.ok = false;
        u.error = "cannot start " + argv[0];
        return u;
    }
    // The child's own high-water mark, read while it runs: its rusage would
    // also count this (much larger) process, whose memory it shared until exec.
    const std::string status_file = "/proc/" + std::to_string(pid) + "/status";
    double peak_kb = 0;
    int status = 0;
    rusage used{};
    for (;;) {
        std::ifstream in(status_file);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("VmHWM:", 0) == 0)
                peak_kb = std::max(peak_kb, std::atof(line.c_str() + 6));
        }
        const pid_t done = ::wait4(pid, &status, WNOHANG, &used);
        if (done == pid) break;
        ::usleep(5000);
    }
    u.seconds = now_seconds() - start;
    u.peak_mb = peak_kb / 1024.0;
    u.cpu_seconds = seconds_of(used);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        u.ok = false;
        u.error = argv[0] + " failed";
    }
    return u;
}

}  // namespace orv::bench
