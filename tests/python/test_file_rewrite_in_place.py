"""A shared file that a writer may write but not replace is rewritten in
place, its old content kept in a backup on the disk until the new content is
flushed: killed writers, planted backups, the file size limit, a full disk and
a small address space, each as the second user against a file of another
owner in a shared folder."""
import contextlib
import errno
import os
import shutil
import signal
import subprocess
import time

import pytest

from file_helpers import open_folder, run_as_second_user, start_as_second_user

OWNER = (1234, 2000)  # the file's owner; the second user (4321) shares its group
THIRD_USER = 5678     # someone else on the machine, who plants files in shared folders

FOLDER_MODES = {
    # Like /tmp: everyone may create files, no one may remove another's.
    "sticky": 0o1777,
    # The writer may create nothing here: its backup goes to its private folder.
    "closed": 0o755,
}


def shared_file(shared, kind, content, name="team.ini"):
    """A file of OWNER, mode 0660, in the folder `kind` of `shared`."""
    folder = os.path.join(shared, kind)
    os.makedirs(folder, exist_ok=True)
    os.chmod(folder, FOLDER_MODES.get(kind, 0o1777))
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(content)
    os.chown(path, *OWNER)
    os.chmod(path, 0o660)
    return path


def leftovers(shared):
    """Every backup, pointer to one or temporary file under `shared`, the
    writer's private folder included."""
    found = []
    for folder, _, names in os.walk(shared):
        found += [os.path.join(folder, n) for n in names if ".qvbak" in n or ".qvtmp" in n]
    return sorted(found)


def backups_and_pointers(shared):
    """The leftovers apart: the backups, and the private folder's links to
    backups beside their files."""
    found = leftovers(shared)
    pointers = [p for p in found if p.endswith(".qvbak-beside")]
    return [b for b in found if b not in pointers], pointers


def old_bytes_of(backup):
    """The old content a backup keeps: after its record, as long as the
    record says (the new content's page digests follow)."""
    with open(backup, "rb") as f:
        record, rest = f.read().split(b"\n\n", 1)
    size = int(record.split(b"\nsize ")[1].split(b"\n")[0])
    return rest[:size]


def content(path):
    with open(path, "rb") as f:
        return f.read()


def identity(path):
    st = os.stat(path)
    return st.st_uid, st.st_gid, st.st_mode, st.st_ino


WRITE = """
import resource, sys
import qvrpa.qvworker as qv
path, text, limit = sys.argv[1], sys.argv[2], int(sys.argv[3])
if limit:
    resource.setrlimit(resource.RLIMIT_FSIZE, (limit, resource.RLIM_INFINITY))
try:
    qv.File.WriteFile(path, text[0] * int(text[1:]), "utf-8")
    print("written")
except Exception as e:
    print(type(e).__name__, getattr(e, "errno", None), e)
"""


def write(shared, path, char, count, limit=0):
    """WriteFile of `count` times `char` as the second user; its one line of output."""
    done = run_as_second_user(WRITE, shared, [path, "%s%d" % (char, count), str(limit)])
    assert done.returncode == 0, done.stderr
    return done.stdout.strip()


# The writer waits until strace has attached, so that only the write's own
# system calls are counted.
TRACED_WRITER = """
import sys
import qvrpa.qvworker as qv
print("ready", flush=True)
size = int(sys.stdin.readline())
try:
    if sys.argv[2] == "File.Append":
        qv.File.Append(sys.argv[1], "tail\\n", "utf-8")
    else:
        qv.File.WriteFile(sys.argv[1], "n" * size, "utf-8")
    print("written", flush=True)
except Exception as e:
    print(type(e).__name__, getattr(e, "errno", None), e, flush=True)
"""


def write_traced(shared, path, size, syscall, when, inject, how="File.WriteFile"):
    """WriteFile of `size` bytes (or `how`) as the second user, strace doing
    `inject` (signal=KILL, error=EIO) on its entering its `when`-th `syscall`;
    its exit status, output and errors."""
    writer = start_as_second_user(TRACED_WRITER, shared, [path, how])
    tracer = None
    try:
        assert writer.stdout.readline() == "ready\n", writer.stderr.read()
        tracer = subprocess.Popen(["strace", "-p", str(writer.pid), "-o", "/dev/null", "-e", "trace=" + syscall,
                                   "-e", "inject=%s:%s:when=%d" % (syscall, inject, when)],
                                  stderr=subprocess.PIPE, text=True)
        line = tracer.stderr.readline()
        assert "attached" in line, line
        writer.stdin.write("%d\n" % size)
        writer.stdin.flush()
        out, err = writer.communicate(timeout=60)
        return writer.returncode, out, err
    finally:
        if writer.poll() is None:
            writer.kill()
        writer.wait()
        if tracer is not None:
            tracer.wait(timeout=60)
            tracer.stderr.close()
        for stream in (writer.stdin, writer.stdout, writer.stderr):
            stream.close()


