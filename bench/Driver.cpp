// Runs the benchmark children, each measured thing in a process of its own,
// and prints one table of figures against their references and bars.
//
//   vn_bench_driver --bin DIR --file TEXTFILE [--runs N] [--startup-runs N]
//                   [--watch SECONDS] [--scroll-runs N] [--timeout SECONDS]
//                   [--long-line FILE] [--big-file FILE] [--large-file FILE]
//                   [--legacy FILE --legacy-utf8 FILE] [--replace WHAT/WITH]
//                   [--only open|startup|recovery|keys|long-lines|replace-all|wrap]
//
// --runs: repeats of each open measurement (median reported); --scroll-runs:
// how many of them also press Ctrl+End while wrapping; --startup-runs: starts
// of each start-up program; --watch: seconds of background wrapping watched;
// --timeout: seconds after which a child is killed and the run fails;
// --long-line (repeatable): a file of one long line, opened with word wrap off
// and on, with the freeze after each key on it; files up to 4 MiB are held to
// the bars of a 2 MB line (editable within 0.5 s, 50 ms a key), larger ones to
// those of a 20 MB line (2 s, 200 ms), and those over 64 MiB to a key within
// 100 ms (editable within 2 s); --only long-lines: only the files of one long
// line (part of open); --only recovery: only the freeze while
// the recovery file of the modified file is written (part of open);
// --only replace-all: only Replace All of WHAT by WITH (--replace, letters
// only; default er/e_r, about 2 million matches in the generated 100 MB file)
// through the Find and Replace dialog, word wrap off and on: until done,
// rewrapping included, against `sed s/WHAT/WITH/g` on the same file in the C
// locale (matching case, its fastest: the generated text has no match in
// another case, so the result is the same), and the peak memory with its
// undo step against the file's size (part of open);
// --only keys: only the freeze after each key on the file (and on --big-file,
// a file ten times larger), word wrap off and on, each without and with a
// screen reader asking for the text at the caret after every key (part of
// open); --only wrap: only the open with word wrap on until every line is
// wrapped, on the editor's layout threads and on one, of the file and of
// --big-file (part of open).
// --large-file (repeatable): a file of gigabytes (bench/run.sh --large makes
// one of 3 GB), opened with word wrap off and on against its read, and with
// the freeze after each key on it as on --big-file (part of open and keys).
//
// Every child runs on the offscreen platform with its own XDG_CONFIG_HOME,
// XDG_DATA_HOME, XDG_CACHE_HOME, XDG_STATE_HOME, XDG_RUNTIME_DIR (mode 0700)
// and HOME in a temporary folder, so no user settings are read or written,
// and no recovery file lands among the user's.
//
// Exit status: 0 when every bar is met, 1 when one is missed, 2 on an error.

#include "BenchReport.h"

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Starts each benchmark program as a child process and turns the key=value lines it prints into
// rows of one pass/fail table. runChild is the path for every measurement: it spawns the child
// inside an IsolatedEnvironment, reads its output until it ends, and throws a Failure if it went
// wrong. The measure functions repeat such runs, reduce them with collect and median, print the
// raw figures at once and hand the judged ones to the shared Table. main parses the options, runs
// the chosen measurements in a fixed order and prints the table last, so a Failure on the way
// leaves the table unprinted.
extern char **environ;

