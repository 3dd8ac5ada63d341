// Speed of the storage core: INI reads of unchanged and changed files, INI writes, and the value
// store, on a profile's Any.ini of 10,000 keys (about 400 KB) and a page file of 20 keys. Each
// figure that has a target is printed after the benchmark table with its ratio and verdict.
//
//   build/bench/startup/bench_storage [--benchmark_filter=...] [--benchmark_repetitions=1]

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "IniFile.h"
#include "MGeneric.h"
#include "MMain.h"
#include "WriteBehind.h"

namespace {

struct Fixture {
    std::string folder;
    std::string anyFile;
    std::string pageFile;
    std::string pageUrl = "http://contest.example.com/enter/form.php?id=7";
    std::string anyKey = "field05000";  // in the middle of Any.ini
    std::string pageKey = "field10";

    Fixture()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vandrix-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        MMain::g_sUserFolder = folder;
        MMain::SetCurrentProfileSource([] { return 0; });
        anyFile = folder + "/zAny.ini";
        pageFile = folder + "/" + MMain::URL2INIFile(pageUrl);
        std::string any = "[Any]\r\n";
        for (int i = 0; i < 10000; ++i) {
            char line[64];
            std::snprintf(line, sizeof line, "field%05d=value number %05d for a form\r\n", i, i);
            any += line;
        }
        Write(anyFile, any);
        std::string page = "[URL]\r\nLastVisit=2026-12-18 15:07:00\r\nVisits=12\r\n[" + pageUrl + "]\r\n";
        for (int i = 0; i < 20; ++i)
            page += "field" + std::to_string(i) + "=page value " + std::to_string(i) + "\r\n";
        Write(pageFile, page);
        Settle();
    }
    ~Fixture() { std::filesystem::remove_all(folder); }

    static void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

    // Gives both files a modification time well in the past, as data files have between visits
    // to their page: the cache trusts a file only once its time stamp has settled.
    void Settle() const
    {
        const timespec past[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
        ::utimensat(AT_FDCWD, anyFile.c_str(), past, 0);
        ::utimensat(AT_FDCWD, pageFile.c_str(), past, 0);
    }
};

Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

const std::string& FileOf(const benchmark::State& state)
{
    return state.range(0) == 0 ? TheFixture().anyFile : TheFixture().pageFile;
}

void SetLabel(benchmark::State& state)
{
    state.SetLabel(state.range(0) == 0 ? "Any.ini, 10000 keys" : "page file, 20 keys");
}

std::string SectionOf(const benchmark::State& state)
{
    return state.range(0) == 0 ? "Any" : TheFixture().pageUrl;
}

std::string KeyOf(const benchmark::State& state)
{
    return state.range(0) == 0 ? TheFixture().anyKey : TheFixture().pageKey;
}

std::string RawRead(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    ::fstat(fd, &st);
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return bytes;
}

// Changes the file's time stamp (its bytes stay) so that the next read must read it again.
void Touch(const std::string& path, long& tick)
{
    const timespec t[2] = {{1'600'000'000 + ++tick, 0}, {1'600'000'000 + tick, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), t, 0);
}

void BM_ReadIniUnchanged(benchmark::State& state)
{
    const std::string& file = FileOf(state);
    const std::string section = SectionOf(state), key = KeyOf(state);
    TheFixture().Settle();
    for (auto _ : state)
        benchmark::DoNotOptimize(MGeneric::ReadINI(section, key, "", file));
    SetLabel(state);
}

void BM_ReadIniChanged(benchmark::State& state)
{
    const std::string& file = FileOf(state);
    const std::string section = SectionOf(state), key = KeyOf(state);
    long tick = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Touch(file, tick);
        state.ResumeTiming();
        benchmark::DoNotOptimize(MGeneric::ReadINI(section, key, "", file));
    }
    TheFixture().Settle();
    SetLabel(state);
}

void BM_RawRead(benchmark::State& state)
{
    const std::string& file = FileOf(state);
    long tick = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Touch(file, tick);  // the same pause as the changed-file read, for a fair comparison
        state.ResumeTiming();
        benchmark::DoNotOptimize(RawRead(file));
    }
    TheFixture().Settle();
    SetLabel(state);
}

// What any atomic save must do at least: the same bytes to a temporary file in the same folder,
// flushed to disk and renamed over the file.
void RawAtomicWrite(const std::string& file, const std::string& bytes)
{
    std::string temp = file + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
    ::rename(temp.c_str(), file.c_str());
}

void BM_GetValueFallback(benchmark::State& state)
{
    Fixture& f = TheFixture();
    f.Settle();
    for (auto _ : state)
        benchmark::DoNotOptimize(MMain::GetValue(f.pageUrl, f.anyKey, ""));  // not in the page file
    state.SetLabel("page file, then Any.ini");
}

void BM_SetValue(benchmark::State& state)
{
    Fixture& f = TheFixture();
    long n = 0;
    for (auto _ : state)
        MMain::SetValue(f.pageUrl, f.anyKey, "typed " + std::to_string(++n));
    f.Settle();
    state.SetLabel("page file and Any.ini");
}