def write_killed_at(shared, path, size, syscall, when, how="File.WriteFile"):
    """WriteFile of `size` bytes (or `how`) as the second user, killed
    (SIGKILL) on entering its `when`-th `syscall`."""
    returncode, _, err = write_traced(shared, path, size, syscall, when, "signal=KILL", how)
    assert returncode == -9, err


MiB = 1 << 20
OLD = b"o" * (3 * MiB)
NEW_SIZE = 5 * MiB // 2  # shorter than the old content: a cut is still to come

# The rewrite's writes: the backup's page digests of the new content, its
# record, then the file's slices of new bytes.
SECOND_SLICE = 4

# Where the writer is killed, and what it leaves: the old content and no
# backup, the old content and its backup, the new content over part of the
# old with the old content in a backup, or the new content with the backup
# not yet removed.
KILL_POINTS = [
    ("copying the old content aside", "copy_file_range", 1, "old"),
    ("naming the backup", "linkat", 1, "old"),
    # Only a backup beside the file has a pointer in the private folder.
    ("pointing the private folder at the backup", "symlinkat", 1, "kept"),
    ("writing the second slice", "pwrite64", SECOND_SLICE, "torn"),
    ("cutting the length", "ftruncate", 1, "torn"),
    ("removing the backup", "unlinkat", 1, "new"),
]


@pytest.mark.parametrize("kind", sorted(FOLDER_MODES))
def test_a_killed_rewrite_is_put_back_by_the_next_write(kind):
    with open_folder() as shared:
        for what, syscall, when, left in KILL_POINTS:
            if syscall == "symlinkat" and kind != "sticky":
                continue
            path = shared_file(shared, kind, OLD)
            before = identity(path)
            write_killed_at(shared, path, NEW_SIZE, syscall, when)
            now = content(path)
            backups, pointers = backups_and_pointers(shared)
            if left == "old":
                assert now == OLD and backups == pointers == [], what
            else:
                if left == "new":
                    assert now == b"n" * NEW_SIZE, what
                elif left == "kept":
                    assert now == OLD, what
                else:  # new bytes over the start of the old
                    done = len(now) - len(now.lstrip(b"n"))
                    assert 0 < done < len(OLD) and now == b"n" * done + OLD[done:], what
                assert len(backups) == 1 and old_bytes_of(backups[0]) == OLD, (what, backups)
                # Beside the file where its folder takes one (pointed at from
                # the private folder), else in the writer's private folder.
                assert (os.path.dirname(backups[0]) == os.path.dirname(path)) == (kind == "sticky"), what
                expected_pointers = 1 if kind == "sticky" and left != "kept" else 0
                assert len(pointers) == expected_pointers, (what, pointers)
                assert all(os.readlink(p) == backups[0] for p in pointers), what
            assert write(shared, path, "x", 1000) == "written", what
            assert content(path) == b"x" * 1000, what
            assert identity(path) == before, what
            assert leftovers(shared) == [], what
            os.unlink(path)


def killed_midway(shared, path):
    """A rewrite of `path` as the second user, killed with its second slice
    of new bytes going over the old: the file torn, its old content in a backup."""
    write_killed_at(shared, path, NEW_SIZE, "pwrite64", SECOND_SLICE)
    assert content(path).startswith(b"nnn"), "the rewrite was to be stopped midway"


# A step of the rewrite that fails (the system call refused with an error),
# and the error the write then fails with: the old content is put back whole.
FAILURE_POINTS = [
    ("writing the second slice", "pwrite64", SECOND_SLICE, errno.ENOSPC),
    ("cutting the length", "ftruncate", 1, errno.EIO),
    # The cut has dropped the old bytes past the new length already.
    # The backup, its folder and the private folder's pointer to it were flushed first.
    ("flushing after the cut", "fsync", 4, errno.EIO),
]