namespace {

using Values = std::map<std::string, std::string>;

// Seconds one child may take until its output ends. main sets it while parsing the options, before
// the first child starts, and runChild reads it for each deadline.
int childTimeoutSeconds = 900;

// The outcome of one finished child: what it printed itself, and what the driver measured from
// outside.
struct ChildRun
{
    // Kept as text, because some values are only printed; number() converts the others when they
    // are needed.
    Values values;
    std::int64_t spawnNs = 0;
    // Covers the child's whole life, so it can be higher than a peak the child reports about
    // itself halfway through.
    long peakKib = 0; // ru_maxrss of the whole child, as its parent sees it
};

// An error that makes the figures worthless, such as a child that fails or leaves out a key. main
// catches it and ends with status 2, which keeps it apart from a missed bar.
class Failure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A temporary folder with the XDG folders a child may write to.
class IsolatedEnvironment
{
public:
    // Creates the folder tree on disk, then prepares the variables that point a child at it.
    IsolatedEnvironment()
    {
        // mkdtemp writes the unique name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/vn-bench-XXXXXX";
        if (!mkdtemp(pattern))
            throw Failure(std::string("mkdtemp: ") + std::strerror(errno));
        m_root = pattern;
        for (const char *sub : {"config", "data", "cache", "state", "runtime", "home"}) {
            const std::string path = m_root + "/" + sub;
            if (mkdir(path.c_str(), 0700) != 0)
                throw Failure("mkdir " + path + ": " + std::strerror(errno));
        }
        // These names serve twice in environment(): they filter the inherited variables and are
        // then added with the values below.
        m_overrides = {
            {"QT_QPA_PLATFORM", "offscreen"},
            {"XDG_CONFIG_HOME", m_root + "/config"},
            {"XDG_DATA_HOME", m_root + "/data"},
            {"XDG_CACHE_HOME", m_root + "/cache"},
            {"XDG_STATE_HOME", m_root + "/state"},
            {"XDG_RUNTIME_DIR", m_root + "/runtime"},
            {"HOME", m_root + "/home"},
        };
    }
    // Deletes the whole tree, child.log included, so a child must have ended before its
    // environment goes out of scope.
    ~IsolatedEnvironment()
    {
        // FTW_DEPTH visits the contents before their folder, since remove() fails on a folder that
        // still has entries. FTW_PHYS keeps the walk from following symbolic links, so a link a
        // child left behind is removed itself and its target is not touched. 16 is the number of
        // folders nftw may hold open at once.
        nftw(
            m_root.c_str(),
            [](const char *path, const struct stat *, int, FTW *) { return remove(path); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
    // The destructor deletes the folder, so a copy would delete it a second time, perhaps while
    // the other object still uses it.
    IsolatedEnvironment(const IsolatedEnvironment &) = delete;
    IsolatedEnvironment &operator=(const IsolatedEnvironment &) = delete;

    std::string root() const { return m_root; }

    // The driver's own environment with the overrides; a session manager is
    // left out so no child registers with the user's session.
    std::vector<std::string> environment() const
    {
        std::vector<std::string> result;
        for (char **entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            // An entry without an equals sign makes find return npos, and substr then takes the
            // whole entry as the name.
            const std::string name = text.substr(0, text.find('='));
            // The inherited value is dropped before the override is added, because a variable
            // listed twice would leave it to the child's library which of the two counts.
            if (m_overrides.count(name) || name == "SESSION_MANAGER")
                continue;
            result.push_back(text);
        }
        for (const auto &[name, value] : m_overrides)
            result.push_back(name + "=" + value);
        return result;
    }

private:
    std::string m_root;
    std::map<std::string, std::string> m_overrides;
};

// Splits at newlines and then at the first equals sign of each line, so a value may contain
// further equals signs: "a=b=c" gives key "a" and value "b=c". Lines without one are skipped,
// which lets a child print other text too. When a key comes twice, the later value wins.
Values parseValues(const std::string &text)
{
    Values values;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // The last line counts even when no newline ends it; pos then becomes text.size() + 1,
        // which ends the loop.
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(pos, end - pos);
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
        pos = end + 1;
    }
    return values;
}

// Joins the arguments with spaces for an error message. Nothing is quoted, so the text is for
// reading and not for pasting into a shell.
std::string describe(const std::vector<std::string> &args)
{
    std::string text;
    for (const std::string &arg : args) {
        if (!text.empty())
            text += ' ';
        text += arg;
    }
    return text;
}

// Starts the child, collects its standard output and waits for its end. The
// spawn time is taken just before the process is created.
ChildRun runChild(const std::vector<std::string> &args, const IsolatedEnvironment &isolated)
{
    // Both ends are close-on-exec, so the child keeps just the duplicate that becomes its standard
    // output. Another copy of the write end left open in the child could hold back the end of file
    // the loop below waits for.
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        throw Failure(std::string("pipe: ") + std::strerror(errno));
    const std::string logPath = isolated.root() + "/child.log";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    // Errors go to a file, so they neither mix with the key=value lines nor block the child on a
    // full pipe that nobody reads. O_TRUNC empties the log for each child, so a failure shows the
    // text of that child alone.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    // The pointers lead into args, which outlives the spawn. The casts are needed because
    // posix_spawn takes pointers to non-const char.
    std::vector<char *> argv;
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    // Kept in a named variable because envp points into its strings; they have to live until
    // posix_spawn has returned.
    const std::vector<std::string> env = isolated.environment();
    std::vector<char *> envp;
    for (const std::string &entry : env)
        envp.push_back(const_cast<char *>(entry.c_str()));
    envp.push_back(nullptr);

    ChildRun run;
    pid_t pid = 0;
    // Start-up times are counted from this moment, so the cost of creating the process is part of
    // them, while the preparation above is not.
    run.spawnNs = vnbench::monotonicNs();
    // posix_spawn does not search PATH, so args[0] must be a path to the program. It returns the
    // error number itself and does not report through errno, which is why strerror gets its result
    // below.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The driver has to give up its own write end: while it stays open, read() would never report
    // the end of the child's output.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        throw Failure("cannot start " + args[0] + ": " + std::strerror(spawned));
    }

    // A child that hangs is killed, so the run ends with an error instead
    // of never.
    std::string output;
    char buffer[4096];
    // One deadline for all of the output, fixed before the loop, so a child that keeps printing
    // does not extend its time.
    const std::int64_t deadline =
        vnbench::monotonicNs() + std::int64_t(childTimeoutSeconds) * 1000000000;
    bool timedOut = false;
    for (;;) {
        const std::int64_t left = deadline - vnbench::monotonicNs();
        if (left <= 0) {
            timedOut = true;
            // The killed child is still collected by wait4 below, so no zombie process stays
            // behind.
            kill(pid, SIGKILL);
            break;
        }
        pollfd readable{pipeFds[0], POLLIN, 0};
        // Waits for at most one second and then looks at the deadline again. The added millisecond
        // rounds up: with 0.4 ms left the plain division gives 0, and poll would return at once
        // and spin; with 2.5 ms left it waits 3 ms.
        const int ready = poll(&readable, 1, int(std::min<std::int64_t>(left / 1000000 + 1, 1000)));
        if (ready < 0 && errno != EINTR)
            break;
        // Either the wait ran out or a signal interrupted it; both go back to the deadline check.
        if (ready <= 0)
            continue;
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means that all write ends are closed, which normally happens when the child exits.
        if (got <= 0)
            break;
        output.append(buffer, std::size_t(got));
    }
    close(pipeFds[0]);

    int status = 0;
    rusage usage{};
    // wait4 rather than waitpid, because it also returns the resource usage of this one child;
    // getrusage for children would give the largest peak among all children so far. The loop
    // repeats a wait that a signal interrupted.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.peakKib = usage.ru_maxrss;
    run.values = parseValues(output);
    // A child ended by a signal fails WIFEXITED, so a crash counts as a failure even when all
    // figures had been printed. The message shows the raw wait status, in which exit code 1
    // appears as 256 on Linux.
    if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string log;
        if (std::FILE *file = std::fopen(logPath.c_str(), "r")) {
            // The read buffer is reused here, since the child's output has already been copied
            // into a string.
            while (std::fgets(buffer, sizeof buffer, file))
                log += buffer;
            std::fclose(file);
        }
        throw Failure(
            describe(args) +
            (timedOut ? " timed out" : " failed (status " + std::to_string(status) + ")") + "\n" +
            output + log);
    }
    return run;
}

// Looks up a figure the caller cannot do without, so a missing key throws instead of counting as
// zero. Text that does not start with a number still converts to 0.
double number(const ChildRun &run, const std::string &key)
{
    const auto found = run.values.find(key);
    if (found == run.values.end())
        throw Failure("a child did not report " + key);
    return std::strtod(found->second.c_str(), nullptr);
}

// Takes its own copy to sort, so the caller's list keeps the order of the runs for printing. An
// even count gives the mean of the middle two: 1, 2, 3, 10 gives 2.5, while 1, 3, 5 gives 3. An
// empty list gives 0.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// One value per run in run order, unit unchanged; a single run without the key makes the whole
// measurement fail.
std::vector<double> collect(const std::vector<ChildRun> &runs, const std::string &key)
{
    std::vector<double> result;
    for (const ChildRun &run : runs)
        result.push_back(number(run, key));
    return result;
}

// The counterpart of collect for the peak the driver measured itself, in KiB.
std::vector<double> collectPeaks(const std::vector<ChildRun> &runs)
{
    std::vector<double> result;
    for (const ChildRun &run : runs)
        result.push_back(double(run.peakKib));
    return result;
}

// The pattern must contain exactly one conversion, and one for a double, since nothing checks it
// against the value. Results over 63 characters are cut off.
std::string format(const char *pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// The scale turns the stored unit into the printed one: 350000000 ns with scale 1e-9 and "%.3f"
// prints as 0.350.
std::string listOf(const std::vector<double> &values, const char *pattern, double scale)
{
    std::string text;
    for (double value : values) {
        if (!text.empty())
            text += ' ';
        text += format(pattern, value * scale);
    }
    return text;
}

// One table line, already formatted. Rows are filled by position, so the order of these fields
// must match the braces in Table and the header in print(); a new field also changes the column
// count of 6 used there.
struct Row
{
    std::string measure;
    std::string ours;
    std::string reference;
    std::string ratio;
    std::string bar;
    std::string result;
};

class Table
{
public:
    void add(Row row) { m_rows.push_back(std::move(row)); }

    // A ratio row: passes when ours/reference is at most `limit`. `pattern`
    // formats both figures, unit included.
    void ratio(const std::string &measure, double ours, double reference, const char *pattern,
               double limit, bool judged = true)
    {
        const double r = reference > 0 ? ours / reference : 0;
        const bool pass = r <= limit;
        if (judged && !pass)
            m_failed = true;
        add({measure, format(pattern, ours), format(pattern, reference), format("%.2fx", r),
             judged ? format(limit * 10 == double(int(limit * 10)) ? "<= %.1fx" : "<= %.2fx", limit)
                    : "-",
             judged ? (pass ? "PASS" : "FAIL") : "info"});
    }

    // A row held to a fixed limit: passes when `ours` is at most `limit`.
    void limit(const std::string &measure, double ours, const std::string &reference,
               const char *pattern, double limit)
    {
        // The reference is text for the reader here and takes no part in the decision. A value
        // equal to the limit passes.
        const bool pass = ours <= limit;
        if (!pass)
            m_failed = true;
        add({measure, format(pattern, ours), reference, "-", "<= " + format(pattern, limit),
             pass ? "PASS" : "FAIL"});
    }

    // A stall row: every run's longest gap (ns) must stay within `limitMs`;
    // shows the median and the worst run.
    void stall(const std::string &measure, const std::vector<double> &gapsNs, double limitMs)
    {
        // The list must hold at least one gap, because the result of max_element is dereferenced.
        // The worst run decides, not the median: gaps of 90, 120 and 600 ms show as "120.0 ms
        // (worst 600.0)" and miss a limit of 500 ms.
        const double worst = *std::max_element(gapsNs.begin(), gapsNs.end()) / 1e6;
        const bool pass = worst <= limitMs;
        if (!pass)
            m_failed = true;
        add({measure, format("%.1f ms", median(gapsNs) / 1e6) + format(" (worst %.1f)", worst),
             "10 ms timer", "-", format("<= %.0f ms", limitMs), pass ? "PASS" : "FAIL"});
    }

    void print() const
    {
        const Row header{"measure", "ours", "reference", "ratio", "bar", "result"};
        std::vector<std::size_t> widths(6, 0);
        auto fields = [](const Row &row) {
            return std::vector<const std::string *>{&row.measure, &row.ours, &row.reference,
                                                    &row.ratio,   &row.bar,  &row.result};
        };
        // A first pass over header and rows finds the widest cell of each column, so the second
        // pass can pad all lines alike.
        for (const Row *row : all(header))
            for (std::size_t k = 0; k < 6; ++k)
                widths[k] = std::max(widths[k], fields(*row)[k]->size());
        for (const Row *row : all(header)) {
            std::string line;
            for (std::size_t k = 0; k < 6; ++k) {
                std::string cell = *fields(*row)[k];
                cell.resize(widths[k], ' ');
                if (k)
                    line += " | ";
                line += cell;
            }
            std::printf("%s\n", line.c_str());
            // Compares addresses, not contents: all() puts the pointer to this very header first,
            // so the rule is drawn once, below it.
            if (row == &header) {
                std::string rule;
                // The joint "-|-" is as wide as the " | " between cells, which keeps the rule in
                // line with the columns.
                for (std::size_t k = 0; k < 6; ++k)
                    rule += std::string(k ? "-|-" : "") + std::string(widths[k], '-');
                std::printf("%s\n", rule.c_str());
            }
        }
    }
    bool failed() const { return m_failed; }

private:
    // Hands out pointers into m_rows, which stay valid only until the next add().
    std::vector<const Row *> all(const Row &header) const
    {
        std::vector<const Row *> rows{&header};
        for (const Row &row : m_rows)
            rows.push_back(&row);
        return rows;
    }

    std::vector<Row> m_rows;
    // Set by ratio, limit and stall when a bar is missed, and never cleared, so later passes do
    // not hide an earlier miss.
    bool m_failed = false;
};

struct Options
{
    std::string bin;
    std::string file;
    std::vector<std::string> longLineFiles;
    // The same text in a legacy encoding and in UTF-8.
    std::string legacyFile;
    std::string legacyUtf8File;
    int runs = 3;
    int startupRuns = 10;
    int watchSeconds = 10;
    int scrollRuns = 1;
    bool open = true;
    bool startup = true;
    bool recovery = true;
    bool keys = true;
    bool longLines = true;
    bool replaceAll = true;
    std::string replace = "er/e_r";
    bool wrap = false; // only the wrap measurement (also part of open)
    std::string bigFile;
    std::vector<std::string> largeFiles;
};

// Goes to standard error, so the figures on standard output can be redirected without it. Flushing
// standard output first keeps the two in order when both reach the same terminal.
void progress(const std::string &text)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", text.c_str());
}

// A file in a legacy encoding against the same text in UTF-8, both opened
// with word wrap off until editable: the time and the peak memory.
void measureLegacy(const Options &options, Table &table)
{
    IsolatedEnvironment isolated;
    const std::string open = options.bin + "/vn_bench_open";
    runChild({open, "read", options.legacyFile}, isolated);
    runChild({open, "read", options.legacyUtf8File}, isolated);
    std::vector<ChildRun> legacy, utf8;
    for (int i = 0; i < options.runs; ++i) {
        progress("legacy encoding, run " + std::to_string(i + 1) + " of " +
                 std::to_string(options.runs));
        legacy.push_back(runChild({open, "editor", options.legacyFile, "--wrap", "off"}, isolated));
        utf8.push_back(
            runChild({open, "editor", options.legacyUtf8File, "--wrap", "off"}, isolated));
    }
    const double mib = 1.0 / 1024.0;
    table.ratio("open 100 MB of Windows-1251, wrap off, against its text in UTF-8",
                median(collect(legacy, "time_ns")) / 1e9, median(collect(utf8, "time_ns")) / 1e9,
                "%.3f s", 2.0);
    table.ratio("  peak memory, whole process", median(collectPeaks(legacy)) * mib,
                median(collectPeaks(utf8)) * mib, "%.0f MiB", 2.0);
}

// Opening with word wrap on until every line is wrapped, with the editor's
// own number of layout threads against one (every line laid out on the
// interface thread, as before there were more), and against the same open
// with word wrap off for the time to editable: on the 100 MB file and on
// the one ten times larger.
void measureWrap(const Options &options, Table &table)
{
    IsolatedEnvironment isolated;
    const std::string open = options.bin + "/vn_bench_open";
    std::vector<std::string> files{options.file};
    if (!options.bigFile.empty())
        files.push_back(options.bigFile);
    for (std::size_t f = 0; f < files.size(); ++f) {
        const std::string &file = files[f];
        const bool big = f > 0;
        // One read first, so every measured run finds the file in the page cache.
        const ChildRun read = runChild({open, "read", file}, isolated);
        const double mb = number(read, "bytes") / (1024.0 * 1024.0);
        const int runs = big ? std::min(options.runs, 2) : options.runs;
        const std::string watch =
            std::to_string(big ? std::max(options.watchSeconds, 40) : options.watchSeconds);
        std::vector<ChildRun> threaded, single, off;
        for (int i = 0; i < runs; ++i) {
            progress(format("wrap %.0f MB, run ", mb) + std::to_string(i + 1) + " of " +
                     std::to_string(runs));
            threaded.push_back(
                runChild({open, "editor", file, "--wrap", "on", "--watch", watch}, isolated));
            single.push_back(runChild(
                {open, "editor", file, "--wrap", "on", "--watch", watch, "--layout-threads", "1"},
                isolated));
            off.push_back(runChild({open, "editor", file, "--wrap", "off"}, isolated));
        }
        // Wrapping is done when the number of display lines stops changing;
        // a change in the last second of the watch means it was not.
        bool done = true;
        for (const std::vector<ChildRun> *set : {&threaded, &single})
            for (const ChildRun &run : *set)
                if (number(run, "wrap_last_change_ns") > number(run, "watch_ns") - 1e9)
                    done = false;
        const std::string name = format("open %.0f MB, wrap on: until every line is wrapped", mb);
        const double wrapped = median(collect(threaded, "wrapped_ns")) / 1e9;
        if (!done) {
            table.add({name, format("> %.2f s", wrapped), "-", "-", "-",
                       "FAIL (not done within --watch)"});
            continue;
        }
        if (big)
            table.limit(name, wrapped, "bar: 1 GB within 3 s", "%.2f s", 3.0);
        else
            table.limit(name, wrapped, "bar: 0.6x Kate's 0.98 s", "%.2f s", 0.59);
        table.ratio("  against one layout thread", wrapped,
                    median(collect(single, "wrapped_ns")) / 1e9, "%.2f s", 1.0, false);
        table.ratio("  time to editable, against wrap off",
                    median(collect(threaded, "time_ns")) / 1e9,
                    median(collect(off, "time_ns")) / 1e9, "%.3f s", 1.1);
        table.ratio("  peak memory, against one layout thread",
                    median(collectPeaks(threaded)) / 1024.0, median(collectPeaks(single)) / 1024.0,
                    "%.0f MiB", 1.05);
        std::printf("wrap %.0f MB: until every line is wrapped s: %s; one layout thread: %s\n", mb,
                    listOf(collect(threaded, "wrapped_ns"), "%.3f", 1e-9).c_str(),
                    listOf(collect(single, "wrapped_ns"), "%.3f", 1e-9).c_str());
        std::printf("  editable s: %s; wrap off: %s; peak MiB: %s; one layout thread: %s\n",
                    listOf(collect(threaded, "time_ns"), "%.3f", 1e-9).c_str(),
                    listOf(collect(off, "time_ns"), "%.3f", 1e-9).c_str(),
                    listOf(collectPeaks(threaded), "%.0f", 1.0 / 1024.0).c_str(),
                    listOf(collectPeaks(single), "%.0f", 1.0 / 1024.0).c_str());
        std::printf("  max gap ms while wrapping: %s\n",
                    listOf(collect(threaded, "max_gap_ns"), "%.1f", 1e-6).c_str());
    }
}

void measureOpen(const Options &options, Table &table)
{
    IsolatedEnvironment isolated;
    const std::string open = options.bin + "/vn_bench_open";
    const std::string watch = std::to_string(options.watchSeconds);
    // One read first, so every measured run finds the file in the page cache.
    runChild({open, "read", options.file}, isolated);

    std::vector<ChildRun> reads, indexes, loads, hugeLoads, decodes, wrapOff, wrapOn, scroll;
    for (int i = 0; i < options.runs; ++i) {
        progress("open, run " + std::to_string(i + 1) + " of " + std::to_string(options.runs));
        reads.push_back(runChild({open, "read", options.file}, isolated));
        indexes.push_back(runChild({open, "index", options.file}, isolated));
        loads.push_back(runChild({open, "load", options.file}, isolated));
        hugeLoads.push_back(runChild({open, "load-huge", options.file}, isolated));
        decodes.push_back(runChild({open, "decode", options.file}, isolated));
        wrapOff.push_back(runChild({open, "editor", options.file, "--wrap", "off"}, isolated));
        wrapOn.push_back(
            runChild({open, "editor", options.file, "--wrap", "on", "--watch", watch}, isolated));
        if (i < options.scrollRuns)
            scroll.push_back(runChild(
                {open, "editor", options.file, "--wrap", "on", "--watch", watch, "--scroll-end"},
                isolated));
    }
    for (const ChildRun &run : reads)
        if (number(run, "valid") != 1)
            throw Failure("the data file is not valid UTF-8");

    const double fileKib = number(reads.front(), "bytes") / 1024.0;
    const double readTime = median(collect(reads, "time_ns")) / 1e9;
    const double offTime = median(collect(wrapOff, "time_ns")) / 1e9;
    const double onTime = median(collect(wrapOn, "time_ns")) / 1e9;
    const double offPeak = median(collectPeaks(wrapOff));
    const double offBefore = median(collect(wrapOff, "peak_before_kib"));
    const double onEditablePeak = median(collect(wrapOn, "peak_editable_kib"));
    const double onPeak = median(collectPeaks(wrapOn));
    const double onBefore = median(collect(wrapOn, "peak_before_kib"));
    const std::vector<double> stalls = collect(wrapOn, "max_gap_ns");
    const std::vector<double> scrollStalls = collect(scroll, "max_gap_ns");

    const double mib = 1.0 / 1024.0;
    const double fileMib = fileKib * mib;
    // Deciding the encoding and the line breaks of a UTF-8 file, on top of
    // the validation every open did before there was anything to detect.
    table.ratio("UTF-8 through the text reader, against read + validate",
                median(collect(decodes, "time_ns")) / 1e9, readTime, "%.3f s", 1.05);
    table.ratio("open 100 MB, wrap off: time to editable", offTime, readTime, "%.3f s", 3.0);
    table.ratio("  against read + line index", offTime, median(collect(indexes, "time_ns")) / 1e9,
                "%.3f s", 2.0);
    // The same into memory that holds the text, as an editor's must: in small
    // or in huge pages, whichever was faster.
    table.ratio("  against read into memory + line index", offTime,
                std::min(median(collect(loads, "time_ns")), median(collect(hugeLoads, "time_ns"))) /
                    1e9,
                "%.3f s", 2.0);
    table.ratio("  peak memory, whole process", offPeak * mib, fileMib, "%.0f MiB", 2.0);
    table.ratio("  peak growth over pre-open peak", (offPeak - offBefore) * mib, fileMib,
                "%.0f MiB", 2.5, false);
    table.ratio("open 100 MB, wrap on: time to editable", onTime, readTime, "%.3f s", 3.0);
    table.ratio("  peak memory at editable", onEditablePeak * mib, fileMib, "%.0f MiB", 2.5, false);
    table.ratio("  peak memory, incl. " + watch + " s wrapping", onPeak * mib, fileMib, "%.0f MiB",
                2.0);
    table.ratio("  peak growth over pre-open peak", (onPeak - onBefore) * mib, fileMib, "%.0f MiB",
                2.5, false);
    table.stall("  longest event-loop stall, " + watch + " s wrapping", stalls, 500);
    // Background wrapping is done when the number of display lines stops
    // changing; a change in the last second of the watch means it was not.
    std::vector<double> wrapCpu;
    bool wrapDone = true;
    for (const ChildRun &run : wrapOn) {
        wrapCpu.push_back(number(run, "wrap_cpu_ns"));
        if (number(run, "wrap_last_change_ns") > number(run, "watch_ns") - 1e9)
            wrapDone = false;
    }
    if (wrapDone)
        table.limit("  background wrapping after editable, CPU", median(wrapCpu) / 1e9,
                    "peers: 3.0 s in all", "%.2f s", 3.0);
    else
        table.add({"  background wrapping after editable, CPU",
                   format("> %.2f s", median(wrapCpu) / 1e9), "peers: 3.0 s in all", "-",
                   "<= 3.00 s", "FAIL (not done within --watch)"});
    if (!scroll.empty())
        table.stall("  longest stall, Ctrl+End while wrapping", scrollStalls, 500);

    std::printf("open: file %.1f MiB, %s lines in the editor\n", fileMib,
                wrapOff.front().values["lines"].c_str());
    std::printf("  read+validate s:        %s\n",
                listOf(collect(reads, "time_ns"), "%.3f", 1e-9).c_str());
    std::printf("  wrap off, editable s:   %s (load %s, first paint %s)\n",
                listOf(collect(wrapOff, "time_ns"), "%.3f", 1e-9).c_str(),
                listOf(collect(wrapOff, "load_ns"), "%.3f", 1e-9).c_str(),
                listOf(collect(wrapOff, "shown_ns"), "%.3f", 1e-9).c_str());
    std::printf("  wrap off, peak MiB:     %s (before open %s)\n",
                listOf(collectPeaks(wrapOff), "%.0f", mib).c_str(),
                listOf(collect(wrapOff, "peak_before_kib"), "%.0f", mib).c_str());
    std::printf("  wrap on, editable s:    %s (load %s, first paint %s)\n",
                listOf(collect(wrapOn, "time_ns"), "%.3f", 1e-9).c_str(),
                listOf(collect(wrapOn, "load_ns"), "%.3f", 1e-9).c_str(),
                listOf(collect(wrapOn, "shown_ns"), "%.3f", 1e-9).c_str());
    std::printf("  wrap on, peak MiB:      %s (at editable %s, before open %s)\n",
                listOf(collectPeaks(wrapOn), "%.0f", mib).c_str(),
                listOf(collect(wrapOn, "peak_editable_kib"), "%.0f", mib).c_str(),
                listOf(collect(wrapOn, "peak_before_kib"), "%.0f", mib).c_str());
    std::printf("  wrap on, max gap ms:    %s (gaps > 100 ms: %s; at s: %s)\n",
                listOf(collect(wrapOn, "max_gap_ns"), "%.1f", 1e-6).c_str(),
                listOf(collect(wrapOn, "gaps_over_100ms"), "%.0f", 1).c_str(),
                listOf(collect(wrapOn, "max_gap_at_ns"), "%.2f", 1e-9).c_str());
    std::printf("  wrap on, display lines after %s s: %s (last change at s: %s, CPU s after "
                "editable: %s)\n",
                watch.c_str(), listOf(collect(wrapOn, "display_lines"), "%.0f", 1).c_str(),
                listOf(collect(wrapOn, "wrap_last_change_ns"), "%.2f", 1e-9).c_str(),
                listOf(wrapCpu, "%.2f", 1e-9).c_str());
    if (!scroll.empty())
        std::printf("  Ctrl+End, max gap ms:   %s (key handled in ms: %s; caret at end: %s)\n",
                    listOf(scrollStalls, "%.1f", 1e-6).c_str(),
                    listOf(collect(scroll, "scroll_key_ns"), "%.1f", 1e-6).c_str(),
                    listOf(collect(scroll, "caret_at_end"), "%.0f", 1).c_str());
}

void measureStartup(const Options &options, Table &table)
{
    IsolatedEnvironment isolated;
    const std::string editor = options.bin + "/vn_bench_startup_editor";
    const std::string minimal = options.bin + "/vn_bench_startup_minimal";
    const std::string linked = options.bin + "/vn_bench_startup_linked";
    const std::string menuBar = options.bin + "/vn_bench_startup_menubar";
    // One unmeasured start of each: libraries into the page cache, and the
    // editor's first start writes its settings file and desktop entry.
    for (const std::string &program : {minimal, linked, menuBar, editor})
        runChild({program}, isolated);

    // Interleaved, so a change in the machine's load falls on all four.
    std::vector<ChildRun> oursRuns, referenceRuns, linkedRuns, menuBarRuns;
    progress("start-up, " + std::to_string(options.startupRuns) + " runs each");
    for (int i = 0; i < options.startupRuns; ++i) {
        referenceRuns.push_back(runChild({minimal}, isolated));
        oursRuns.push_back(runChild({editor}, isolated));
        linkedRuns.push_back(runChild({linked}, isolated));
        menuBarRuns.push_back(runChild({menuBar}, isolated));
    }
    auto startTimes = [](const std::vector<ChildRun> &runs) {
        std::vector<double> times;
        for (const ChildRun &run : runs)
            times.push_back(number(run, "shown_ns") - double(run.spawnNs));
        return times;
    };
    const std::vector<double> ours = startTimes(oursRuns);
    const std::vector<double> reference = startTimes(referenceRuns);
    const std::vector<double> linkedTimes = startTimes(linkedRuns);
    const std::vector<double> menuBarTimes = startTimes(menuBarRuns);
    table.ratio("start-up to a shown empty window", median(ours) / 1e6, median(reference) / 1e6,
                "%.1f ms", 1.5);
    table.ratio("  minimal program with the editor's libraries", median(linkedTimes) / 1e6,
                median(reference) / 1e6, "%.1f ms", 1.5, false);
    table.ratio("  minimal program with a one-menu menu bar", median(menuBarTimes) / 1e6,
                median(reference) / 1e6, "%.1f ms", 1.5, false);
    table.ratio("  start-up against that program", median(ours) / 1e6, median(menuBarTimes) / 1e6,
                "%.1f ms", 1.5, false);

    std::printf("start-up ms, editor:  %s (peak MiB %s)\n", listOf(ours, "%.1f", 1e-6).c_str(),
                listOf(collectPeaks(oursRuns), "%.0f", 1.0 / 1024).c_str());
    std::printf("start-up ms, minimal: %s (peak MiB %s)\n", listOf(reference, "%.1f", 1e-6).c_str(),
                listOf(collectPeaks(referenceRuns), "%.0f", 1.0 / 1024).c_str());
    std::printf("start-up ms, minimal with the editor's libraries: %s\n",
                listOf(linkedTimes, "%.1f", 1e-6).c_str());
    std::printf("start-up ms, minimal with a menu bar: %s\n",
                listOf(menuBarTimes, "%.1f", 1e-6).c_str());
    // Medians of the moments each child reached, counted from its start.
    auto phases = [](const std::vector<ChildRun> &runs, const std::vector<std::string> &keys) {
        std::string text;
        for (const std::string &key : keys) {
            std::vector<double> times;
            for (const ChildRun &run : runs)
                times.push_back(number(run, key) - double(run.spawnNs));
            text += ' ';
            text += key.substr(0, key.size() - 3);
            text += ' ';
            text += format("%.1f", median(times) / 1e6);
        }
        return text;
    };
    std::printf(
        "  editor phases, ms from start: %s\n",
        phases(oursRuns, {"main_ns", "app_ns", "lock_ns", "window_ns", "show_ns", "shown_ns"})
            .c_str());
    std::printf("  minimal phases, ms from start:%s\n",
                phases(referenceRuns, {"main_ns", "app_ns", "show_ns", "shown_ns"}).c_str());
    std::printf("  linked phases, ms from start: %s\n",
                phases(linkedRuns, {"main_ns", "app_ns", "show_ns", "shown_ns"}).c_str());
    std::printf("  menu bar phases, ms from start:%s\n",
                phases(menuBarRuns, {"main_ns", "app_ns", "show_ns", "shown_ns"}).c_str());
}

int usage(const char *program)
{
    std::fprintf(stderr,
                 "usage: %s --bin DIR --file TEXTFILE [--runs N] [--startup-runs N] "
                 "[--watch SECONDS] [--scroll-runs N] [--timeout SECONDS] [--long-line FILE] "
                 "[--big-file FILE] [--large-file FILE] [--legacy FILE --legacy-utf8 FILE] "
                 "[--replace WHAT/WITH] "
                 "[--only open|startup|recovery|keys|long-lines|replace-all|wrap]\n",
                 program);
    return 2;
}

} // namespace

