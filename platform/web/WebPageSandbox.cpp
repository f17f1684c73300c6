#include "WebPageSandbox.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sched.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <vector>

namespace {

void bound(int resource, rlim_t value) {
    struct rlimit r {};
    if (getrlimit(resource, &r) != 0) return;
    if (r.rlim_max != RLIM_INFINITY && r.rlim_max < value) value = r.rlim_max;
    r.rlim_cur = r.rlim_max = value;
    setrlimit(resource, &r);
}

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned kArch = 0;
#endif

// The calls drawing and messages need: memory, the two sockets' messages, memory files for
// the painted page, clocks, signals of its own, and reading (fontconfig and FreeType open
// font files as pages ask for their faces).
const int kAllowed[] = {
    SYS_read, SYS_write, SYS_readv, SYS_writev, SYS_pread64, SYS_pwrite64, SYS_close, SYS_fstat, SYS_lseek,
    SYS_newfstatat, SYS_statx, SYS_getdents64, SYS_readlinkat, SYS_faccessat, SYS_faccessat2,
    SYS_mmap, SYS_munmap, SYS_mremap, SYS_mprotect, SYS_madvise, SYS_brk,
    SYS_rt_sigaction, SYS_rt_sigprocmask, SYS_rt_sigreturn, SYS_sigaltstack, SYS_tgkill, SYS_gettid, SYS_getpid,
    SYS_futex, SYS_sched_yield, SYS_getrandom, SYS_clock_gettime, SYS_clock_getres, SYS_clock_nanosleep,
    SYS_nanosleep, SYS_gettimeofday, SYS_exit, SYS_exit_group, SYS_restart_syscall,
    SYS_recvmsg, SYS_sendmsg, SYS_recvfrom, SYS_sendto, SYS_poll, SYS_ppoll,
    SYS_memfd_create, SYS_ftruncate, SYS_fcntl, SYS_uname, SYS_getuid, SYS_geteuid, SYS_getgid, SYS_getegid,
    SYS_prlimit64, SYS_getrlimit, SYS_sysinfo, SYS_sched_getaffinity, SYS_set_robust_list, SYS_rseq,
    SYS_getrusage, SYS_times,
    // The sanitizers' runtime tests whether memory is readable by writing it to a pipe.
    SYS_pipe2, SYS_mincore,
#if defined(SYS_stat)
    SYS_stat, SYS_lstat, SYS_access, SYS_readlink, SYS_getdents, SYS_arch_prctl, SYS_pipe,
#endif
};

// A filter that answers EPERM to every call not listed (and to opening a file for anything
// but reading), so that code which tries one sees an error instead of being killed.
std::vector<sock_filter> filter() {
    std::vector<sock_filter> f;
    auto stmt = [&](unsigned short code, unsigned k) { f.push_back(BPF_STMT(code, k)); };
    stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch));
    f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0));
    stmt(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS);
    stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
    for (int nr : kAllowed) {
        f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, unsigned(nr), 0, 1));
        stmt(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    }
    const unsigned writeFlags = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;
    // openat(dir, path, flags): flags are the third argument; open(path, flags) the second.
    auto readOnly = [&](int nr, int flagsArg) {
        f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, unsigned(nr), 0, 4));
        stmt(BPF_LD | BPF_W | BPF_ABS, unsigned(offsetof(seccomp_data, args) + sizeof(__u64) * unsigned(flagsArg)));
        f.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, writeFlags, 1, 0));
        stmt(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
        stmt(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM);
    };
    readOnly(SYS_openat, 2);
    // Threads (pango opens fonts on threads of its own), never processes: clone only with
    // CLONE_THREAD; clone3, whose flags a filter cannot read, answers ENOSYS, so that the C
    // library falls back to clone.
    stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
    f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, unsigned(SYS_clone3), 0, 1));
    stmt(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS);
    f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, unsigned(SYS_clone), 0, 4));
    stmt(BPF_LD | BPF_W | BPF_ABS, unsigned(offsetof(seccomp_data, args)));
    f.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 0, 1));
    stmt(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    stmt(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM);
#if defined(SYS_open)
    readOnly(SYS_open, 1);
#endif
    stmt(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM);
    return f;
}

} // namespace

std::string WebPageSandbox::lockDown() {
    std::string done;
    bound(RLIMIT_CORE, 0);
    bound(RLIMIT_NOFILE, 64);    // the sockets, fonts open at a time, a painting or two
#if !defined(__SANITIZE_ADDRESS__)
    bound(RLIMIT_AS, kMemoryBytes);
#endif
    done = "rlimits";
    if (kArch == 0 || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return done;
    auto f = filter();
    sock_fprog prog{static_cast<unsigned short>(f.size()), f.data()};
    if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0) done += " seccomp";
    return done;
}
