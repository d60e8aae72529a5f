#pragma once

#include <string>
#include <vector>

namespace orv::bench {

// Wall time and peak resident memory, of this process or of a child command.
class ResourceMeter {
public:
    struct Usage {
        double seconds = 0;
        double peak_mb = 0;  // the highest resident set size seen
        double cpu_seconds =
            0;  // user + system time: what the run cost, however loaded the machine
        bool ok = true;
        std::string error;
    };

    // Starts measuring this process: resets the kernel's peak-RSS mark when it can.
    void start();
    Usage stop() const;
    // Whether start() could reset the mark (otherwise the peak is the process's since start-up).
    bool peak_was_reset() const { return reset_; }

    static double current_rss_mb();
    // The kernel's peak-RSS mark of this process, and resetting it to the current RSS.
    static double peak_mb_since_reset();
    static void reset_peak();
    // This process's user + system time so far, all threads.
    static double cpu_seconds();
    // Runs `argv` (searched in PATH), waiting for it; its own peak RSS is reported
    // (sampled every few milliseconds).
    static Usage run(const std::vector<std::string>& argv);
    static bool available(const std::string& program);

private:
    double started_ = 0;
    double cpu_started_ = 0;
    bool reset_ = false;
};

}  // namespace orv::bench