// The freeze after each key: one child opens the file and posts the keys one
// after the other, each measured from the moment it is posted until the event
// loop is free again (key handling and repaint included).
//
// With `reader`, the child runs on the xcb platform with the accessibility
// bridge on, in an X server and a D-Bus session of its own, while a screen
// reader's client (bench/ScreenReaderClient.py, through the accessibility bus)
// asks for the caret and the line, word and character at it after every caret
// and text event: the freeze then includes answering it.
void measureKeyFreezes(const Options &options, Table &table, const std::string &file,
                       const std::string &wrap, const std::string &keys, const std::string &label,
                       double limitMs, bool reader = false)
{
    IsolatedEnvironment isolated;
    const std::string open = options.bin + "/vn_bench_open";
    progress("keys: " + label);
    const ChildRun read = runChild({open, "read", file}, isolated);
    std::vector<std::string> command;
    if (reader)
        command = {"/usr/bin/xvfb-run",
                   "--auto-servernum",
                   "--server-args=-screen 0 1280x1024x24 -nolisten tcp",
                   "dbus-run-session",
                   "--",
                   "/usr/bin/python3",
                   options.bin + "/ScreenReaderClient.py"};
    for (const std::string &arg : {open, std::string("editor"), file, std::string("--wrap"), wrap,
                                   std::string("--keys"), keys})
        command.push_back(arg);
    const ChildRun run = runChild(command, isolated);
    const double fileMib = number(read, "bytes") / (1024.0 * 1024.0);
    // With a reader, the peak is that of the X server and the client too.
    table.ratio("  " + label + ", peak memory growth with the keys",
                (double(run.peakKib) - number(run, "peak_before_kib")) / 1024.0, fileMib,
                "%.0f MiB", 2.0, !reader);
    if (reader && number(run, "reader_queries") <= 0)
        throw Failure(label + ": the screen reader's client asked nothing");
    std::printf("keys, %s: editable %.3f s, peak %.0f MiB%s; freeze ms per key:", label.c_str(),
                number(run, "time_ns") / 1e9, double(run.peakKib) / 1024.0,
                reader ? format(", reader queries %.0f", number(run, "reader_queries")).c_str()
                       : "");
    std::map<std::string, int> seen;
    std::size_t from = 0;
    while (from <= keys.size()) {
        const std::size_t to = std::min(keys.find(',', from), keys.size());
        const std::string key = keys.substr(from, to - from);
        const int occurrence = ++seen[key];
        const std::string suffix = occurrence > 1 ? "_" + std::to_string(occurrence) : "";
        const double freeze = number(run, "freeze_" + key + suffix + "_ns");
        std::printf(" %s%s %.1f", key.c_str(), suffix.c_str(), freeze / 1e6);
        table.stall("  " + label + ", " + key + (occurrence > 1 ? " (again)" : ""), {freeze},
                    limitMs);
        from = to + 1;
    }
    std::printf("\n");
}

