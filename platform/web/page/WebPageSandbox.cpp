#include "WebPageSandbox.h"

#include <fontconfig/fontconfig.h>
#include <linux/landlock.h>
#include <seccomp.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <set>
#include <string>

namespace {

bool gFilesRestricted = false; // restrictFiles() held

void bound(int resource, rlim_t value) {
    struct rlimit r {};
    if (getrlimit(resource, &r) != 0) return;
    if (r.rlim_max != RLIM_INFINITY && r.rlim_max < value) value = r.rlim_max;
    r.rlim_cur = r.rlim_max = value;
    setrlimit(resource, &r);
}

// Rights of later Landlock versions than the headers here may know.
constexpr std::uint64_t kAccessRefer = 1ull << 13;    // version 2
constexpr std::uint64_t kAccessTruncate = 1ull << 14; // version 3
constexpr std::uint64_t kAccessIoctlDev = 1ull << 15; // version 5

// Every file-system right the running kernel knows, so that all of them are refused but
// those a rule gives.
std::uint64_t handledAccess(long version) {
    std::uint64_t all = (1ull << 13) - 1; // version 1: execute .. make symlink
    if (version >= 2) all |= kAccessRefer;
    if (version >= 3) all |= kAccessTruncate;
    if (version >= 5) all |= kAccessIoctlDev;
    return all;
}

// The folders and files fontconfig reads: its configuration, its caches and the fonts it
// lists (a font may be a link out of its folder; a rule is on what the link names).
std::set<std::string> fontPaths() {
    std::set<std::string> paths;
    FcConfig* config = FcConfigGetCurrent(); // (loads it, and writes missing caches, now)
    if (!config) return paths;
    auto take = [&](FcStrList* list) {
        if (!list) return;
        while (FcChar8* s = FcStrListNext(list)) paths.insert(reinterpret_cast<const char*>(s));
        FcStrListDone(list);
    };
    take(FcConfigGetConfigDirs(config));
    take(FcConfigGetFontDirs(config));
    take(FcConfigGetCacheDirs(config));
    take(FcConfigGetConfigFiles(config));
    if (FcChar8* main = FcConfigFilename(nullptr)) {
        std::string file = reinterpret_cast<const char*>(main);
        FcStrFree(main);
        paths.insert(file);
        if (auto slash = file.rfind('/'); slash != std::string::npos && slash > 0) paths.insert(file.substr(0, slash));
    }
    for (FcSetName set : {FcSetSystem, FcSetApplication}) {
        FcFontSet* fonts = FcConfigGetFonts(config, set);
        for (int i = 0; fonts && i < fonts->nfont; ++i) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file)
                paths.insert(reinterpret_cast<const char*>(file));
        }
    }
    // The sanitizers' runtime reads its own process's maps when it reports.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
    paths.insert("/proc/self");
#endif
    return paths;
}

bool addReadRule(int ruleset, const std::string& path) {
    const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return false; // (a folder fontconfig would use if it were there)
    struct stat st {};
    bool ok = false;
    if (fstat(fd, &st) == 0 && (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode))) {
        struct landlock_path_beneath_attr rule {};
        rule.allowed_access = LANDLOCK_ACCESS_FS_READ_FILE | (S_ISDIR(st.st_mode) ? LANDLOCK_ACCESS_FS_READ_DIR : 0);
        rule.parent_fd = fd;
        ok = syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) == 0;
    }
    close(fd);
    return ok;
}

// The calls drawing and messages need: memory, the socket's messages, memory files for the
// painted page, clocks, reading (fontconfig and FreeType open font files as pages ask for
// their faces), threads of its own. Those with arguments to check are added below.
const int kAllowed[] = {
    SYS_read, SYS_write, SYS_readv, SYS_writev, SYS_pread64, SYS_pwrite64, SYS_close, SYS_fstat, SYS_lseek,
    SYS_newfstatat, SYS_statx, SYS_getdents64, SYS_readlinkat, SYS_faccessat, SYS_faccessat2,
    SYS_mmap, SYS_munmap, SYS_mremap, SYS_mprotect, SYS_madvise, SYS_brk,
    SYS_rt_sigaction, SYS_rt_sigprocmask, SYS_rt_sigreturn, SYS_sigaltstack, SYS_gettid, SYS_getpid, SYS_getppid,
    SYS_futex, SYS_sched_yield, SYS_getrandom, SYS_clock_gettime, SYS_clock_getres, SYS_clock_nanosleep,
    SYS_nanosleep, SYS_gettimeofday, SYS_exit, SYS_exit_group, SYS_restart_syscall,
    SYS_recvmsg, SYS_sendmsg, SYS_recvfrom, SYS_sendto, SYS_poll, SYS_ppoll,
    SYS_memfd_create, SYS_uname, SYS_getuid, SYS_geteuid, SYS_getgid, SYS_getegid,
    SYS_getrlimit, SYS_sysinfo, SYS_sched_getaffinity, SYS_set_robust_list, SYS_rseq,
    SYS_getrusage, SYS_times,
    // The sanitizers' runtime tests whether memory is readable by writing it to a pipe.
    SYS_pipe2, SYS_mincore,
#if defined(SYS_stat)
    SYS_stat, SYS_lstat, SYS_access, SYS_readlink, SYS_getdents, SYS_arch_prctl, SYS_pipe,
#endif
};

