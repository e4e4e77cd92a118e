"""Files the package writes, under the main program's rules for its result files.

An output that is one of the command's inputs (the same device and inode, so a
symbolic or a hard link to an input counts) is refused before anything is
written. The text is written under a temporary name beside the file and put in
place by os.replace once it is whole, so a failed write or a stop leaves an
earlier file as it was and never a part of the new one. A symbolic link is
replaced at its target (the link stays); a FIFO or a device is written
directly, having nothing to replace.
"""

import os
import stat
import tempfile

from .records import TarnwickError

TEMPORARY_SUFFIX = ".tarnwick-partial"


def _identity(path):
    try:
        s = os.stat(path)
    except OSError:
        return None
    return s.st_dev, s.st_ino


def refuse_inputs(outfile, inputs):
    """Raises TarnwickError when outfile is, after links, one of the files in inputs."""
    out = _identity(outfile)
    if out is None:
        return
    for name in inputs:
        if _identity(name) == out:
            raise TarnwickError(f"the output file {outfile} is the input {name} (the same file); "
                                "choose another output file")


def write_replacing(outfile, text, inputs=()):
    """Writes text to outfile as the module docstring says; returns outfile."""
    outfile = os.fspath(outfile)
    refuse_inputs(outfile, inputs)
    try:
        existing = os.stat(outfile)
    except FileNotFoundError:
        existing = None
    if existing is not None and stat.S_ISDIR(existing.st_mode):
        raise TarnwickError(f"cannot write {outfile}: it is a folder")
    if existing is not None and not stat.S_ISREG(existing.st_mode):
        with open(outfile, "w") as f:
            f.write(text)
        return outfile
    target = os.path.realpath(outfile)
    if existing is not None:
        mode = stat.S_IMODE(existing.st_mode)
    else:
        mask = os.umask(0)
        os.umask(mask)
        mode = 0o666 & ~mask
    fd, temporary = tempfile.mkstemp(dir=os.path.dirname(target),
                                     prefix=os.path.basename(target) + ".",
                                     suffix=TEMPORARY_SUFFIX)
    try:
        with os.fdopen(fd, "w") as f:
            os.fchmod(f.fileno(), mode)
            f.write(text)
        os.replace(temporary, target)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise
    return outfile