// The freeze while the recovery file of the modified file is written: from a
// typed character, through the pause after it that starts the write, until
// the file is on disk, in each of `runs` children. The interface thread only
// copies the text, a slice per turn, into the buffers the worker thread
// writes out.
void measureRecoveryFreeze(const Options &options, Table &table)
{
    IsolatedEnvironment isolated;
    const std::string open = options.bin + "/vn_bench_open";
    std::vector<double> freezes;
    std::vector<double> written;
    std::vector<double> growth;
    std::vector<double> reads;
    double fileMib = 0;
    for (int run = 0; run < options.runs; ++run) {
        progress(format("recovery copy, run %.0f", run + 1));
        // A fresh read in each round gives the reference its own median, taken under the same
        // conditions as the editor runs.
        const ChildRun read = runChild({open, "read", options.file}, isolated);
        fileMib = number(read, "bytes") / (1024.0 * 1024.0);
        reads.push_back(number(read, "time_ns"));
        const ChildRun editor = runChild(
            {open, "editor", options.file, "--wrap", "on", "--keys", "recovery"}, isolated);
        freezes.push_back(number(editor, "freeze_recovery_ns"));
        written.push_back(number(editor, "recovery_written_ns"));
        growth.push_back((double(editor.peakKib) - number(editor, "peak_before_kib")) / 1024.0);
    }
    // All runs are judged together, so one freeze above 100 ms misses the bar even when the median
    // is well below it.
    table.stall(format("recovery copy of a modified %.0f MB file, wrap on", fileMib), freezes, 100);
    // Includes a deliberate pause, so a ratio to the reading time says little; it is shown without
    // being judged.
    table.ratio("  on disk after the key (2 s pause included), against reading the file",
                median(written) / 1e9, median(reads) / 1e9, "%.3f s", 0, false);
    table.ratio("  peak memory growth, the copy included", median(growth), fileMib, "%.0f MiB", 3.0,
                false);
    std::printf("recovery copy of %.0f MB: freeze ms per run:", fileMib);
    for (double freeze : freezes)
        std::printf(" %.1f", freeze / 1e6);
    std::printf("; written after %.3f s (median)\n", median(written) / 1e9);
}