// A filter that answers EPERM to every call not allowed, so that code which tries one sees
// an error instead of being killed. Applied to every thread of the process.
bool applyFilter(bool opens) {
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!ctx) return false;
    bool ok = seccomp_attr_set(ctx, SCMP_FLTATR_CTL_TSYNC, 1) == 0;
    auto allow = [&](int nr, unsigned count = 0, scmp_arg_cmp arg = {}) {
        if (seccomp_rule_add_array(ctx, SCMP_ACT_ALLOW, nr, count, &arg) != 0) ok = false;
    };
    for (int nr : kAllowed) allow(nr);
    const scmp_datum_t self = scmp_datum_t(getpid());
    // Signals to itself only (tkill names a thread: its first, whose id is the process's).
    allow(SCMP_SYS(kill), 1, SCMP_A0(SCMP_CMP_EQ, self));
    allow(SCMP_SYS(tgkill), 1, SCMP_A0(SCMP_CMP_EQ, self));
    allow(SCMP_SYS(tkill), 1, SCMP_A0(SCMP_CMP_EQ, self));
    // Descriptor flags, seals and locks, but no owner for I/O signals (F_SETOWN would have
    // them sent to another process, F_SETSIG make them any signal).
    for (int command : {F_DUPFD, F_DUPFD_CLOEXEC, F_GETFD, F_SETFD, F_GETFL, F_SETFL, F_GETLK, F_SETLK, F_SETLKW, F_OFD_GETLK,
                        F_OFD_SETLK, F_OFD_SETLKW, F_ADD_SEALS, F_GET_SEALS})
        allow(SCMP_SYS(fcntl), 1, SCMP_A1(SCMP_CMP_EQ, scmp_datum_t(command)));
    // Its own limits only (which it may lower, never raise).
    allow(SCMP_SYS(prlimit64), 1, SCMP_A0(SCMP_CMP_EQ, 0));
    allow(SCMP_SYS(prlimit64), 1, SCMP_A0(SCMP_CMP_EQ, self));
    // Memory files no larger than a painting (the file-size limit holds the other ways to
    // grow one: writes past its end, fallocate).
    allow(SCMP_SYS(ftruncate), 1, SCMP_A1(SCMP_CMP_LE, scmp_datum_t(WebPageSandbox::kFileBytes)));
    // Threads (pango opens fonts on threads of its own), never processes: clone only with
    // CLONE_THREAD; clone3, whose flags a filter cannot read, answers ENOSYS, so that the C
    // library falls back to clone.
    allow(SCMP_SYS(clone), 1, SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD));
    if (seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) != 0) ok = false;
    // Files opened for reading only, where Landlock says which; without it, none at all.
    if (opens) {
        const scmp_datum_t writeFlags = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;
        allow(SCMP_SYS(openat), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, writeFlags, 0));
#if defined(SYS_open)
        allow(SCMP_SYS(open), 1, SCMP_A1(SCMP_CMP_MASKED_EQ, writeFlags, 0));
#endif
    }
    ok = ok && seccomp_load(ctx) == 0;
    seccomp_release(ctx);
    return ok;
}

} // namespace

std::string WebPageSandbox::restrictFiles() {
    // What is read once and kept is read now: the local time zone.
    tzset();
    const long version = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (version < 1) return "";
    struct landlock_ruleset_attr attr {};
    attr.handled_access_fs = handledAccess(version);
    const int ruleset = int(syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0));
    if (ruleset < 0) return "";
    for (const auto& path : fontPaths()) addReadRule(ruleset, path);
    const bool held = prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    close(ruleset);
    gFilesRestricted = held;
    return held ? "landlock" : "";
}

std::string WebPageSandbox::lockDown() {
    std::string done;
    bound(RLIMIT_CORE, 0);
    bound(RLIMIT_NOFILE, 64); // the socket, fonts open at a time, a painting or two
    // A write past the bound fails (EFBIG) instead of ending the process.
    signal(SIGXFSZ, SIG_IGN);
    bound(RLIMIT_FSIZE, kFileBytes);
#if !defined(__SANITIZE_ADDRESS__)
    bound(RLIMIT_AS, kMemoryBytes);
#endif
    done = "rlimits";
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return done;
    if (applyFilter(gFilesRestricted)) done += " seccomp";
    if (gFilesRestricted) done += " landlock";
    return done;
}