def test_a_step_that_fails_puts_all_the_old_content_back():
    with open_folder() as shared:
        for what, syscall, when, err in FAILURE_POINTS:
            path = shared_file(shared, "sticky", OLD)
            before = identity(path)
            returncode, out, errors = write_traced(shared, path, NEW_SIZE, syscall, when,
                                                   "error=" + errno.errorcode[err])
            assert returncode == 0 and out.startswith("OSError %d" % err), (what, out, errors)
            assert content(path) == OLD, what
            assert identity(path) == before, what
            assert leftovers(shared) == [], what
            os.unlink(path)


# A change of the file as the second user: one that reads it first, an
# append or a rewrite.
CHANGE = """
import sys
import qvrpa.qvworker as qv
path, how = sys.argv[1], sys.argv[2]
try:
    if how == "INI.Write":
        qv.INI.Write(path, "a", "added", "yes", encoding="utf-8")
    elif how == "INI.DeleteKey":
        qv.INI.DeleteKey(path, "a", "gone", encoding="utf-8")
    elif how == "File.WriteFile":
        qv.File.WriteFile(path, "[a]\\nkey = new\\n", "utf-8")
    else:
        qv.File.Append(path, "tail\\n", "utf-8")
    print("changed")
except OSError as e:
    print(type(e).__name__, e.errno, e)
"""

# An INI file of several megabytes (its comments), so that a rewrite is
# killed with its first slice written over the start.
OLD_INI = b"[a]\nkey = old\ngone = soon\n" + b"".join(b"# %05d %s\n" % (i, b"o" * 1000) for i in range(3000))


@pytest.mark.parametrize("how, expected", [
    ("INI.Write", lambda old: old.replace(b"gone = soon\n", b"gone = soon\nadded = yes\n")),
    ("INI.DeleteKey", lambda old: old.replace(b"gone = soon\n", b"")),
    ("File.Append", lambda old: old + b"tail\n"),
])
def test_a_change_after_a_killed_rewrite_stands_on_the_old_content(how, expected):
    with open_folder() as shared:
        path = shared_file(shared, "sticky", OLD_INI)
        killed_midway(shared, path)
        done = run_as_second_user(CHANGE, shared, [path, how])
        assert done.stdout.strip() == "changed", done.stderr
        assert content(path) == expected(OLD_INI)
        assert leftovers(shared) == []


# After a killed rewrite, the file is renamed or rewritten by other means
# before the next append; what each leaves, and the name the append goes
# through.
def rewritten_through_another_link(shared, path):
    link = os.path.join(os.path.dirname(path), "link.ini")
    os.link(path, link)
    assert write(shared, link, "x", 1000) == "written"
    return path, b"x" * 1000


def renamed(shared, path):
    new = os.path.join(os.path.dirname(path), "renamed.ini")
    os.rename(path, new)
    return new, OLD_INI


def moved_to_another_folder(shared, path):
    folder = os.path.join(shared, "elsewhere")
    os.mkdir(folder)
    os.chmod(folder, 0o1777)
    new = os.path.join(folder, "moved.ini")
    os.rename(path, new)
    return new, OLD_INI


@pytest.mark.parametrize("change", [rewritten_through_another_link, renamed, moved_to_another_folder],
                         ids=lambda change: change.__name__)
def test_a_backup_goes_back_into_the_file_whatever_its_name(change):
    # Found by the file's identity whatever its name; put back only over the
    # torn content it was made for, never over what was written after it.
    with open_folder() as shared:
        path = shared_file(shared, "sticky", OLD_INI)
        killed_midway(shared, path)
        target, expected = change(shared, path)
        done = run_as_second_user(CHANGE, shared, [target, "File.Append"])
        assert done.stdout.strip() == "changed", done.stderr
        assert content(target) == expected + b"tail\n"
        assert leftovers(shared) == []


# After a killed rewrite, the file's owner adds a line through a name of its
# own (a plain ">>"), then the script adds one.
OWNER_LINE = b"a line of its owner's\n"

# How the killed rewrite left the file: the new content's size, and the call
# it was killed on entering. Slices of new bytes go at 0, 1, 2, 3 MiB, ...
STOPS = {
    "torn at the old length": (NEW_SIZE, "pwrite64", SECOND_SLICE),
    "cut to the new length": (NEW_SIZE, "unlinkat", 1),
    "grown past the old length": (5 * MiB, "pwrite64", SECOND_SLICE + 3),
}