// A file of one long line, opened with word wrap off and on: time to editable
// and peak memory against the file's size.
// A file of gigabytes, opened with word wrap off and on: the time to
// editable against the same run's read of the file, its read with a line
// index and its read into memory with one (in small or in huge pages,
// whichever was faster), and the peak memory against the file.
void measureLargeFile(const Options &options, Table &table, const std::string &file)
{
    IsolatedEnvironment isolated;
    const std::string open = options.bin + "/vn_bench_open";
    const std::string watch = std::to_string(options.watchSeconds);
    runChild({open, "read", file}, isolated);
    const ChildRun read = runChild({open, "read", file}, isolated);
    const ChildRun index = runChild({open, "index", file}, isolated);
    const ChildRun load = runChild({open, "load", file}, isolated);
    const ChildRun hugeLoad = runChild({open, "load-huge", file}, isolated);
    const double mib = number(read, "bytes") / (1024.0 * 1024.0);
    const double readTime = number(read, "time_ns") / 1e9;
    const double indexTime = number(index, "time_ns") / 1e9;
    const double loadTime = std::min(number(load, "time_ns"), number(hugeLoad, "time_ns")) / 1e9;
    for (const std::string wrap : {"off", "on"}) {
        progress(format("open %.0f MB, wrap ", mib) + wrap);
        std::vector<std::string> arguments{open, "editor", file, "--wrap", wrap};
        if (wrap == "on")
            arguments.insert(arguments.end(), {"--watch", watch});
        const ChildRun editor = runChild(arguments, isolated);
        table.ratio(format("open %.0f MB, wrap ", mib) + wrap + ": time to editable",
                    number(editor, "time_ns") / 1e9, readTime, "%.3f s", 2.0);
        table.ratio("  against read + line index", number(editor, "time_ns") / 1e9, indexTime,
                    "%.3f s", 2.0);
        table.ratio("  against read into memory + line index", number(editor, "time_ns") / 1e9,
                    loadTime, "%.3f s", 2.0);
        table.ratio("  peak memory, whole process", double(editor.peakKib) / 1024.0, mib,
                    "%.0f MiB", 1.25);
    }
}

