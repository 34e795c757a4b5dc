// Replays inputs through a fuzz target without libFuzzer, so that a g++ build can run what the fuzzer found.
//
//   fuzz-NAME [--limits] [--sample N] PATH...
//
// A path is an input or a folder of them. `--sample N` takes N inputs, evenly spread over the sorted names, from each
// folder named after it (0, the default, takes all); a path that does not exist is passed over. `--limits` runs each
// input in a child process and fails one that takes more than a second of processor time, or whose peak resident
// memory grows by more than 64 MiB plus ten times its size. Processor time, not wall time: a busy machine stretches
// the one and not the other.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kLongestInput{1000};
constexpr long kBaseMemoryKiB = 64 * 1024;
constexpr long kMemoryPerInputByte = 10;

std::vector<uint8_t> Contents(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> Sample(const fs::path& folder, size_t count)
{
    std::vector<fs::path> inputs;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            inputs.push_back(entry.path());
    }
    std::ranges::sort(inputs);
    if (count == 0 || inputs.size() <= count)
        return inputs;
    std::vector<fs::path> taken;
    for (size_t i = 0; i < count; ++i)
        taken.push_back(inputs[i * inputs.size() / count]);
    return taken;
}

/// The resident memory now, in KiB.
long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

void Run(const std::vector<uint8_t>& input)
{
    // A copy of exactly its size, so that the address checker sees a read past its end.
    const auto copy = std::make_unique<uint8_t[]>(input.size());
    std::copy(input.begin(), input.end(), copy.get());
    LLVMFuzzerTestOneInput(copy.get(), input.size());
}

std::chrono::milliseconds ProcessorTime(const rusage& usage)
{
    const auto of = [](const timeval& time) {
        return std::chrono::seconds(time.tv_sec) + std::chrono::microseconds(time.tv_usec);
    };
    return std::chrono::duration_cast<std::chrono::milliseconds>(of(usage.ru_utime) + of(usage.ru_stime));
}

/// Runs the input in a child process and says what it took. False when it failed or went over a limit.
bool RunMeasured(const fs::path& path, const std::vector<uint8_t>& input)
{
    const long before = ResidentKiB();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return false;
    }
    if (child == 0) {
        Run(input);
        std::fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const std::chrono::milliseconds took = ProcessorTime(usage);
    const long grew = usage.ru_maxrss - before;
    const long allowed = kBaseMemoryKiB + long(input.size()) * kMemoryPerInputByte / 1024;
    const bool ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const bool withinLimits = took <= kLongestInput && grew <= allowed;
    if (!ended || !withinLimits) {
        std::printf("%s: %zu bytes, %lld ms of processor time, peak memory +%ld KiB (at most %ld)%s\n", path.c_str(),
                    input.size(), static_cast<long long>(took.count()), grew, allowed,
                    ended ? "" : ", did not end normally");
    }
    return ended && withinLimits;
}

} // namespace

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    bool limits = false;
    size_t sample = 0;
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--limits") {
            limits = true;
        } else if (word == "--sample" && i + 1 < argc) {
            sample = std::stoul(argv[++i]);
        } else if (fs::is_directory(word)) {
            std::ranges::copy(Sample(word, sample), std::back_inserter(inputs));
        } else if (fs::is_regular_file(word)) {
            inputs.emplace_back(word);
        } else if (word.rfind("--", 0) == 0) {
            std::fprintf(stderr, "%s: unknown option %s\n", argv[0], word.c_str());
            return 2;
        }
        // A target may have no regression inputs or no seeds yet.
    }
    // What the target makes once is made before the children are forked, so that they share it.
    LLVMFuzzerTestOneInput(nullptr, 0);

    size_t failed = 0;
    long slowest = 0;
    for (const fs::path& path : inputs) {
        const std::vector<uint8_t> input = Contents(path);
        if (limits) {
            failed += !RunMeasured(path, input);
            continue;
        }
        const auto start = Clock::now();
        Run(input);
        slowest = std::max<long>(slowest,
                                 std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    }
    std::printf("%zu inputs replayed, %zu over the limits%s\n", inputs.size(), failed,
                limits ? "" : (", slowest " + std::to_string(slowest) + " ms").c_str());
    return failed == 0 ? 0 : 1;
}