@pytest.mark.parametrize("stop", sorted(STOPS))
def test_bytes_added_after_a_killed_rewrite_stay_after_the_old_content(stop):
    size, syscall, when = STOPS[stop]
    with open_folder() as shared:
        path = shared_file(shared, "sticky", OLD)
        write_killed_at(shared, path, size, syscall, when)
        assert content(path) != OLD and len(leftovers(shared)) == 2, stop
        with open(path, "ab") as f:
            f.write(OWNER_LINE)
        done = run_as_second_user(CHANGE, shared, [path, "File.Append"])
        assert done.stdout.strip() == "changed", (stop, done.stdout, done.stderr)
        assert content(path) == OLD + OWNER_LINE + b"tail\n", stop
        assert leftovers(shared) == [], stop


# A program that appends lines to the file without a lock (a shell's ">>", a
# log writer), one every half millisecond, while the next change puts the old content
# back. Lines are numbered so that a lost one shows.
APPENDER = """
import os, sys, time
fd = os.open(sys.argv[1], os.O_WRONLY | os.O_APPEND)
print("ready", flush=True)
n = 0
while not os.path.exists(sys.argv[2]) or n < 50:
    os.write(fd, b"appended %d\\n" % n)
    n += 1
    time.sleep(0.0005)
print(n, flush=True)
"""


@pytest.mark.parametrize("stop", sorted(STOPS))
def test_lines_appended_without_a_lock_while_a_torn_file_is_put_back_are_kept(stop, tmp_path):
    size, syscall, when = STOPS[stop]
    with open_folder() as shared:
        path = shared_file(shared, "sticky", OLD)
        write_killed_at(shared, path, size, syscall, when)
        done_flag = str(tmp_path / "done")
        appender = subprocess.Popen(["/usr/bin/python3", "-c", APPENDER, path, done_flag],
                                    stdout=subprocess.PIPE, text=True)
        try:
            assert appender.stdout.readline() == "ready\n"
            done = run_as_second_user(CHANGE, shared, [path, "File.Append"])
        finally:
            open(done_flag, "w").close()
            count = int(appender.communicate(timeout=60)[0])
        assert done.stdout.strip() == "changed", (stop, done.stdout, done.stderr)
        now = content(path)
        assert now.startswith(OLD), stop
        rest = now[len(OLD):]
        assert rest.count(b"tail\n") == 1, stop
        lines = rest.replace(b"tail\n", b"", 1).splitlines()
        expected = [b"appended %d" % n for n in range(count)]
        missing = sorted(set(expected) - set(lines), key=lambda l: int(l.split()[1]))
        if stop == "grown past the old length" and missing:
            # This one file must be cut, and the cut follows the last look at
            # its length at once: lines added in that instant (longer where
            # the machine is busy enough to hold the writer there) are the
            # only ones that may go, one run of them.
            numbers = [int(line.split()[1]) for line in missing]
            assert numbers == list(range(numbers[0], numbers[-1] + 1)), (stop, numbers)
            expected = [line for line in expected if line not in missing]
            missing = []
        assert not missing and lines == expected, (stop, len(missing), missing[:5], count)
        assert leftovers(shared) == [], stop


def test_a_put_back_killed_midway_is_put_back_by_the_next_change():
    # The rewrite was killed after its cut, the append that puts the old
    # content back when it had made the file long again: zeros past the new
    # content, where the old bytes were still to go.
    with open_folder() as shared:
        path = shared_file(shared, "sticky", OLD)
        write_killed_at(shared, path, NEW_SIZE, "unlinkat", 1)
        write_killed_at(shared, path, 0, "copy_file_range", 1, how="File.Append")
        assert content(path) == b"n" * NEW_SIZE + bytes(len(OLD) - NEW_SIZE)
        done = run_as_second_user(CHANGE, shared, [path, "File.Append"])
        assert done.stdout.strip() == "changed", (done.stdout, done.stderr)
        assert content(path) == OLD + b"tail\n"
        assert leftovers(shared) == []


# After a killed rewrite (before its cut), the file is changed otherwise:
# nothing tells what to put back.
def cut_between(path):
    # Between the new length and the old: a length no rewrite leaves.
    os.truncate(path, NEW_SIZE + 1000)


def repaired_by_its_owner(path):
    # cp writes into the same file: the inode stays, the content is new.
    with open(path, "r+b") as f:
        f.truncate(0)
        f.write(b"[a]\nkey = repaired\n")