// A file of one long line, opened with word wrap off and on: time to editable
// and peak memory against the file's size.
void measureLongLine(const Options &options, Table &table, const std::string &file)
{
    IsolatedEnvironment isolated;
    const std::string open = options.bin + "/vn_bench_open";
    // The result is dropped on purpose: this read brings the file into the page cache, and the
    // next one is the reference that gets timed.
    runChild({open, "read", file}, isolated);
    const ChildRun read = runChild({open, "read", file}, isolated);
    const double mib = number(read, "bytes") / (1024.0 * 1024.0);
    // A 2 MB line has to be editable within 0.5 s and a 20 MB line within 2 s; exactly 4 MiB still
    // falls under the stricter limit.
    const double editableLimit = mib <= 4 ? 0.5 : 2.0;
    // Declared as std::string because the list holds plain literals, and the text is joined to
    // others below.
    for (const std::string wrap : {"off", "on"}) {
        progress(format("open, one line of %.0f MB, wrap ", mib) + wrap);
        const ChildRun editor = runChild({open, "editor", file, "--wrap", wrap}, isolated);
        const std::string name = format("open %.0f MB single line, wrap ", mib) + wrap + ": ";
        table.ratio(name + "first paint", number(editor, "shown_ns") / 1e9,
                    number(read, "time_ns") / 1e9, "%.3f s", 0, false);
        table.limit("  time to editable (one typed character)", number(editor, "time_ns") / 1e9,
                    format("read %.3f s", number(read, "time_ns") / 1e9), "%.3f s", editableLimit);
        // Judged on the growth over the peak before opening: the empty
        // program alone is many times a file of a few megabytes.
        table.ratio("  peak memory, whole process", double(editor.peakKib) / 1024.0, mib,
                    "%.0f MiB", 2.0, false);
        table.ratio("  peak growth over pre-open peak",
                    (double(editor.peakKib) - number(editor, "peak_before_kib")) / 1024.0, mib,
                    "%.0f MiB", 2.0);
        std::printf("one line of %.0f MB, wrap %s: load %.3f s, first paint %.3f s, editable "
                    "%.3f s, peak %.0f MiB\n",
                    mib, wrap.c_str(), number(editor, "load_ns") / 1e9,
                    number(editor, "shown_ns") / 1e9, number(editor, "time_ns") / 1e9,
                    double(editor.peakKib) / 1024.0);
    }
}

