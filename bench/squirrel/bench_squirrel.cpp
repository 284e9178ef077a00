// Runs each benchmark program under our interpreter (tools/sq) and under Lua 5.4. Every
// program times its own workload with the interpreter's processor clock and prints the
// seconds, so process start-up and compilation stay out of the figures; it also checks its
// result and fails on a wrong one. After the runs, the ratios (ours / Lua's) are printed with
// their geometric mean.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const char *const kPrograms[] = {"fib", "loop", "tables", "sort", "string", "methods"};

// Runs `program script`, returns the seconds it printed; false with a reason on failure.
bool RunTimed(const std::string &program, const std::string &script, double *seconds, std::string *error)
{
    int fds[2];
    if (pipe(fds) != 0) {
        *error = "pipe failed";
        return false;
    }
    pid_t pid = fork();
    if (pid < 0) {
        *error = "fork failed";
        return false;
    }
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execl(program.c_str(), program.c_str(), script.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *error = program + " " + script + " failed";
        return false;
    }
    char *end = nullptr;
    *seconds = std::strtod(out.c_str(), &end);
    if (end == out.c_str() || *seconds <= 0) {
        *error = "no timing printed by " + script;
        return false;
    }
    return true;
}

void RunProgram(benchmark::State &state, const std::string &program, const std::string &script)
{
    for (auto _ : state) {
        double seconds = 0;
        std::string error;
        if (!RunTimed(program, script, &seconds, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(seconds);
    }
}

// Keeps the mean time of every run for the summary.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Iteration && r.iterations > 0)
                seconds[r.run_name.function_name] = r.real_accumulated_time / double(r.iterations);
    }
};

} // namespace

int main(int argc, char **argv)
{
    const std::string dir = VELMOR_BENCH_PROGRAMS;
    for (const char *name : kPrograms) {
        benchmark::RegisterBenchmark((std::string(name) + "/squirrel").c_str(), RunProgram,
                                     std::string(VELMOR_SQ_RUNNER), dir + "/" + name + ".nut")
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string(name) + "/lua").c_str(), RunProgram,
                                     std::string(VELMOR_LUA_RUNNER), dir + "/" + name + ".lua")
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-10s %12s %12s %8s\n", "program", "squirrel ms", "lua ms", "ratio");
    double logSum = 0;
    int count = 0;
    for (const char *name : kPrograms) {
        auto ours = reporter.seconds.find(std::string(name) + "/squirrel");
        auto lua = reporter.seconds.find(std::string(name) + "/lua");
        if (ours == reporter.seconds.end() || lua == reporter.seconds.end())
            continue;
        double ratio = ours->second / lua->second;
        std::printf("%-10s %12.2f %12.2f %8.2f\n", name, ours->second * 1e3, lua->second * 1e3, ratio);
        logSum += std::log(ratio);
        ++count;
    }
    if (count > 0)
        std::printf("%-10s %12s %12s %8.2f\n", "geomean", "", "", std::exp(logSum / count));
    benchmark::Shutdown();
    return 0;
}
