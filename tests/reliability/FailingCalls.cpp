// Preloaded into a save (LD_PRELOAD), this makes one system call fail the way
// a file system without modes, owners or extended attributes answers it, or
// the way a failing disk does. VN_FAIL_CALL names the call ("fchmod",
// "fchown", "xattr" for the listing and setting of extended attributes,
// "write" for writes to regular files), VN_FAIL_ERRNO the error number.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

bool failing(const char *call)
{
    const char *name = std::getenv("VN_FAIL_CALL");
    const char *code = std::getenv("VN_FAIL_ERRNO");
    if (!name || !code || std::strcmp(name, call) != 0)
        return false;
    errno = std::atoi(code);
    return true;
}

bool isRegularFile(int fd)
{
    struct stat info;
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

template <typename Function> Function real(const char *name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int fchmod(int fd, mode_t mode)
{
    if (failing("fchmod"))
        return -1;
    return real<int (*)(int, mode_t)>("fchmod")(fd, mode);
}

int fchown(int fd, uid_t owner, gid_t group)
{
    if (failing("fchown"))
        return -1;
    return real<int (*)(int, uid_t, gid_t)>("fchown")(fd, owner, group);
}

ssize_t listxattr(const char *path, char *list, size_t size)
{
    if (failing("xattr"))
        return -1;
    return real<ssize_t (*)(const char *, char *, size_t)>("listxattr")(path, list, size);
}

ssize_t flistxattr(int fd, char *list, size_t size)
{
    if (failing("xattr"))
        return -1;
    return real<ssize_t (*)(int, char *, size_t)>("flistxattr")(fd, list, size);
}

int fsetxattr(int fd, const char *name, const void *value, size_t size, int flags)
{
    if (failing("xattr"))
        return -1;
    return real<int (*)(int, const char *, const void *, size_t, int)>("fsetxattr")(fd, name, value,
                                                                                    size, flags);
}

ssize_t write(int fd, const void *data, size_t size)
{
    if (isRegularFile(fd) && failing("write"))
        return -1;
    return real<ssize_t (*)(int, const void *, size_t)>("write")(fd, data, size);
}

ssize_t pwrite(int fd, const void *data, size_t size, off_t at)
{
    if (isRegularFile(fd) && failing("write"))
        return -1;
    return real<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite")(fd, data, size, at);
}

ssize_t pwrite64(int fd, const void *data, size_t size, off_t at)
{
    if (isRegularFile(fd) && failing("write"))
        return -1;
    return real<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite64")(fd, data, size, at);
}
}
