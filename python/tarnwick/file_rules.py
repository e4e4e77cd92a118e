"""The program's rules for a file written whole from Python (the table merge,
the exports): an output that is one of the inputs (the same device and inode,
so links of either kind count) is refused before anything is written; one
writer per file through the lock <target>.tarnwick-lock, opened without
following links and only when it is a regular file of the user's own; the
text goes to <target>.tarnwick-partial and is renamed into place with
os.replace, so a failed write or a stop leaves an earlier file as it was.

A symbolic link to a regular file is replaced at its target; a device or FIFO
is written directly. No other module of the package is imported, so scripts
without pandas can use this one.
"""

import fcntl
import os
import stat

TEMPORARY_SUFFIX = ".tarnwick-partial"
LOCK_SUFFIX = ".tarnwick-lock"


class OutputError(Exception):
    """An output that cannot be written under the rules; `status` is the program's exit status
    for it (1: it is an input, 4: in use or not writable)."""

    def __init__(self, message, status):
        super().__init__(message)
        self.status = status


def _same(a, path):
    try:
        b = os.stat(path)
    except OSError:
        return False
    return (a.st_dev, a.st_ino) == (b.st_dev, b.st_ino)


def target_of(path, what="output file"):
    """(where the file ends up, whether it is written directly)."""
    try:
        info = os.stat(path)
    except OSError:
        return path, False  # missing, or a dangling link: a new file
    if stat.S_ISDIR(info.st_mode):
        raise OutputError(f"Cannot create the {what} {path}: Is a directory", 4)
    if stat.S_ISREG(info.st_mode):
        return (os.path.realpath(path) if os.path.islink(path) else path), False
    return path, True


def refuse_inputs(what, path, inputs):
    """Raises OutputError (status 1) when path, its temporary or its lock is one of the
    (kind, name) inputs."""
    target, _ = target_of(path)
    written = [path, target, target + TEMPORARY_SUFFIX, target + LOCK_SUFFIX]
    for kind, name in inputs:
        try:
            info = os.stat(name)
        except OSError:
            continue
        if any(_same(info, w) for w in written):
            raise OutputError(f"The {what} {path} would overwrite the {kind} {name} (the same "
                              "file); choose another output", 1)


class FileLock:
    """The lock of one writer; as a context manager, held while the block runs."""

    def __init__(self, lockname, in_use):
        self.name, self.in_use, self.fd = lockname, in_use, None

    def _refuse(self, why):
        raise OutputError(f"Cannot use the lock file {self.name}: {why}; a lock file must be a "
                          "regular file of your own (remove it if nothing is running)", 4)

    def __enter__(self):
        try:
            fd = os.open(self.name, os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW | os.O_NONBLOCK
                         | os.O_CLOEXEC, 0o666)
        except OSError as e:
            if os.path.islink(self.name):
                self._refuse("it is a symbolic link")
            raise OutputError(f"Cannot create the lock file {self.name}: {e.strerror}", 4)
        info = os.fstat(fd)
        why = ("it is not a regular file" if not stat.S_ISREG(info.st_mode)
               else "it belongs to another user" if info.st_uid != os.geteuid()
               else "it has other names (hard links)" if info.st_nlink != 1 else None)
        if why:
            os.close(fd)
            self._refuse(why)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            text = os.pread(fd, 31, 0).decode("ascii", "replace").strip()
            os.close(fd)
            holder = f"process {text}" if text.isdigit() else "a process starting up"
            raise OutputError(self.in_use(holder), 4)
        os.ftruncate(fd, 0)
        os.pwrite(fd, f"{os.getpid()}\n".encode(), 0)
        self.fd = fd
        return self

    def __exit__(self, *exc):
        try:
            if _same(os.fstat(self.fd), self.name) and not os.path.islink(self.name):
                os.unlink(self.name)
        finally:
            os.close(self.fd)
        return False


def write_whole(path, text, inputs=(), what="output file"):
    """Writes text (str) as the whole file at path under the rules above; raises OutputError."""
    refuse_inputs(what, path, inputs)
    target, direct = target_of(path, what)
    if direct:
        with open(path, "w", newline="") as f:
            f.write(text)
        return
    in_use = (lambda holder: f"The {what} {path} is being written by another process ({holder}); "
              "wait until it ends or choose another output")
    with FileLock(target + LOCK_SUFFIX, in_use):
        part = target + TEMPORARY_SUFFIX
        try:
            if os.path.lexists(part):
                os.unlink(part)  # left by a killed writer: the lock says none writes now
            with open(part, "x", newline="") as f:
                f.write(text)
            os.replace(part, target)
        except OSError as e:
            if os.path.lexists(part):
                os.unlink(part)
            raise OutputError(f"Writing the {what} {path} failed: {e.strerror} ({path} was not "
                              "replaced)", 4)
