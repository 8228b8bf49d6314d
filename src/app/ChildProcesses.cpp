/*
 * Starts programs with posix_spawnp and reaps child processes from one timer-driven watcher on the
 * message thread. start spawns the program and hands its pid and failure callback to the watcher.
 * The watcher polls each with a non-blocking waitpid every 100 ms while any is watched, and
 * reports nonzero exits or signals that come soon enough. At most every 2 seconds it also scans
 * /proc for zombie children of this process that nobody watches, and reaps those seen ended for
 * longer than the grace time. openWithDesktop tries the openers in order and stops at the first
 * one that starts.
 */
#include "app/ChildProcesses.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
    constexpr int pollIntervalMs = 100;
    constexpr int sweepIntervalMs = 2000;

    // Returns an empty string when the file cannot be opened or read; callers then find no tokens
    // and skip that process.
    juce::String readFirstLine (const std::string& path)
    {
        std::ifstream file (path);
        std::string line;
        std::getline (file, line);
        return juce::String (line);
    }

    std::vector<pid_t> listProcesses (const char* folder)
    {
        std::vector<pid_t> processes;

        if (auto* entries = opendir (folder))
        {
            // Only names starting with a digit other than zero count as process ids, which leaves
            // out entries such as self and the dot entries.
            while (auto* entry = readdir (entries))
                if (entry->d_name[0] >= '1' && entry->d_name[0] <= '9')
                    processes.push_back ((pid_t) std::atoi (entry->d_name));

            closedir (entries);
        }

        return processes;
    }

    /** The children of this process that have ended and wait to be reaped. */
    std::vector<pid_t> findEndedChildren()
    {
        const auto self = getpid();
        std::vector<pid_t> candidates;

        // Each thread lists the children it started; without such lists every process is looked at.
        if (std::ifstream ("/proc/self/task/" + std::to_string (self) + "/children").good())
        {
            // Each task's children file is one line of space-separated pids; the tokens of all
            // threads together form the candidates.
            for (const auto task : listProcesses ("/proc/self/task"))
                for (const auto& token : juce::StringArray::fromTokens (readFirstLine ("/proc/self/task/" + std::to_string (task) + "/children").trim(), " ", {}))
                    candidates.push_back ((pid_t) token.getIntValue());
        }
        else
        {
            candidates = listProcesses ("/proc");
        }

        std::vector<pid_t> ended;

        for (const auto pid : candidates)
        {
            // "pid (name) state ppid ...": the name may hold spaces and brackets.
            const auto stat = readFirstLine ("/proc/" + std::to_string (pid) + "/stat");
            const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", {});

            // fields[0] is the state and fields[1] the parent pid, so only zombies whose parent is
            // this process are kept.
            if (fields.size() >= 2 && fields[0] == "Z" && fields[1].getIntValue() == (int) self)
                ended.push_back (pid);
        }

        return ended;
    }

    /** Reaps the programs it started and the children others forgot. */
    class Watcher final : public juce::DeletedAtShutdown,
                          private juce::Timer
    {
    public:
        static Watcher& get()
        {
            // Created on first use; as a DeletedAtShutdown it is destroyed at shutdown, and the
            // destructor clears instance so that a later get() builds a fresh one.
            if (instance == nullptr)
                instance = new Watcher();

            return *instance;
        }

        ~Watcher() override
        {
            stopTimer();
            instance = nullptr;
        }

        void add (pid_t pid, ChildProcesses::FailureCallback onFailure)
        {
            children.push_back ({ pid, juce::Time::getMillisecondCounter(), std::move (onFailure) });
            // Restarting at the short interval lets a new program's failure be seen within about
            // 100 ms, even when the timer was running at the sweep rate.
            startTimer (pollIntervalMs);
        }

        void watchForgotten()
        {
            // A running timer is left alone at whatever rate it has; once started, the timer runs
            // until the watcher is destroyed, because timerCallback always restarts it.
            if (! isTimerRunning())
                startTimer (sweepIntervalMs);
        }

        int getNumWatched() const noexcept { return (int) children.size(); }

    private:
        struct Child
        {
            pid_t pid;
            juce::uint32 startMs;
            ChildProcesses::FailureCallback onFailure;
        };

        Watcher() = default;

        void timerCallback() override
        {
            reapOwnChildren();

            const auto now = juce::Time::getMillisecondCounter();

            // Unsigned subtraction stays right across a wrap of the millisecond counter, so the
            // sweep runs at most once per sweepIntervalMs however fast the timer ticks.
            if (now - lastSweepMs >= (juce::uint32) sweepIntervalMs)
            {
                lastSweepMs = now;
                reapForgottenChildren();
            }

            startTimer (children.empty() ? sweepIntervalMs : pollIntervalMs);
        }

        void reapOwnChildren()
        {
            // Callbacks are collected and run after the loop, so a callback that starts another
            // program and pushes onto children cannot invalidate the iterator.
            std::vector<std::pair<ChildProcesses::FailureCallback, int>> failures;

            for (auto it = children.begin(); it != children.end();)
            {
                int status = 0;
                const auto result = waitpid (it->pid, &status, WNOHANG);

                // 0 means still running, and an interrupted wait is tried again on the next tick;
                // any other result, ECHILD included, takes the child off the list.
                if (result == 0 || (result < 0 && errno == EINTR))
                {
                    ++it;
                    continue;
                }

                // Ended (or, with ECHILD, reaped by somebody else: nothing to tell then).
                if (result == it->pid && it->onFailure != nullptr
                    && juce::Time::getMillisecondCounter() - it->startMs <= (juce::uint32) ChildProcesses::failureReportWindowMs)
                {
                    // A clean exit with status 0 reports nothing; a process ended by signal 15 is
                    // reported as -15, as FailureCallback expects.
                    if (WIFEXITED (status) && WEXITSTATUS (status) != 0)
                        failures.emplace_back (it->onFailure, WEXITSTATUS (status));
                    else if (WIFSIGNALED (status))
                        failures.emplace_back (it->onFailure, -WTERMSIG (status));
                }

                it = children.erase (it);
            }

            for (auto& [callback, exitStatus] : failures)
                callback (exitStatus);
        }

        void reapForgottenChildren()
        {
            const auto now = juce::Time::getMillisecondCounter();
            std::map<pid_t, juce::uint32> stillEnded;

            for (const auto pid : findEndedChildren())
            {
                // Children on the own list are left to reapOwnChildren, which keeps their exit
                // status for the failure report.
                const auto ours = std::any_of (children.begin(), children.end(), [pid] (const Child& c) { return c.pid == pid; });

                if (ours)
                    continue;

                const auto seen = endedSince.find (pid);
                // A pid seen for the first time is dated now. The map is rebuilt on each sweep, so
                // a pid that no longer shows up is forgotten. With sweeps 2000 ms apart, a zombie
                // first seen at 1000 is spared at 3000 and 5000 and reaped at 7000.
                const auto since = seen != endedSince.end() ? seen->second : now;

                // Whoever started it had time enough to ask how it ended.
                if (now - since >= (juce::uint32) ChildProcesses::forgottenChildGraceMs)
                {
                    int status = 0;
                    waitpid (pid, &status, WNOHANG);
                }
                else
                {
                    stillEnded[pid] = since;
                }
            }

            endedSince = std::move (stillEnded);
        }

        static inline Watcher* instance = nullptr;
        std::vector<Child> children;
        std::map<pid_t, juce::uint32> endedSince;
        juce::uint32 lastSweepMs = 0;

        JUCE_DECLARE_NON_COPYABLE (Watcher)
    };

    /** Starts the program; the error number of posix_spawn, 0 on success. */
    int spawn (const juce::StringArray& arguments, pid_t& pid)
    {
        // storage owns the bytes that argv points into, so it must outlive posix_spawnp; argv ends
        // with the null pointer that exec requires.
        std::vector<std::string> storage;

        for (const auto& argument : arguments)
            storage.push_back (argument.toStdString());

        std::vector<char*> argv;

        for (auto& argument : storage)
            argv.push_back (argument.data());

        argv.push_back (nullptr);

        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);

        // No signal blocked, and the usual ones back at their defaults, whatever this program does with them.
        sigset_t noSignals;
        sigemptyset (&noSignals);
        posix_spawnattr_setsigmask (&attributes, &noSignals);

        sigset_t defaults;
        sigemptyset (&defaults);

        for (auto signalNumber : { SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD })
            sigaddset (&defaults, signalNumber);

        posix_spawnattr_setsigdefault (&attributes, &defaults);

        // POSIX_SPAWN_SETSID, where the platform defines it, puts the program in a new session, so
        // terminal signals to this program's process group do not reach it.
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
       #ifdef POSIX_SPAWN_SETSID
        flags |= POSIX_SPAWN_SETSID;
       #endif
        posix_spawnattr_setflags (&attributes, flags);

        // posix_spawnp looks the program up on PATH and passes this process's environment; it
        // returns an error number rather than setting errno.
        const auto error = posix_spawnp (&pid, argv[0], nullptr, &attributes, argv.data(), environ);
        posix_spawnattr_destroy (&attributes);
        return error;
    }

    juce::String describeFailure (const juce::String& program, int exitStatus)
    {
        // A negative status stands for a signal, in the same encoding that reapOwnChildren uses.
        if (exitStatus < 0)
            return program + " was stopped by signal " + juce::String (-exitStatus) + ".";

        // xdg-open's own exit codes.
        if (program == "xdg-open")
        {
            switch (exitStatus)
            {
                case 2:  return "xdg-open found no such file (exit code 2).";
                case 3:  return "xdg-open found no program to open it with (exit code 3).";
                case 4:  return "xdg-open could not open it (exit code 4).";
                default: break;
            }
        }

        return program + " failed (exit code " + juce::String (exitStatus) + ").";
    }
}