# Appends and changes that read the file first put a backup back through one
# path, rewrites through another.
@pytest.mark.parametrize("change, how", [
    (cut_between, "File.Append"),
    (repaired_by_its_owner, "File.WriteFile"),
], ids=lambda v: getattr(v, "__name__", v))
def test_a_backup_of_a_file_changed_since_is_kept_aside_and_named(change, how):
    with open_folder() as shared:
        path = shared_file(shared, "sticky", OLD_INI)
        write_killed_at(shared, path, NEW_SIZE, "ftruncate", 1)
        change(path)
        changed = content(path)
        done = run_as_second_user(CHANGE, shared, [path, how])
        [kept] = leftovers(shared)
        assert os.path.dirname(kept) == os.path.dirname(path) and kept.endswith(".not-put-back.qvbak"), kept
        assert old_bytes_of(kept) == OLD_INI
        assert done.stdout.startswith("OSError %d" % errno.EIO), (done.stdout, done.stderr)
        assert path in done.stdout and kept in done.stdout, done.stdout
        assert content(path) == changed
        # Set aside, the backup is met no more: the next change goes through.
        done = run_as_second_user(CHANGE, shared, [path, "File.Append"])
        assert done.stdout.strip() == "changed", (done.stdout, done.stderr)
        assert content(path) == changed + b"tail\n" and leftovers(shared) == [kept]


def birth_of(path):
    """The file's inode and birth time as backups name them."""
    inode, born = subprocess.run(["stat", "-c", "%i %.9W", path], capture_output=True, text=True,
                                 check=True).stdout.split()
    seconds, _, nanoseconds = born.partition(".")
    return inode, "%s.%s" % (seconds, nanoseconds.ljust(9, "0"))


APPEND_EACH = """
import sys
import qvrpa.qvworker as qv
for path in sys.argv[1:]:
    try:
        qv.File.Append(path, "tail\\n", "utf-8")
        print("changed")
    except OSError as e:
        print(type(e).__name__, e.errno, e)
"""


def test_a_backup_of_the_earlier_layout_is_put_back_or_named():
    # Writers before the page digests named the backup beside the file after
    # its name and recorded no new length: only the old bytes tell.
    old = b"o" * 10000
    cases = {"untouched": (b"", None), "added to": (b"", OWNER_LINE), "torn": (b"n" * 4096, None)}
    with open_folder() as shared:
        paths, before = {}, {}
        for now, (head, added) in cases.items():
            path = paths[now] = shared_file(shared, "sticky", old, now.replace(" ", "-") + ".ini")
            inode, born = birth_of(path)
            backup = os.path.join(os.path.dirname(path), "." + os.path.basename(path) + ".qvbak")
            with open(backup, "wb") as f:
                f.write(b"qvrpa in-place backup\nfile %d %s\nborn %s\nsize %020d\npath %s\n\n"
                        % (os.stat(path).st_dev, inode.encode(), born.encode(), len(old), path.encode()) + old)
            os.chown(backup, 4321, 2000)
            os.chmod(backup, 0o600)
            with open(path, "r+b") as f:
                f.write(head)
                f.seek(0, os.SEEK_END)
                f.write(added or b"")
            before[now] = content(path)
        done = run_as_second_user(APPEND_EACH, shared, list(paths.values()))
        outcomes = dict(zip(paths, done.stdout.splitlines()))
        for now in ("untouched", "added to"):
            assert outcomes[now] == "changed", (now, done.stdout, done.stderr)
            assert content(paths[now]) == before[now] + b"tail\n", now
        kept = os.path.join(os.path.dirname(paths["torn"]), ".torn.ini.not-put-back.qvbak")
        assert outcomes["torn"].startswith("OSError %d" % errno.EIO) and kept in outcomes["torn"], done.stdout
        assert content(paths["torn"]) == before["torn"]
        assert leftovers(shared) == [kept]


# A program that holds an flock of the file all along: a log writer under
# flock(1), or the script itself on its own log.
LOCKED_CHANGE = """
import fcntl, sys, time
import qvrpa.qvworker as qv
path, how, holder = sys.argv[1:4]
if holder == "the script itself":
    held = open(path, "rb")
    fcntl.flock(held, fcntl.LOCK_EX)
print("ready", flush=True)
start = time.monotonic()
try:
    if how == "INI.Write":
        qv.INI.Write(path, "a", "added", "yes", encoding="utf-8")
    else:
        qv.File.Append(path, "tail\\n", "utf-8")
    print("changed", time.monotonic() - start, flush=True)
except KeyboardInterrupt:
    print("interrupted", time.monotonic() - start, flush=True)
except Exception as e:
    print(type(e).__name__, getattr(e, "errno", None), e, flush=True)
"""


