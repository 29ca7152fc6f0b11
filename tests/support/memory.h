// Memory measured and limited around a piece of work, for the tests of large pictures.
#pragma once

#include "tests/support/process_memory.h"

#include <QByteArray>
#include <QFile>

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <ostream>
#include <string>

namespace test_memory {

struct Cost {
    double peakMiB = 0; // resident memory at the peak of the work, above what was resident before
    double seconds = 0;
};

// Runs `work` and measures it: free memory goes back to the system and the kernel's peak of
// resident memory is reset first.
template <typename Work> Cost Measure(Work&& work) {
    malloc_trim(0); // memory freed earlier would hide what the work takes
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1)
        ADD_FAILURE() << "cannot reset the peak of resident memory";
    reset.close();
    const qint64 before = StatusKiB("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    work();
    Cost cost;
    cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.peakMiB = double(StatusKiB("VmHWM") - before) / 1024;
    return cost;
}

// How work ended in a process that had little memory left.
enum class Outcome { OutOfMemory, Done, OtherError, Crashed };

inline const char* Name(Outcome outcome) {
    switch (outcome) {
    case Outcome::OutOfMemory:
        return "out of memory";
    case Outcome::Done:
        return "done";
    case Outcome::OtherError:
        return "another error";
    case Outcome::Crashed:
        return "crashed";
    }
    return "?";
}

// Runs `work` in a child process whose address space may grow by no more than `headroomMiB`,
// and tells how it ended: std::bad_alloc, no exception, or another one (whose text the child
// prints). Nothing here runs on other threads, so the child is safe to use after fork().
template <typename Work> Outcome UnderAddressLimit(qint64 headroomMiB, Work&& work) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        alarm(60);
        malloc_trim(0); // the limit counts from what is mapped, so map no more than is in use
        const rlim_t limit = rlim_t(StatusKiB("VmSize") + headroomMiB * 1024) * 1024;
        const rlimit rl{limit, limit};
        if (setrlimit(RLIMIT_AS, &rl) != 0)
            _exit(int(Outcome::Crashed));
        int code = int(Outcome::Done);
        try {
            work();
        } catch (const std::bad_alloc&) {
            code = int(Outcome::OutOfMemory);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "child: %s\n", e.what());
            code = int(Outcome::OtherError);
        }
        std::fflush(nullptr);
        _exit(code);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return Outcome::Crashed;
    return Outcome(WEXITSTATUS(status));
}

// A file made for a memory test, and how loading and drawing it must end.
struct MemoryCase {
    const char* name;
    QByteArray (*make)();
    Outcome outcome;
};

// Shown by its row's name in failures and in ctest's case names: a byte dump differs per build.
inline void PrintTo(const MemoryCase& c, std::ostream* os) {
    *os << c.name;
}

// Makes a file with `make` and runs `use` on it with `headroomMiB` of address space left; it
// must end as `expected`. Call it last in a test: under the address sanitizer, which reserves
// more address space than any limit leaves, it skips the test before making the file.
template <typename Make, typename Use>
void ExpectOutcome(Outcome expected, qint64 headroomMiB, Make&& make, Use&& use) {
#ifdef TWEELO_TEST_ASAN
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit leaves";
#endif
    const QByteArray file = make();
    const Outcome outcome = UnderAddressLimit(headroomMiB, [&] { use(file); });
    EXPECT_EQ(outcome, expected) << Name(outcome);
}

// The same for a case of a table.
template <typename Use> void ExpectOutcome(const MemoryCase& c, qint64 headroomMiB, Use&& use) {
    ExpectOutcome(c.outcome, headroomMiB, c.make, use);
}

} // namespace test_memory
