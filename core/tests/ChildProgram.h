// A program a test starts as a child: posix_spawn, with standard output and error written to an
// unnamed file the test reads from. QProcess starts its child with a clone that shares the
// parent's memory, which ThreadSanitizer takes for the fork of a threaded program, after which it
// no longer sees the parent's locks; posix_spawn's child only runs the C library until it execs.
// Every wait is bounded; the child is stopped when the object goes, however the test ends.
// A signal's effect is awaited, never its sending: kill(SIGSTOP) returns once the signal is
// queued, and the threads of a threaded program stop only as each of them next runs (the
// kernel wakes one, which stops the others), so a test stops a child with Stop, which returns
// once every thread is stopped, and one it killed is gone once WaitForFinished says so.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kv::test {

// The state letter of each thread of a process (R running, S and D sleeping, T stopped, t
// traced, Z and X ending; see proc(5)), in the order /proc lists them; empty when the process
// is gone.
inline QByteArray ThreadStates(pid_t Pid) {
    QByteArray states;
    const std::string tasks = "/proc/" + std::to_string(Pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (!dir) return states;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const std::string stat = tasks + '/' + entry->d_name + "/stat";
        const int fd = ::open(stat.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue; // the thread ended meanwhile
        char text[512];
        const ssize_t got = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        if (got <= 0) continue;
        // "<tid> (<name>) <state> ...": the name may hold blanks and parentheses.
        const QByteArray line(text, got);
        const qsizetype close = line.lastIndexOf(')');
        if (close >= 0 && close + 2 < line.size()) states += line[close + 2];
    }
    ::closedir(dir);
    return states;
}

// Whether no thread of the process can run: each is stopped or ending (and there is one).
inline bool ThreadsStopped(pid_t Pid) {
    const QByteArray states = ThreadStates(Pid);
    return !states.isEmpty() && std::all_of(states.begin(), states.end(), [](char state) {
        return state == 'T' || state == 't' || state == 'Z' || state == 'X';
    });
}

class TChildProgram {
public:
    TChildProgram() = default;
    ~TChildProgram() {
        if (Running()) {
            Terminate();
            if (!WaitForFinished(5000)) {
                Kill();
                WaitForFinished(5000);
            }
        }
        if (FOutput >= 0) ::close(FOutput);
    }
    TChildProgram(const TChildProgram&) = delete;
    TChildProgram& operator=(const TChildProgram&) = delete;

    // Program: an absolute path; Env: variables set on top of this program's environment.
    bool Start(const QString& Program, const QStringList& Args, const QList<QPair<QString, QString>>& Env = {}) {
        std::string pattern = QDir::temp().filePath(QStringLiteral("child-XXXXXX")).toStdString();
        FOutput = ::mkstemp(pattern.data());
        if (FOutput < 0) return false;
        ::unlink(pattern.c_str());

        std::vector<std::string> args{Program.toStdString()};
        for (const QString& a : Args) args.push_back(a.toStdString());
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            bool replaced = false;
            for (const auto& [name, value] : Env) replaced |= entry.rfind(name.toStdString() + '=', 0) == 0;
            if (!replaced) env.push_back(entry);
        }
        for (const auto& [name, value] : Env) env.push_back((name + u'=' + value).toStdString());
        std::vector<char*> argv, envp;
        for (std::string& a : args) argv.push_back(a.data());
        for (std::string& e : env) envp.push_back(e.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, FOutput, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, FOutput, STDERR_FILENO);
        // The child starts as from a shell: every signal at its default and none blocked, whatever
        // this test process ignores or blocks (a program must not live only because its parent
        // ignored SIGPIPE).
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        const int failed = ::posix_spawn(&FPid, argv[0], &actions, &attributes, argv.data(), envp.data());
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (failed) FPid = 0;
        return !failed;
    }

    bool Running() {
        if (FPid <= 0) return false;
        int status = 0;
        const pid_t done = ::waitpid(FPid, &status, WNOHANG);
        if (done == 0) return true;
        FPid = 0;
        if (done > 0) {
            FSignalled = WIFSIGNALED(status);
            FExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return false;
    }
    bool WaitForFinished(int Msecs) {
        QElapsedTimer clock;
        clock.start();
        while (Running()) {
            if (clock.elapsed() > Msecs) return false;
            QThread::msleep(10);
        }
        return true;
    }
    void Terminate() {
        if (FPid > 0) ::kill(FPid, SIGTERM);
    }
    void Kill() {
        if (FPid > 0) ::kill(FPid, SIGKILL);
    }
    // Stalls the child as a hung machine would (SIGSTOP); true once every thread of it has
    // stopped, false when that did not come within Msecs or the child is gone.
    bool Stop(int Msecs = 60000) {
        if (FPid <= 0 || ::kill(FPid, SIGSTOP) != 0) return false;
        return WaitFor([this] { return ThreadsStopped(FPid); }, Msecs);
    }
    // Lets a stopped child go on (SIGCONT); true once none of its threads is stopped.
    bool Continue(int Msecs = 60000) {
        if (FPid <= 0 || ::kill(FPid, SIGCONT) != 0) return false;
        return WaitFor([this] { return !ThreadStates(FPid).contains('T'); }, Msecs);
    }
    pid_t Pid() const { return FPid; }
    int ExitCode() const { return FExitCode; }
    bool Crashed() const { return FSignalled; } // ended by a signal

    // All the child has written so far.
    QByteArray Output() const {
        QByteArray all;
        if (FOutput < 0) return all;
        char buffer[65536];
        for (off_t at = 0;;) {
            const ssize_t got = ::pread(FOutput, buffer, sizeof buffer, at);
            if (got <= 0) break;
            all.append(buffer, got);
            at += got;
        }
        return all;
    }
    // Waits until the output holds Text or the child ends; true when it holds it.
    bool WaitForOutput(const QByteArray& Text, int Msecs) {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            if (Output().contains(Text)) return true;
            if (!Running() || clock.elapsed() > Msecs) return Output().contains(Text);
            QThread::msleep(10);
        }
    }

private:
    // Waits until Done answers true; false after Msecs.
    template <class F> static bool WaitFor(F&& Done, int Msecs) {
        QElapsedTimer clock;
        clock.start();
        while (!Done()) {
            if (clock.elapsed() > Msecs) return false;
            QThread::usleep(200);
        }
        return true;
    }

    pid_t FPid = 0;
    int FOutput = -1;
    int FExitCode = -1;
    bool FSignalled = false;
};

} // namespace kv::test
