#pragma once

// A copy of the test process that runs one piece of the program's own code
// (a save, a settings write) and can be killed or limited without touching
// the test itself. The test process is single-threaded (the offscreen
// platform starts no threads), so the copy may go on using everything the
// parent had set up: the loaded editor, the main window, the fake dialogs.
//
// The copy never returns into the test framework: it ends with _exit, so no
// buffered test output is written twice and no destructor runs in it. It dies
// with the test, so a failed or killed test leaves nothing running.

#include <QElapsedTimer>
#include <QThread>

#include <functional>

#include <csignal>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace reliability {

struct ChildEnd
{
    bool timedOut = false;
    bool exited = false; // ended by itself, with exitCode
    int exitCode = -1;
    int signal = 0; // the signal that ended it, when not exited
};

// Starts `body` in a forked copy; its result is the copy's exit code. A body
// that throws ends the copy with code 125.
inline pid_t startChild(const std::function<int()> &body)
{
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(125);
        int code = 125;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    return pid;
}

inline ChildEnd endOf(int status)
{
    ChildEnd end;
    if (WIFEXITED(status)) {
        end.exited = true;
        end.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        end.signal = WTERMSIG(status);
    }
    return end;
}

// Waits up to `timeoutMs` for the copy; one that is still running then is
// killed, reaped and reported as timed out.
inline ChildEnd waitChild(pid_t pid, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return endOf(status);
        if (done < 0)
            return ChildEnd{};
        if (waited.elapsed() > timeoutMs) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ChildEnd end;
            end.timedOut = true;
            return end;
        }
        QThread::usleep(500);
    }
}

// Kills the copy now and reaps it; tells whether it had already ended by
// itself (then the kill hit nothing).
inline ChildEnd killChild(pid_t pid)
{
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return endOf(status);
}

} // namespace reliability