// Replace All through the dialog on the large file, word wrap off and on:
// until it is done, rewrapping included, against sed doing the same on the
// file (best of two), and the peak memory, its undo step included, against
// the file's size; then the peak after one Undo.
void measureReplaceAll(const Options &options, Table &table)
{
    IsolatedEnvironment isolated;
    const std::string open = options.bin + "/vn_bench_open";
    const ChildRun read = runChild({open, "read", options.file}, isolated);
    const double mib = number(read, "bytes") / (1024.0 * 1024.0);
    const std::size_t slash = options.replace.find('/');
    const std::string what = options.replace.substr(0, slash);
    const std::string with = options.replace.substr(slash + 1);
    double sedSeconds = 0;
    for (int run = 0; run < 2; ++run) {
        progress("replace all: sed");
        const std::int64_t start = vnbench::monotonicNs();
        runChild({"/bin/sh", "-c",
                  "LC_ALL=C exec sed 's/" + what + "/" + with + "/g' \"$0\" >/dev/null",
                  options.file},
                 isolated);
        const double seconds = double(vnbench::monotonicNs() - start) / 1e9;
        sedSeconds = run == 0 ? seconds : std::min(sedSeconds, seconds);
    }
    for (const std::string wrap : {"off", "on"}) {
        progress("replace all, wrap " + wrap);
        const ChildRun run = runChild(
            {open, "editor", options.file, "--wrap", wrap, "--replace-all", options.replace},
            isolated);
        const double matches =
            number(run, "replace_length_change") / double(with.size() - what.size());
        const std::string name = format("Replace All, %.0f matches", matches) +
                                 format(" in %.0f MB, wrap ", mib) + wrap + ": ";
        table.ratio(name + "done, rewrapping included", number(run, "replace_done_ns") / 1e9,
                    sedSeconds, "%.3f s", 1.0);
        table.ratio("  blocked (the click)", number(run, "replace_blocked_ns") / 1e9, sedSeconds,
                    "%.3f s", 0, false);
        table.ratio("  peak memory, whole process, undo step included",
                    number(run, "replace_peak_kib") / 1024.0, mib, "%.0f MiB", 2.5);
        table.ratio("  peak memory after one Undo", number(run, "undo_peak_kib") / 1024.0, mib,
                    "%.0f MiB", 0, false);
        std::printf("replace all, wrap %s: %.0f matches, blocked %.3f s, done %.3f s, longest "
                    "gap %.3f s, peak %.0f MiB; undo %.3f s, peak after %.0f MiB; sed %.3f s\n",
                    wrap.c_str(), matches, number(run, "replace_blocked_ns") / 1e9,
                    number(run, "replace_done_ns") / 1e9, number(run, "replace_max_gap_ns") / 1e9,
                    number(run, "replace_peak_kib") / 1024.0, number(run, "undo_ns") / 1e9,
                    number(run, "undo_peak_kib") / 1024.0, sedSeconds);
    }
}