@contextlib.contextmanager
def locked_change(shared, path, how, holder):
    """Starts `how` on `path` as the second user while `holder` holds an
    flock of it; answers the running change once it is about to begin."""
    other = None
    if holder == "flock(1)":
        # flock(1) leaves the lock to the program it runs, in its own group.
        other = subprocess.Popen(["flock", path, "sleep", "600"], start_new_session=True)
        for _ in range(200):
            if subprocess.run(["flock", "-n", path, "true"]).returncode != 0:
                break
            time.sleep(0.01)
    change = start_as_second_user(LOCKED_CHANGE, shared, [path, how, holder])
    try:
        assert change.stdout.readline() == "ready\n", change.stderr.read()
        yield change
    finally:
        if change.poll() is None:
            change.kill()
        change.communicate()
        if other is not None:
            os.killpg(other.pid, signal.SIGKILL)
            other.wait()


# How long a change waits for another process's flock of the file before it
# fails: one that did not wait for it ends well before, one that did never does.
LOCK_WAIT = 5


def outcome_of(change, timeout=30):
    # Read through the pipes' own buffers, which the line "ready" filled.
    change.wait(timeout=timeout)
    out, err = change.stdout.read(), change.stderr.read()
    words = out.split()
    assert words, err
    return words, err


@pytest.mark.parametrize("how, holder", [
    ("File.Append", "flock(1)"),
    ("File.Append", "the script itself"),
    ("INI.Write", "flock(1)"),
])
def test_a_change_of_a_locked_file_with_nothing_to_put_back_goes_through(how, holder):
    # The file is the writer's own: an append or a replacement, as ever, with
    # no rewrite lock to wait for.
    with open_folder() as shared:
        path = shared_file(shared, "sticky", OLD_INI)
        os.chown(path, 4321, 2000)
        with locked_change(shared, path, how, holder) as change:
            words, err = outcome_of(change)
        assert words[0] == "changed" and float(words[1]) < LOCK_WAIT, (words, err)
        expected = OLD_INI + b"tail\n" if how == "File.Append" else \
            OLD_INI.replace(b"gone = soon\n", b"gone = soon\nadded = yes\n")
        assert content(path) == expected


@pytest.mark.parametrize("end", ["the wait's bound", "Ctrl-C"])
def test_a_backup_to_put_back_into_a_locked_file_waits_within_a_bound(end):
    with open_folder() as shared:
        path = shared_file(shared, "sticky", OLD_INI)
        killed_midway(shared, path)
        torn, backups = content(path), leftovers(shared)
        with locked_change(shared, path, "File.Append", "flock(1)") as change:
            if end == "Ctrl-C":
                time.sleep(0.5)
                change.send_signal(signal.SIGINT)
            words, err = outcome_of(change)
        if end == "Ctrl-C":
            assert words[0] == "interrupted" and float(words[1]) < LOCK_WAIT, (words, err)
        else:
            assert words[:2] == ["BlockingIOError", str(errno.EAGAIN)], (words, err)
            text = " ".join(words)
            assert path in text and "lock" in text, text
        # Nothing changed under the lock; once it is let go, the next append
        # puts the old content back first.
        assert content(path) == torn and leftovers(shared) == backups
        done = run_as_second_user(CHANGE, shared, [path, "File.Append"])
        assert done.stdout.strip() == "changed", done.stderr
        assert content(path) == OLD_INI + b"tail\n"
        assert leftovers(shared) == []


WAITING_WRITER = """
import sys
import qvrpa.qvworker as qv
print("ready", flush=True)
try:
    if sys.argv[2] == "File.WriteFile":
        qv.File.WriteFile(sys.argv[1], "new", "utf-8")
    else:
        qv.Image.CaptureScreen(sys.argv[1], {"x": 0, "y": 0, "width": 4, "height": 4}, delayBefore=0, delayAfter=0)
    print("written", flush=True)
except KeyboardInterrupt:
    print("interrupted", flush=True)
except OSError as e:
    print(type(e).__name__, e.errno, e, flush=True)
"""