juce::Result ChildProcesses::start (const juce::StringArray& arguments, FailureCallback onFailure)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (arguments.isEmpty() || arguments[0].isEmpty())
        return juce::Result::fail ("no program was given");

    pid_t pid = 0;

    // The message ends with strerror's text, which openWithDesktop relies on to recognise a
    // program that is not installed.
    if (const auto error = spawn (arguments, pid); error != 0)
        return juce::Result::fail ("cannot start " + arguments[0] + ": " + juce::String (std::strerror (error)));

    // Only a program that started is watched, and add restarts the watcher's timer.
    Watcher::get().add (pid, std::move (onFailure));
    return juce::Result::ok();
}

juce::StringArray ChildProcesses::getDesktopOpeners()
{
    return { "xdg-open", "x-www-browser", "sensible-browser", "firefox", "chromium", "google-chrome" };
}

void ChildProcesses::openWithDesktop (const juce::String& fileOrUrl, std::function<void (const juce::String& reason)> onFailure)
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::StringArray problems;

    for (const auto& opener : getDesktopOpeners())
    {
        // The callback captures copies of the opener and the target, so it stays valid after this
        // call returns and reports in the opener's own terms.
        const auto started = start ({ opener, fileOrUrl }, [onFailure, opener, fileOrUrl] (int exitStatus)
        {
            if (onFailure != nullptr)
                onFailure ("Cannot open " + fileOrUrl.quoted() + ": " + describeFailure (opener, exitStatus));
        });

        // The first opener that starts wins. If it fails later, that is reported through its own
        // callback, and no other opener is tried.
        if (started.wasOk())
            return;

        // A missing program is no problem while another one may do.
        if (! started.getErrorMessage().endsWith (std::strerror (ENOENT)))
            problems.add (started.getErrorMessage());
    }

    // Reached only when no opener could be started.
    if (onFailure == nullptr)
        return;

    auto reason = "Cannot open " + fileOrUrl.quoted() + ": no program to open it with is installed (tried "
                + getDesktopOpeners().joinIntoString (", ") + ").";

    // Start errors other than a missing program, such as a refused permission, are appended one
    // per line.
    if (! problems.isEmpty())
        reason << "\n" << problems.joinIntoString ("\n");

    onFailure (reason);
}

void ChildProcesses::watchForgottenChildren()
{
    JUCE_ASSERT_MESSAGE_THREAD
    Watcher::get().watchForgotten();
}

int ChildProcesses::getNumWatched()
{
    JUCE_ASSERT_MESSAGE_THREAD
    return Watcher::get().getNumWatched();
}