int main(int argc, char *argv[])
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            return usage(argv[0]);
        const std::string value = argv[++i];
        if (option == "--bin")
            options.bin = value;
        else if (option == "--file")
            options.file = value;
        else if (option == "--long-line")
            options.longLineFiles.push_back(value);
        else if (option == "--replace" && value.find('/') != std::string::npos &&
                 value.find_first_not_of(
                     "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_/") == std::string::npos)
            options.replace = value;
        else if (option == "--legacy")
            options.legacyFile = value;
        else if (option == "--legacy-utf8")
            options.legacyUtf8File = value;
        else if (option == "--runs")
            options.runs = std::max(1, std::atoi(value.c_str()));
        else if (option == "--startup-runs")
            options.startupRuns = std::max(1, std::atoi(value.c_str()));
        else if (option == "--scroll-runs")
            options.scrollRuns = std::max(0, std::atoi(value.c_str()));
        else if (option == "--timeout")
            childTimeoutSeconds = std::max(1, std::atoi(value.c_str()));
        else if (option == "--watch")
            options.watchSeconds = std::max(1, std::atoi(value.c_str()));
        else if (option == "--big-file")
            options.bigFile = value;
        else if (option == "--large-file")
            options.largeFiles.push_back(value);
        else if (option == "--only" &&
                 (value == "open" || value == "startup" || value == "recovery" || value == "keys" ||
                  value == "long-lines" || value == "replace-all" || value == "wrap")) {
            options.open = value == "open";
            options.wrap = value == "wrap";
            options.startup = value == "startup";
            options.recovery = value == "open" || value == "recovery";
            options.keys = value == "open" || value == "keys";
            options.longLines = value == "open" || value == "long-lines";
            options.replaceAll = value == "open" || value == "replace-all";
        } else
            return usage(argv[0]);
    }
    if (options.bin.empty() ||
        ((options.open || options.wrap || options.recovery || options.keys || options.replaceAll) &&
         options.file.empty()) ||
        (!options.open && options.longLines && options.longLineFiles.empty()))
        return usage(argv[0]);

    Table table;
    try {
        if (options.open)
            measureOpen(options, table);
        if (options.open || options.wrap)
            measureWrap(options, table);
        if (options.open && !options.legacyFile.empty() && !options.legacyUtf8File.empty())
            measureLegacy(options, table);
        if (options.longLines)
            for (const std::string &file : options.longLineFiles)
                measureLongLine(options, table, file);
        if (options.open)
            for (const std::string &file : options.largeFiles)
                measureLargeFile(options, table, file);
        if (options.open) {
            measureKeyFreezes(options, table, options.file, "on",
                              "ctrl_end,up,type_x,backspace,ctrl_home,page_down,down,goto_last,"
                              "page_up,ctrl_end",
                              "100 MB, wrap on, while wrapping", 100);
        }
        if (options.keys) {
            // Every key with a screen reader listening, beside the same keys
            // without one, on the large file and on one ten times larger.
            std::vector<std::string> files{options.file};
            if (!options.bigFile.empty())
                files.push_back(options.bigFile);
            files.insert(files.end(), options.largeFiles.begin(), options.largeFiles.end());
            for (const std::string &file : files) {
                IsolatedEnvironment isolated;
                const ChildRun read =
                    runChild({options.bin + "/vn_bench_open", "read", file}, isolated);
                const double mb = number(read, "bytes") / (1024.0 * 1024.0);
                for (const std::string wrap : {"off", "on"})
                    for (const bool reader : {false, true})
                        measureKeyFreezes(
                            options, table, file, wrap,
                            "ctrl_end,up,left,right,type_x,backspace,page_up,page_down,ctrl_home,"
                            "down,goto_last,ctrl_end",
                            format("%.0f MB, wrap ", mb) + wrap +
                                (reader ? ", screen reader asking" : ", no screen reader"),
                            100, reader);
            }
        }
        if (options.recovery)
            measureRecoveryFreeze(options, table);
        if (options.longLines) {
            for (const std::string &file : options.longLineFiles) {
                IsolatedEnvironment isolated;
                const ChildRun read =
                    runChild({options.bin + "/vn_bench_open", "read", file}, isolated);
                const double mib = number(read, "bytes") / (1024.0 * 1024.0);
                // Typing and Backspace at both ends, and the caret moved
                // along the line and to its other end.
                for (const std::string wrap : {"off", "on"})
                    measureKeyFreezes(options, table, file, wrap,
                                      "end,type_x,backspace,left,right,home,type_x,backspace,"
                                      "right,left",
                                      format("%.0f MB line, wrap ", mib) + wrap,
                                      mib <= 4 ? 50 : (mib <= 64 ? 200 : 100));
            }
        }
        if (options.replaceAll)
            measureReplaceAll(options, table);
        if (options.startup)
            measureStartup(options, table);
    } catch (const Failure &failure) {
        std::fprintf(stderr, "benchmark error: %s\n", failure.what());
        return 2;
    }
    std::printf("\n");
    table.print();
    return table.failed() ? 1 : 0;
}