@pytest.mark.parametrize("end, command", [
    ("the lock is let go", "File.WriteFile"),
    ("the lock is let go", "Image.CaptureScreen"),
    ("Ctrl-C", "File.WriteFile"),
    ("Ctrl-C", "Image.CaptureScreen"),
    ("the lock is kept", "File.WriteFile"),
])
def test_a_rewrite_waits_while_another_holds_the_file(end, command):
    # Another rewrite of the file (or a program that locks it) holds its lock:
    # the writer waits with the file untouched; Ctrl-C ends the wait, and so
    # does its bound when the lock stays held.
    import fcntl
    with open_folder() as shared:
        path = shared_file(shared, "sticky", b"old", "shot.png")
        with open(path, "rb") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            writer = start_as_second_user(WAITING_WRITER, shared, [path, command])
            try:
                assert writer.stdout.readline() == "ready\n", writer.stderr.read()
                time.sleep(0.5)
                assert writer.poll() is None
                assert content(path) == b"old" and leftovers(shared) == []
                if end == "Ctrl-C":
                    writer.send_signal(signal.SIGINT)
                elif end == "the lock is let go":
                    fcntl.flock(held, fcntl.LOCK_UN)
                out, err = writer.communicate(timeout=30)
            finally:
                if writer.poll() is None:
                    writer.kill()
                    writer.communicate()
        if end == "the lock is kept":
            assert out.startswith("BlockingIOError %d" % errno.EAGAIN) and path in out and "lock" in out, (out, err)
        else:
            assert out == ("interrupted\n" if end == "Ctrl-C" else "written\n"), err
        if end != "the lock is let go":
            assert content(path) == b"old"
        else:
            assert content(path) == b"new" if command == "File.WriteFile" else content(path).startswith(b"\x89PNG")
        assert leftovers(shared) == []


# A backup that the writer must not trust, planted under the name beside the
# file where its own would go; made from a real backup (a writer killed
# before the cut) whose old bytes are then replaced by "p"s.
def plant_foreign_owner(path, backup):
    # Readable, so that only its owner tells it apart.
    os.chown(backup, THIRD_USER, THIRD_USER)
    os.chmod(backup, 0o644)
    return path


def plant_link(path, backup):
    # The link is the third user's; what it points at is a backup of the writer's own.
    decoy = os.path.join(os.path.dirname(os.path.dirname(path)), ".run", "decoy.qvbak")
    os.rename(backup, decoy)
    os.symlink(decoy, backup)
    os.lchown(backup, THIRD_USER, THIRD_USER)
    return path


def backup_name_beside(path):
    """The name a backup of the file at `path` has beside it: its inode and
    birth time."""
    return ".qvrpa-%s-%s.qvbak" % birth_of(path)


def plant_for_another_file(path, backup):
    # The writer's own backup, moved (in a folder without the sticky bit
    # anyone may) to the name of another file's backup.
    other = os.path.join(os.path.dirname(path), "other.ini")
    shutil.copyfile(path, other)
    os.chown(other, *OWNER)
    os.chmod(other, 0o660)
    os.rename(backup, os.path.join(os.path.dirname(path), backup_name_beside(other)))
    return other


PLANTS = {
    "the writer's own backup": (lambda path, backup: path, True),
    "another user's file": (plant_foreign_owner, False),
    "a link to a backup of the writer's": (plant_link, False),
    "the backup of another file": (plant_for_another_file, False),
}


@pytest.mark.parametrize("plant", sorted(PLANTS))
def test_only_the_writers_own_backup_of_the_file_is_put_back(plant):
    make, trusted = PLANTS[plant]
    old = b"o" * 65536
    with open_folder() as shared:
        path = shared_file(shared, "sticky", old)
        write_killed_at(shared, path, 40000, "ftruncate", 1)
        [backup], _ = backups_and_pointers(shared)
        target = make(path, backup)
        torn = content(target)
        assert torn != old
        planted, _ = backups_and_pointers(shared)
        # A write that fails puts back what the file held when it began.
        outcome = write(shared, target, "x", 200000, limit=131072)
        assert outcome.startswith("OSError %d" % errno.EFBIG), outcome
        assert content(target) == (old if trusted else torn)
        assert backups_and_pointers(shared)[0] == ([] if trusted else planted)
        assert write(shared, target, "y", 10) == "written"
        assert content(target) == b"y" * 10
        assert backups_and_pointers(shared)[0] == ([] if trusted else planted)


def save_as_an_editor_does(path, text, inode):
    """Saves `text` the way editors do (a new file renamed over the old) until
    the file system gives `path` the freed `inode` again: a new file of the
    owner's, born later, whose device and inode are those of the one before."""
    for _ in range(50):
        with open(path + ".new", "wb") as f:
            f.write(text)
        os.chown(path + ".new", *OWNER)
        os.chmod(path + ".new", 0o660)
        os.rename(path + ".new", path)
        if os.stat(path).st_ino == inode:
            return
    pytest.skip("the file system gave the freed inode to no new file")