// A read right after the program's own write of the file, as the fill and the status line read.
void BM_ReadIniAfterOwnWrite(benchmark::State& state)
{
    const std::string& file = FileOf(state);
    const std::string section = SectionOf(state), key = KeyOf(state);
    for (int i = 0; i < 8; ++i)
        benchmark::DoNotOptimize(MGeneric::ReadINI(section, key, "", file));
    long n = 0;
    for (auto _ : state) {
        MGeneric::WriteINI(section, "other", "written " + std::to_string(++n), file);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(MGeneric::ReadINI(section, key, "", file));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    TheFixture().Settle();
    SetLabel(state);
}

// The floor of a read right after a write: the one stat any check of the file needs, made right
// after a raw atomic write of the same bytes (the write leaves the caches it used cold).
void BM_StatAfterRawWrite(benchmark::State& state)
{
    const std::string& file = FileOf(state);
    const std::string bytes = RawRead(file);
    for (auto _ : state) {
        RawAtomicWrite(file, bytes);
        struct stat st {};
        const auto start = std::chrono::steady_clock::now();
        ::stat(file.c_str(), &st);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    IniFile::ClearCache();
    TheFixture().Settle();
    SetLabel(state);
}

BENCHMARK(BM_ReadIniUnchanged)->Arg(0)->Arg(1);
BENCHMARK(BM_StatAfterRawWrite)->Arg(0)->Iterations(300)->UseManualTime();
BENCHMARK(BM_ReadIniAfterOwnWrite)->Arg(0)->Iterations(300)->UseManualTime();
BENCHMARK(BM_ReadIniChanged)->Arg(0)->Arg(1);
BENCHMARK(BM_RawRead)->Arg(0)->Arg(1);
BENCHMARK(BM_GetValueFallback);
BENCHMARK(BM_SetValue)->MinTime(0.3);

// Keeps the real time per iteration of every run, to print the ratios after the table.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // With repetitions the median counts, otherwise the single run.
        for (const Run& run : runs) {
            const double micros = run.GetAdjustedRealTime() * MicrosecondsPer(run.time_unit);
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_medians[run.run_name.str()] = micros;
            else if (run.run_type == Run::RT_Iteration)
                m_microseconds[run.benchmark_name()] = micros;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The run whose name is `name` or starts with it and a '/' (options such as min_time).
    double us(const std::string& name) const
    {
        for (const auto& [run, micros] : m_medians)
            if (run == name || run.rfind(name + "/", 0) == 0)
                return micros;
        for (const auto& [run, micros] : m_microseconds)
            if (run == name || run.rfind(name + "/", 0) == 0)
                return micros;
        return -1;
    }

private:
    static double MicrosecondsPer(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kNanosecond: return 0.001;
        case benchmark::kMicrosecond: return 1;
        case benchmark::kMillisecond: return 1000;
        default: return 1e6;
        }
    }
    std::map<std::string, double> m_microseconds;
    std::map<std::string, double> m_medians;
};

void PrintTargets(const RecordingReporter& r)
{
    std::printf("\nTargets (real time per call):\n");
    for (const char* arg : {"0", "1"}) {
        const std::string what = std::string(arg) == "0" ? "Any.ini, 10000 keys" : "page file, 20 keys";
        const double unchanged = r.us(std::string("BM_ReadIniUnchanged/") + arg);
        const double changed = r.us(std::string("BM_ReadIniChanged/") + arg);
        const double raw = r.us(std::string("BM_RawRead/") + arg);
        if (unchanged >= 0)
            std::printf("  %-20s ReadINI, unchanged file: %9.2f us            (target <= 10 us)   %s\n", what.c_str(),
                        unchanged, unchanged <= 10 ? "met" : "MISSED");
        if (changed >= 0 && raw > 0)
            std::printf("  %-20s ReadINI, changed file:   %9.2f us, raw read %9.2f us, ratio %.2f (target <= 3)   %s\n",
                        what.c_str(), changed, raw, changed / raw, changed / raw <= 3 ? "met" : "MISSED");
    }
    if (const double own = r.us("BM_ReadIniAfterOwnWrite/0"); own >= 0)
        std::printf("  %-20s ReadINI, right after own WriteINI: %9.2f us (unchanged read %.2f us; floor: one stat right "
                    "after a raw atomic write %.2f us) (target <= 10 us) %s\n",
                    "Any.ini, 10000 keys", own, r.us("BM_ReadIniUnchanged/0"), r.us("BM_StatAfterRawWrite/0"),
                    own <= 10 ? "met" : "MISSED");
    if (const double get = r.us("BM_GetValueFallback"); get >= 0)
        std::printf("  GetValue falling back to Any.ini: %9.2f us\n", get);
    if (const double set = r.us("BM_SetValue"); set >= 0)
        std::printf("  SetValue writing both files:      %9.2f us\n", set);
}

// WriteINI against the raw atomic write of the same file, interleaved: the two alternate (and
// which goes first alternates too), so that the disk's moments of fsync latency fall on both
// sides alike. Prints the medians of each side and of the ratios of neighbouring pairs.
void PrintWriteComparison()
{
    constexpr int kPairs = 400;
    std::printf("\nWrites, interleaved (WriteINI, raw, raw, WriteINI, ...; %d pairs, medians):\n", kPairs);
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    Fixture& f = TheFixture();
    for (int arg : {0, 1}) {
        const std::string& file = arg == 0 ? f.anyFile : f.pageFile;
        const std::string section = arg == 0 ? "Any" : f.pageUrl, key = arg == 0 ? f.anyKey : f.pageKey;
        std::vector<double> ini, raw, ratios;
        long n = 0;
        const auto timed = [](const auto& write) {
            const auto start = std::chrono::steady_clock::now();
            write();
            return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        };
        const auto writeIni = [&] { MGeneric::WriteINI(section, key, "new value " + std::to_string(++n), file); };
        for (int i = 0; i < 20; ++i)
            writeIni();  // warm-up
        const std::string bytes = RawRead(file);
        const auto writeRaw = [&] { RawAtomicWrite(file, bytes); };
        for (int i = 0; i < kPairs; ++i) {
            double a = 0, b = 0;
            if (i % 2 == 0) {
                a = timed(writeIni);
                b = timed(writeRaw);
            } else {
                b = timed(writeRaw);
                a = timed(writeIni);
            }
            ini.push_back(a);
            raw.push_back(b);
            ratios.push_back(a / b);
        }
        IniFile::ClearCache();
        f.Settle();
        const double ratio = median(ratios);
        std::printf("  %-20s WriteINI: %9.2f us, raw write %9.2f us, ratio of pairs %.2f (target <= 1.5) %s\n",
                    arg == 0 ? "Any.ini, 10000 keys" : "page file, 20 keys", median(ini), median(raw), ratio,
                    ratio <= 1.5 ? "met" : "MISSED");
    }
}

// Typing 40 characters at 10 keys a second into one field, on a clock the loop moves, with the
// event loop's Tick run whenever it is due; the focus leaves the field at the end. Prints the
// bytes written per keystroke beside what rewriting both files on every keystroke would write.
void PrintBytesPerKeystroke()
{
    std::printf("\nBytes written while typing 40 characters at 10 keys/s into one field (then Tab):\n");
    std::printf("  %-10s %12s %14s %14s %10s %16s %s\n", "Any keys", "two files", "files written", "journal",
                "per key", "every key full", "target (total <= 5 x two files)");
    for (int keys : {1000, 10000, 50000}) {
        std::string pattern = (std::filesystem::temp_directory_path() / "vandrix-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        const std::string folder = pattern;
        MMain::g_sUserFolder = folder;
        std::string any = "[Any]\r\n";
        for (int i = 0; i < keys; ++i)
            any += "field" + std::to_string(i) + "=value number " + std::to_string(i) + " for a form\r\n";
        Fixture::Write(folder + "/zAny.ini", any);
        const std::string url = "http://contest.example.com/enter/form.php?id=7";
        const std::string page = folder + "/" + MMain::URL2INIFile(url);
        Fixture::Write(page, "[" + url + "]\r\nfield1=page value\r\n");
        IniFile::ClearCache();
        WriteBehind::Reset();
        auto now = WriteBehind::Clock::now();
        WriteBehind::SetClock([&now] { return now; });
        std::string typed;
        for (int i = 0; i < 40; ++i) {
            typed += static_cast<char>('a' + i % 26);
            MMain::SetValue(url, "fullname", typed);
            WriteBehind::RunUntil(now, now + std::chrono::milliseconds(100));
        }
        MMain::FlushValues();
        WriteBehind::SetClock(nullptr);
        const auto w = WriteBehind::Written();
        const std::size_t two = any.size() + std::filesystem::file_size(page);
        const std::size_t total = w.fileBytes + w.journalBytes;
        std::printf("  %-10d %12zu %8zu (%2zux) %14zu %10zu %16zu %s\n", keys, two, w.fileBytes, w.fileWrites,
                    w.journalBytes, total / 40, 40 * two, total <= 5 * two ? "met" : "MISSED");
        std::filesystem::remove_all(folder);
    }
    WriteBehind::Reset();
    MMain::g_sUserFolder = TheFixture().folder;
}

}  // namespace

int main(int argc, char** argv)
{
    // File-system timings drift while a benchmark runs (the disk's queue, the inode allocator):
    // by default every benchmark runs five times, interleaved at random, and the medians count.
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    const auto given = [&](std::string_view flag) {
        for (int i = 1; i < argc; ++i)
            if (std::string_view(argv[i]).rfind(flag, 0) == 0)
                return true;
        return false;
    };
    if (!given("--benchmark_repetitions"))
        args.insert(args.begin() + 1, {repetitions.data(), interleave.data(), aggregates.data()});
    argc = static_cast<int>(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TheFixture();
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintTargets(reporter);
    PrintWriteComparison();
    PrintBytesPerKeystroke();
    benchmark::Shutdown();
    return 0;
}