def test_a_backup_of_an_earlier_file_of_the_same_inode_is_left_alone():
    # A writer killed in a closed folder left its backup in its private
    # folder; the file was then replaced by its owner, and the new file got
    # the same inode: the backup is not this file's and does not hinder its
    # rewrites.
    with open_folder() as shared:
        path = shared_file(shared, "closed", OLD)
        inode = os.stat(path).st_ino
        write_killed_at(shared, path, NEW_SIZE, "ftruncate", 1)
        [stale] = leftovers(shared)
        save_as_an_editor_does(path, b"saved by its owner", inode)
        assert write(shared, path, "x", 1000) == "written"
        assert content(path) == b"x" * 1000
        assert leftovers(shared) == [stale] and old_bytes_of(stale) == OLD


# The file size limit stops a write with SIGXFSZ, whose default action ends
# the process; the write fails instead and the note stays as it was.
SIZE_LIMIT_CODE = """
import resource, signal, sys
import qvrpa.qvworker as qv
path, how = sys.argv[1], sys.argv[2]
signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
resource.setrlimit(resource.RLIMIT_FSIZE, (1024, resource.RLIM_INFINITY))
try:
    getattr(qv.File, how)(path, "n" * 2000, "utf-8")
    print("written")
except Exception as e:
    print(type(e).__name__, getattr(e, "errno", None), e)
"""

NOTE = b"a note of 600 bytes\n" * 30


@pytest.mark.parametrize("case", ["shared note rewritten in place", "own note replaced", "own note appended to"])
def test_the_file_size_limit_fails_the_write_and_keeps_the_note(case):
    with open_folder() as shared:
        path = shared_file(shared, "sticky", NOTE)
        if case.startswith("own"):
            os.chown(path, 4321, 2000)
        before = identity(path)
        done = run_as_second_user(SIZE_LIMIT_CODE, shared, [path, "Append" if "appended" in case else "WriteFile"])
        assert done.returncode == 0, (done.returncode, done.stderr)
        assert done.stdout.startswith("OSError %d" % errno.EFBIG) and path in done.stdout, done.stdout
        assert content(path) == NOTE
        assert identity(path)[:3] == before[:3]
        assert leftovers(shared) == []


BIG_FILE_CODE = """
import resource, sys
import qvrpa.qvworker as qv
with open("/proc/self/status") as f:
    size = [int(l.split()[1]) * 1024 for l in f if l.startswith("VmSize:")][0]
# 400 MB beyond what the interpreter and the engine map already.
resource.setrlimit(resource.RLIMIT_AS, (size + 400 * 1024 * 1024, resource.RLIM_INFINITY))
try:
    qv.File.WriteFile(sys.argv[1], "12345", "utf-8")
    print("written")
except BaseException as e:
    print(type(e).__name__, e)
"""


def test_a_gigabyte_file_is_rewritten_within_a_small_address_space():
    with open_folder() as shared:
        path = shared_file(shared, "sticky", b"head of a large file")
        with open(path, "r+b") as f:
            f.truncate(1 << 30)  # sparse: quick to make, and kept sparse in the backup
        done = run_as_second_user(BIG_FILE_CODE, shared, [path])
        assert done.stdout.strip() == "written", (done.stdout, done.stderr)
        assert content(path) == b"12345"
        assert leftovers(shared) == []


@contextlib.contextmanager
def small_disk(shared, size):
    """A file system of `size` bytes mounted as a sticky folder of `shared`."""
    folder = os.path.join(shared, "small")
    os.mkdir(folder)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d,mode=1777" % size, "tmpfs", folder], check=True)
    try:
        yield "small"
    finally:
        subprocess.run(["umount", folder], check=True)


@pytest.mark.parametrize("case, old_size, new_size, outcome", [
    ("the new content does not fit", 300 * 1024, 1200 * 1024, "OSError %d" % errno.ENOSPC),
    ("the backup does not fit beside the file", 600 * 1024, 100 * 1024, "written"),
    ("a backup beside would leave no room for the new content", 300 * 1024, 800 * 1024, "written"),
])
def test_a_full_disk_keeps_the_old_content_or_the_backup_goes_elsewhere(case, old_size, new_size, outcome):
    old = b"o" * old_size
    with open_folder() as shared, small_disk(shared, 1 << 20) as kind:
        path = shared_file(shared, kind, old)
        before = identity(path)
        done = write(shared, path, "n", new_size)
        assert done.startswith(outcome), (case, done)
        assert content(path) == (old if outcome != "written" else b"n" * new_size), case
        assert identity(path) == before, case
        assert leftovers(shared) == [], case
