"""The Windows build as a Windows user, or a hostile folder, meets it under
Wine: device names, double-byte and look-alike names, drive-relative names,
deep folders, attributes, two runs at once and Ctrl+C on a console. Each case
checks the console text, the report, the exit status and the files left
afterwards, with their attributes where they matter.

Wine takes the ANSI code page from the Unix locale (zh_CN.UTF-8 gives 936,
ja_JP.UTF-8 932, zh_TW.UTF-8 950, en_US.UTF-8 1252); a case for a code page
whose locale is not installed is skipped. Drives and COM ports are links in
the prefix's dosdevices folder, which the cases add for themselves."""

import errno
import fcntl
import ntpath
import os
import pty
import re
import select
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bmpfiles import OTHER_PICTURES  # noqa: E402
from bmptool import REJECTED, TOOL, Run, ToolTest, expected_output, make_bmp, on_windows_build, report, running_as_root  # noqa: E402
from faultfs import FaultFs  # noqa: E402

# The emulator and its prefix, ahead of the program: other Windows programs
# (cmd, attrib, winepath) run the same way.
WINE = TOOL[:-1]
PREFIX = TOOL[1] if len(TOOL) == 3 and os.path.isdir(os.path.join(TOOL[1], "dosdevices")) else None

LOCALES = {1252: "en_US.UTF-8", 936: "zh_CN.UTF-8", 932: "ja_JP.UTF-8", 950: "zh_TW.UTF-8"}
CODECS = {1252: "cp1252", 936: "gbk", 932: "cp932", 950: "cp950"}

CANT_OPEN = b"cant open the src file\npress any key to exit\n"
TEMPORARY = re.compile(r"bmp565-[a-z]{6}\.tmp\Z")


def said(text, name):
    return text + name + b"\n"


def cant_create(name):
    return said(b"cant create the dst file ", name)


def installed_locales():
    try:
        listed = subprocess.run(["locale", "-a"], stdout=subprocess.PIPE, check=True).stdout.decode()
    except (OSError, subprocess.CalledProcessError):
        return set()
    return {name.replace("utf8", "UTF-8") for name in listed.split()}


INSTALLED = installed_locales()


# The port names of Windows, whatever their case: COM and LPT with one digit,
# 1 to 9 or a superscript ¹ ² ³, which Windows reads as a digit there. Under
# Wine each is a port of the machine itself (AUX is COM1, PRN LPT1). NUL and
# CON are no ports.
PORT_NAME = re.compile(r"AUX|PRN|(?:COM|LPT)[1-9\u00b9\u00b2\u00b3]", re.IGNORECASE)

# Where the parts of a name end: folders (either slash), drives and streams
# (the colon), and, since an argument may be a command line of its own
# (cmd /c), the words and operators of the command processor.
NAME_BREAKS = re.compile(r'[\\/:\s&|<>()^",;=]+')


class PortNamed(AssertionError):
    """A test was about to give Wine a port name that no prefix of the test's
    own leads to a FIFO of the test."""


def ports_named(text):
    """The ports, in upper case, that some part of `text` names by the device
    rules of Windows: a part whose text before its first dot is a port name,
    with or without an extension, trailing dots or spaces. Names under "\\?\"
    count too: Windows takes them verbatim, but a fault in the tool would not."""
    stems = (part.split(".", 1)[0] for part in NAME_BREAKS.split(os.fsdecode(text)))
    return {stem.upper() for stem in stems if PORT_NAME.fullmatch(stem)}


def refuse_ports(command, allowed=frozenset()):
    """Gives `command` back as a list once no argument of it names a port
    outside `allowed`; raises PortNamed otherwise, before anything reaches
    Wine. Only a test whose own prefix is seen to map a port to its FIFO
    allows that port."""
    for argument in command:
        named = ports_named(argument) - allowed
        if named:
            raise PortNamed("%r names the port %s, which Wine opens on the machine itself"
                            % (argument, ", ".join(sorted(named))))
    return list(command)


def wine_start_failed(status, out, err):
    """Now and then a Wine start ends before the program runs, with status 1
    and no output."""
    return status == 1 and not out and not err


def pause_start_failed(out, err):
    """The same Wine failure met by the tool's own start of the command
    processor for its pause: the report ends the output, with no prompt."""
    return not err and re.search(re.escape(REJECTED) + rb"\d+\r?\n\Z", out) is not None


def wine(*args, cwd=None, env=None):
    """Runs a Windows program of the prefix and gives its output. Now and then
    a Wine start ends before the program runs, with status 1 and no output:
    such a start is made again, twice at most."""
    command = refuse_ports(WINE + list(args))
    for attempt in range(3):
        done = subprocess.run(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, timeout=60)
        if done.returncode == 0 or done.stdout or attempt == 2:
            done.check_returncode()
            return done.stdout


class PortGuard(unittest.TestCase):
    """The guard that keeps port names from Wine, which needs no Wine to be checked."""

    # (argument, the ports it names)
    CASES = [
        ("aux.bmp", {"AUX"}), ("AUX", {"AUX"}), ("Com1.txt", {"COM1"}), ("lpt9.", {"LPT9"}),
        ("prn .bmp", {"PRN"}), ("aux. . ", {"AUX"}), ("PRN.tar.gz", {"PRN"}), ("com9.x", {"COM9"}),
        ("COM\u00b9", {"COM\u00b9"}), ("lpt\u00b3.bmp", {"LPT\u00b3"}),
        ("sub\\aux.bmp", {"AUX"}), ("sub/lpt2.bmp", {"LPT2"}), ("aux\\a.bmp", {"AUX"}),
        ("C:aux.bmp", {"AUX"}), ("C:\\work\\com3", {"COM3"}), ("\\\\?\\Z:\\tmp\\aux.bmp", {"AUX"}),
        ("\\\\.\\COM1", {"COM1"}), ("\\\\?\\UNC\\host\\share\\prn", {"PRN"}),
        ("\\\\host\\share\\LPT1.txt", {"LPT1"}), ("a.bmp:aux", {"AUX"}),
        ("pause >aux", {"AUX"}), ("attrib +h com2.bmp & attrib +h lpt4", {"COM2", "LPT4"}),
        ("auxx.bmp", set()), ("caux.bmp", set()), ("aux_s.bmp", set()), ("x.aux", set()),
        ("com10.bmp", set()), ("com0.bmp", set()), ("lpt0", set()), ("COM\u2074", set()), ("com", set()),
        ("nul.bmp", set()), ("con.x.bmp", set()), ("NUL", set()), ("\\\\.\\NUL", set()), ("CON", set()),
        ("pause >a_s.bmp", set()), ("C:\\work\\prn-1\\a.bmp", set()),
    ]

    def test_port_names_are_found_in_every_form(self):
        for argument, ports in self.CASES:
            with self.subTest(argument=argument):
                self.assertEqual(ports_named(argument), ports)

    def test_a_command_naming_a_port_is_refused(self):
        for argument, ports in self.CASES:
            with self.subTest(argument=argument):
                command = ["wine", "bmp565.exe", "a.bmp", argument]
                if ports:
                    self.assertRaises(PortNamed, refuse_ports, command)
                else:
                    self.assertEqual(refuse_ports(command), command)

    def test_only_the_mapped_port_is_allowed(self):
        mapped = frozenset(["COM9"])
        for argument in ["COM9", "com9.x", "\\\\?\\Z:\\tmp\\Com9.bmp"]:
            with self.subTest(argument=argument):
                self.assertEqual(refuse_ports([argument], mapped), [argument])
        for argument in ["AUX", "com1", "com9 & lpt1"]:
            with self.subTest(argument=argument):
                self.assertRaises(PortNamed, refuse_ports, [argument], mapped)

    def test_the_harness_refuses_before_it_names_or_runs_anything(self):
        # No setUp has run: a call that passed the guard would fail on the missing folder instead.
        for method, args in [("path", ("sub/aux.bmp",)), ("run_tool", ("a.bmp", "prn.bmp"))]:
            with self.subTest(method=method):
                self.assertRaises(PortNamed, getattr(WindowsTest(method), method), *args)

    def test_a_refusal_fails_the_test_that_made_it(self):
        class Naming(unittest.TestCase):
            def runTest(self):
                refuse_ports(["bmp565.exe", "aux.bmp"])
        result = unittest.TestResult()
        Naming().run(result)
        self.assertEqual((len(result.failures), len(result.errors), len(result.skipped)), (1, 0, 0))


@unittest.skipUnless(on_windows_build(), "the Windows layer is in the Windows build only")
class WindowsTest(ToolTest):
    # The ports that the test's own Wine prefix is seen to lead to a FIFO of
    # the test; the shared prefix leads to none.
    mapped_ports = frozenset()

    def path(self, name):
        """Every file that a test makes or reads is named through here, and
        none is named like a port outside `mapped_ports`."""
        refuse_ports([name], self.mapped_ports)
        return super().path(name)

    def run_tool(self, *args, **kwargs):
        """The tool in the shared prefix, which maps no port; a start that
        Wine ended before the program ran is made again, twice at most."""
        refuse_ports(args)
        for attempt in range(3):
            run = super().run_tool(*args, **kwargs)
            if not wine_start_failed(run.returncode, run.raw, run.err) or attempt == 2:
                return run

    def french(self):
        """The environment of a French locale (code page 1252, the console's
        850), made in the test's own folder."""
        if not (shutil.which("localedef") and os.path.exists("/usr/share/i18n/locales/fr_FR")):
            self.skipTest("localedef and the fr_FR locale source are needed to make a French locale")
        folder = self.path("locales")
        os.mkdir(folder)
        subprocess.run(["localedef", "-i", "fr_FR", "-f", "UTF-8", os.path.join(folder, "fr_FR.UTF-8")],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return dict(os.environ, LOCPATH=folder, LC_ALL="fr_FR.UTF-8", LANG="fr_FR.UTF-8")

    def code_page(self, cp):
        """The environment that gives the tool ANSI code page `cp`."""
        if LOCALES[cp] not in INSTALLED:
            self.skipTest("locale %s (code page %d) is not installed" % (LOCALES[cp], cp))
        return dict(os.environ, LC_ALL=LOCALES[cp], LANG=LOCALES[cp])

    def dosdevice(self, name, target):
        """Makes the drive `name` ("y:") lead to `target`. Never a COM or LPT
        port: Wine gives those the machine's own serial and parallel ports."""
        self.assertRegex(name, r"\A[a-z]:\Z")
        if PREFIX is None:
            self.skipTest("needs a Wine prefix to add %s to" % name)
        link = os.path.join(PREFIX, "dosdevices", name)
        if os.path.lexists(link):
            self.skipTest("%s is taken in the Wine prefix" % name)
        os.symlink(target, link)
        self.addCleanup(os.remove, link)

    def windows_path(self, path):
        return wine("winepath", "-w", path).decode().strip()

    def attributes(self, folder=""):
        """The attribute letters of each file in `folder`, as attrib shows them."""
        shown = {}
        for line in wine("cmd", "/c", "attrib", cwd=self.path(folder)).decode("latin-1").splitlines():
            if ":\\" in line:
                at = line.index(":\\") - 1
                shown[ntpath.basename(line[at:].strip())] = set(line[:at].replace(" ", ""))
        return shown

    def set_attributes(self, *changes):
        """Each change is (flag, name); Wine's attrib takes one flag a call."""
        wine("cmd", "/c", " & ".join("attrib %s %s" % change for change in changes), cwd=self.dir)

    def assertRun(self, run, text, paused=True):
        """As for every suite, where the command processor's pause prompt may
        be in the language of the locale: then it is the one line after the text."""
        if run.paused or not paused:
            return super().assertRun(run, text, paused)
        self.assertEqual(run.text[: len(text)], text)
        prompt = run.text[len(text):]
        self.assertTrue(prompt and b"\n" not in prompt.rstrip(b"\n"), prompt)
        self.assertEqual(run.returncode, 0)

    def said_about(self, run, found, rejected):
        """What a directory run said about each source, whatever the order of
        the listing, once it has given its report and wait."""
        tail = report(found, rejected)
        body = run.text[: run.text.rfind(tail)] if tail in run.text else run.text
        self.assertRun(run, body + tail)
        about, name = {}, None
        for line in body.splitlines():
            if line.endswith(b" have found"):
                name = line[: -len(b" have found")]
                about[name] = []
            else:
                about.setdefault(name, []).append(line)
        return about

    def assertNoTemporary(self, folder=""):
        self.assertEqual([n for n in os.listdir(self.path(folder)) if TEMPORARY.match(n)], [])


class DeviceNames(WindowsTest):
    """A target that is no disk file is written directly: no temporary file,
    no move."""

    def setUp(self):
        super().setUp()
        self.source = make_bmp(3, 3)
        self.write("a.bmp", self.source)

    def test_the_null_device_takes_the_output(self):
        for name in ["NUL", "nul", "nul.bmp", "\\\\.\\NUL"]:
            with self.subTest(name=name):
                self.assertRun(self.run_tool("a.bmp", name), report(0, 0))
                self.assertEqual(os.listdir(self.dir), ["a.bmp"])

    def test_a_pipe_gets_the_converted_bytes(self):
        # No COM or LPT name: Wine gives those ports of the machine itself.
        os.mkfifo(self.path("pipe.bmp"))
        for name in ["pipe.bmp", "\\\\?\\" + self.windows_path(self.path("pipe.bmp"))]:
            with self.subTest(name=name):
                reader = os.open(self.path("pipe.bmp"), os.O_RDONLY | os.O_NONBLOCK)
                self.addCleanup(os.close, reader)
                self.assertRun(self.run_tool("a.bmp", name), report(0, 0))
                self.assertEqual(os.read(reader, 1 << 16), expected_output(self.source))
                self.assertEqual(sorted(os.listdir(self.dir)), ["a.bmp", "pipe.bmp"])
                self.assertTrue(stat.S_ISFIFO(os.lstat(self.path("pipe.bmp")).st_mode))

    def test_entries_named_like_devices_are_read_as_the_files_they_are(self):
        sources = {"con.bmp": make_bmp(2, 2, seed=1), "nul.bmp": make_bmp(3, 1, seed=2)}
        for name, data in sources.items():
            self.write(name, data)
        os.remove(self.path("a.bmp"))
        os.mkfifo(self.path("pipe.bmp"))
        expected = {b"con.bmp": [], b"nul.bmp": [], b"pipe.bmp": [b"but fail to open it"]}
        if os.geteuid() == 0:
            # A node of the null device, made inside the test's own folder.
            os.mknod(self.path("null.bmp"), stat.S_IFCHR | 0o666, os.makedev(1, 3))
            expected[b"null.bmp"] = [b"but fail to open it"]
        run = self.run_tool()
        self.assertEqual(self.said_about(run, len(expected), len(expected) - 2), expected)
        for name, data in sources.items():
            self.assertEqual(self.read(name[:-4] + "_s.bmp"), expected_output(data))
        self.assertEqual(len(os.listdir(self.dir)), len(expected) + 2)


class OwnPrefix(WindowsTest):
    """A case in a Wine prefix made for it, whose server ends with the case."""

    def setUp(self):
        super().setUp()
        if PREFIX is None:
            self.skipTest("needs Wine to make a prefix of the test's own")
        self.prefix = tempfile.mkdtemp(prefix="bmp565-prefix-")
        self.addCleanup(shutil.rmtree, self.prefix, True)
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all")
        # Ends the Wine server of this prefix only, with all that it runs.
        self.addCleanup(subprocess.run, ["wineserver", "-k"], env=self.env)


class MappedPorts(OwnPrefix):
    """A COM port named as the output is a device, written directly; so is
    "com9.x", COM9 by the device-name rules of Windows up to 10. Under Wine a
    COM port is the machine's own serial port: these cases run in a Wine
    prefix of their own, whose COM9 is mapped to a FIFO of the test through
    HKLM\\Software\\Wine\\Ports, and name COM9 only once the mapping has taken."""

    PORT = "COM9"

    def setUp(self):
        super().setUp()
        self.fifo = self.path("port")
        os.mkfifo(self.fifo)
        self.map_port()
        link = os.path.join(self.prefix, "dosdevices", self.PORT.lower())
        if not (os.path.islink(link) and os.readlink(link) == self.fifo):
            self.skipTest("Wine did not map %s to the test's FIFO; no port is named" % self.PORT)
        self.mapped_ports = frozenset([self.PORT])

    def map_port(self):
        """Maps the port to the FIFO in the prefix's registry. The mapping is
        imported from a file, so that no argument names the port before the
        mapping is seen to have taken."""
        entry = '[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\r\n"%s"="%s"\r\n' % (self.PORT, self.fifo)
        self.write("ports.reg", ("REGEDIT4\r\n\r\n" + entry).encode())
        self.own_wine("reg", "import", "ports.reg")
        os.remove(self.path("ports.reg"))
        # Wine's mount manager maps the ports when its server starts.
        subprocess.run(["wineserver", "-k"], env=self.env, check=True)
        self.own_wine("cmd", "/c", "rem")

    def own_command(self, *args):
        """A Windows program of the test's own prefix, where the mapped port may be named."""
        return refuse_ports([TOOL[0], self.prefix] + list(args), self.mapped_ports)

    def own_wine(self, *args):
        return subprocess.run(self.own_command(*args), cwd=self.dir, env=self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, check=True, timeout=120).stdout

    def own_tool(self, *args):
        return Run(subprocess.run(self.own_command(TOOL[-1], *args), cwd=self.dir, env=self.env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  timeout=60))

    def test_a_mapped_port_gets_the_converted_bytes(self):
        source = make_bmp(3, 3)
        self.write("a.bmp", source)
        for name in [self.PORT, "com9.x"]:
            with self.subTest(name=name):
                reader = os.open(self.fifo, os.O_RDONLY | os.O_NONBLOCK)
                self.addCleanup(os.close, reader)
                self.assertRun(self.own_tool("a.bmp", name), report(0, 0))
                self.assertEqual(os.read(reader, 1 << 16), expected_output(source))
                self.assertEqual(sorted(os.listdir(self.dir)), ["a.bmp", "port"])
                self.assertTrue(stat.S_ISFIFO(os.lstat(self.fifo).st_mode))

    def test_a_source_named_as_the_port_is_read_as_its_file(self):
        # As DeviceLikeNames does with NUL and CON: listed, and named through
        # "\\?\", "com9.bmp" is the file. Were the tool to read the port
        # instead, it would wait on the FIFO, which no one writes, until the
        # run's time is out.
        source = make_bmp(2, 2, seed=3)
        self.write("com9.bmp", source)
        folder = self.own_wine("winepath", "-w", self.dir).decode().strip()
        cases = [((), b"com9.bmp have found\n" + report(1, 0)),
                 (("\\\\?\\" + folder + "\\com9.bmp",), report(0, 0))]
        for args, text in cases:
            with self.subTest(args=args):
                self.assertRun(self.own_tool(*args), text)
                self.assertEqual(self.read("com9_s.bmp"), expected_output(source))
                os.remove(self.path("com9_s.bmp"))
                self.assertEqual(sorted(os.listdir(self.dir)), ["com9.bmp", "port"])


def holders_of_pipe(fd):
    """Every other process that holds the pipe of `fd`, as "PID fd N COMMAND"."""
    link = os.readlink("/proc/self/fd/%d" % fd)
    held = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        if int(pid) == os.getpid():
            continue
        try:
            fds = os.listdir("/proc/%s/fd" % pid)
        except OSError:
            continue
        for name in fds:
            try:
                if os.readlink("/proc/%s/fd/%s" % (pid, name)) != link:
                    continue
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    command = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
            except OSError:
                continue
            held.append("%s fd %s %s" % (pid, name, command))
    return held


class ServerStarts(OwnPrefix):
    """The emulator's first run in a prefix starts the Wine server and boots
    the prefix. The server and the helpers of the boot (services.exe and its
    services) stay as long as the server and keep whatever descriptors they
    were given: one of a test's would leave ctest, which waits for the end of
    a test's output, waiting for good. Every Wine process boots a prefix that
    nobody has booted and hands the boot its own standard error, so the runs
    that wait while one boots must not start before the boot has ended. The
    cases run in a prefix of their own: new, then with its server started
    again under several runs at once, as ctest starts them."""

    RUNS = 4  # started at once
    STARTS = 3  # times the server starts again in the prefix
    maxDiff = None  # every holder shown

    def assertNothingKept(self, runs):
        """Makes `runs` runs at once, each with a pipe of the test's own as its
        standard output and error and as descriptor 3 (as ctest hands on its
        log), and once they have ended finds no process holding that pipe."""
        reader, writer = os.pipe()
        self.addCleanup(os.close, reader)
        try:
            # The shell puts the pipe at 3 as well, then runs the emulator in its place.
            command = refuse_ports(["/bin/sh", "-c", 'exec "$@" 3>&1', "sh", TOOL[0], self.prefix,
                                    "winepath", "-w", "."])
            started = [subprocess.Popen(command, cwd=self.dir, env=self.env, stdin=subprocess.DEVNULL,
                                        stdout=writer, stderr=writer) for _ in range(runs)]
        finally:
            os.close(writer)
        for run in started:
            run.wait(timeout=120)
        self.assertEqual(holders_of_pipe(reader), [])

    def test_the_server_and_the_boot_keep_none_of_the_runs_descriptors(self):
        with self.subTest("a new prefix"):
            self.assertNothingKept(1)
        for start in range(self.STARTS):
            with self.subTest("the server starts again", start=start):
                subprocess.run(["wineserver", "-k"], env=self.env, check=True)
                self.assertNothingKept(self.RUNS)


class DoubleByteNames(WindowsTest):
    """Characters whose second byte is 0x5C, a backslash on its own: 誠 運 錦
    in code page 936, 表 in 932, 許 in 950."""

    CHARACTERS = {936: "誠運錦", 932: "表", 950: "許"}

    def test_no_path_is_cut_inside_a_character(self):
        for cp, characters in self.CHARACTERS.items():
            first = characters[0]
            # (arguments, files made, the source each was made from)
            cases = [((c + ".bmp",), c + "_s.bmp", c + ".bmp") for c in characters]
            cases += [
                (("a.bmp", first + "x.bmp"), first + "x.bmp", "a.bmp"),
                ((first + "\\a.bmp",), first + "/a_s.bmp", first + "/a.bmp"),
                # Four bytes are cut, and the double-byte character is two of them.
                ((first + "ab",), "_s.bmp", first + "ab"),
            ]
            for args, made, source in cases:
                with self.subTest(cp=cp, args=args):
                    env = self.code_page(cp)
                    os.makedirs(self.path(first), exist_ok=True)
                    data = make_bmp(2 + len(args), 2, seed=len(made))
                    self.write(source, data)
                    self.assertRun(self.run_tool(*args, env=env), report(0, 0))
                    self.assertEqual(self.read(made), expected_output(data))
                    os.remove(self.path(made))
                    self.assertNoTemporary()
                    self.assertNoTemporary(first)

    def test_directory_mode_converts_every_double_byte_name(self):
        for cp, characters in self.CHARACTERS.items():
            with self.subTest(cp=cp):
                env = self.code_page(cp)
                folder = tempfile.mkdtemp(dir=self.dir)
                sources = {c + ".bmp": make_bmp(2, 3, seed=i) for i, c in enumerate(characters)}
                for name, data in sources.items():
                    self.write(os.path.join(folder, name), data)
                run = self.run_tool(env=env, cwd=folder)
                expected = {name.encode(CODECS[cp]): [] for name in sources}
                self.assertEqual(self.said_about(run, len(sources), 0), expected)
                for name, data in sources.items():
                    self.assertEqual(self.read(os.path.join(folder, name[:-4] + "_s.bmp")), expected_output(data))
                self.assertEqual(len(os.listdir(folder)), 2 * len(sources))


class DriveRelativeNames(WindowsTest):
    """A drive-relative name such as "Y:out.bmp" is in Y:'s current folder.
    That folder is on another file system than Y:'s root, so a temporary file
    made in the root could not be moved to the output."""

    def setUp(self):
        super().setUp()
        # The drive's root is a small tmpfs of the test's own, outside the test's folder.
        if not running_as_root():
            self.skipTest("mounting the drive's own file system needs root")
        root = tempfile.mkdtemp(prefix="bmp565-drive-")
        self.addCleanup(os.rmdir, root)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "bmp565-drive", root], check=True)
        self.addCleanup(subprocess.run, ["umount", root], check=True)
        self.assertNotEqual(os.stat(root).st_dev, os.stat(self.dir).st_dev)
        os.symlink(self.dir, os.path.join(root, "sub"))
        self.addCleanup(os.remove, os.path.join(root, "sub"))
        self.root = root
        self.dosdevice("y:", root)
        os.mkdir(self.path("elsewhere"))
        self.program = self.windows_path(TOOL[-1])
        self.elsewhere = self.windows_path(self.path("elsewhere"))

    def test_drive_relative_names_use_the_drive_current_folder(self):
        source = make_bmp(4, 2)
        self.write("a.bmp", source)
        # Y: is the current drive, or another drive whose current folder cmd remembers.
        on_y = "cd /d Y:\\sub"
        elsewhere = on_y + " && cd /d " + self.elsewhere
        cases = [(on_y, ["Y:a.bmp"], "a_s.bmp"), (on_y, ["a.bmp", "Y:out.bmp"], "out.bmp"),
                 (elsewhere, ["Y:a.bmp"], "a_s.bmp"), (elsewhere, ["Y:a.bmp", "Y:out.bmp"], "out.bmp")]
        for start, args, made in cases:
            with self.subTest(start=start, args=args):
                command = "%s && %s %s" % (start, self.program, " ".join(args))
                run = Run(subprocess.run(refuse_ports(WINE + ["cmd", "/c", command]), cwd=self.dir,
                                         stdin=subprocess.DEVNULL,
                                         stdout=subprocess.PIPE, timeout=60))
                self.assertRun(run, report(0, 0))
                self.assertEqual(self.read(made), expected_output(source))
                os.remove(self.path(made))
                self.assertEqual(sorted(os.listdir(self.dir)), ["a.bmp", "elsewhere"])
                self.assertEqual(os.listdir(self.path("elsewhere")), [])
                self.assertEqual(os.listdir(self.root), ["sub"])


class ExactNames(WindowsTest):
    """A name is never used through a look-alike: in code page 1252 "ａ.bmp"
    (fullwidth a) would be "a.bmp", and fullwidth backslashes would lead out
    of the folder. In code page 936 the same names convert exactly."""

    ESCAPE = "x＼..＼..＼victim.bmp"

    def setUp(self):
        super().setUp()
        os.mkdir(self.path("work"))
        self.victim = make_bmp(2, 2, seed=9)
        self.write("victim.bmp", self.victim)
        self.plain, self.wide, self.escape = make_bmp(2, 1, seed=1), make_bmp(3, 1, seed=2), make_bmp(1, 1, seed=3)
        self.write("work/a.bmp", self.plain)
        self.write("work/ａ.bmp", self.wide)
        self.write("work/" + self.ESCAPE, self.escape)

    def test_listed_names_that_do_not_convert_exactly_are_not_opened(self):
        fail = [b"but fail to open it"]
        cases = [(1252, {b"a.bmp": [], b"?.bmp": fail, b"x?..?..?victim.bmp": fail}, ["a.bmp"]),
                 (936, {b"a.bmp": [], "ａ.bmp".encode("gbk"): [], self.ESCAPE.encode("gbk"): []},
                  ["a.bmp", "ａ.bmp", self.ESCAPE])]
        for cp, expected, converted in cases:
            with self.subTest(cp=cp):
                run = self.run_tool(env=self.code_page(cp), cwd=self.path("work"))
                self.assertEqual(self.said_about(run, 3, 3 - len(converted)), expected)
                made = {name[:-4] + "_s.bmp" for name in converted}
                self.assertEqual(set(os.listdir(self.path("work"))), {"a.bmp", "ａ.bmp", self.ESCAPE} | made)
                outputs = {"a.bmp": self.plain, "ａ.bmp": self.wide, self.ESCAPE: self.escape}
                for name in converted:
                    self.assertEqual(self.read("work/" + name[:-4] + "_s.bmp"), expected_output(outputs[name]))
                    os.remove(self.path("work/" + name[:-4] + "_s.bmp"))
                self.assertEqual(sorted(os.listdir(self.dir)), ["victim.bmp", "work"])
                self.assertEqual(self.read("victim.bmp"), self.victim)

    def test_arguments_that_do_not_convert_exactly_are_refused(self):
        # The runtime's argv holds the look-alike "a.bmp"; that is the name the
        # console line shows. The cause on standard error shows the name as
        # typed, "?" for what the code page lacks, as the listing does, with
        # one reason for a source and an output.
        unrelated = b"an unrelated file"
        self.write("work/a.bmp", unrelated)
        env = self.code_page(1252)
        work = self.path("work")
        inexact = ("?.bmp", re.escape("the name does not convert exactly into the system's names"))
        run = self.run_tool("ａ.bmp", env=env, cwd=work)
        self.assertRun(run, CANT_OPEN, paused=False)
        self.assertCauses(run, inexact)
        self.write("work/b.bmp", self.plain)
        run = self.run_tool("b.bmp", "ａ.bmp", env=env, cwd=work)
        self.assertRun(run, cant_create(b"a.bmp") + report(0, 1))
        self.assertCauses(run, inexact)
        self.assertEqual(self.read("work/a.bmp"), unrelated)
        self.assertEqual(self.read("work/ａ.bmp"), self.wide)
        self.assertEqual(sorted(os.listdir(work)), sorted(["a.bmp", "b.bmp", "ａ.bmp", self.ESCAPE]))

    def test_the_same_arguments_convert_where_the_code_page_has_them(self):
        env = self.code_page(936)
        work = self.path("work")
        self.write("work/b.bmp", self.plain)
        self.assertRun(self.run_tool("ａ.bmp", env=env, cwd=work), report(0, 0))
        self.assertEqual(self.read("work/ａ_s.bmp"), expected_output(self.wide))
        # ａ_s.bmp, a converted file, is replaced; its look-alike a_s.bmp is not touched.
        self.write("work/a_s.bmp", b"an unrelated file")
        self.assertRun(self.run_tool("b.bmp", "ａ_s.bmp", env=env, cwd=work), report(0, 0))
        self.assertEqual(self.read("work/ａ_s.bmp"), expected_output(self.plain))
        self.assertEqual(self.read("work/a_s.bmp"), b"an unrelated file")
        self.assertEqual(self.read("work/a.bmp"), self.plain)


def companion(name):
    """A companion program of the tool, built beside it."""
    return os.path.join(os.path.dirname(TOOL[-1]), name)


class Companions(WindowsTest):
    """bmp565-export and bmp565-preview under Wine, beside the tool."""

    def setUp(self):
        super().setUp()
        for program in ("bmp565-export.exe", "bmp565-preview.exe"):
            if not os.path.exists(companion(program)):
                self.skipTest(program + " is not built beside the tool")

    def run_companion(self, program, *args, env=None, cwd=None):
        command = refuse_ports(WINE + [companion(program)] + list(args))
        for attempt in range(3):
            done = subprocess.run(command, cwd=cwd or self.dir, env=env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
            if not wine_start_failed(done.returncode, done.stdout, done.stderr) or attempt == 2:
                return done


class CompanionNames(Companions):
    """Every name that a companion opens, source or output, is checked
    against the UTF-16 command line: in code page 1252 fullwidth backslashes
    would lead out of the folder, and "ｖｉｃｔｉｍ.bmp" would be victim.bmp."""

    def setUp(self):
        super().setUp()
        os.mkdir(self.path("sub"))
        self.victim = make_bmp(2, 2, seed=9)
        self.write("victim.bmp", self.victim)
        self.write("a.bmp", make_bmp(3, 2, seed=1))
        self.write("a_s.bmp", expected_output(make_bmp(3, 2, seed=2)))

    def test_names_that_do_not_convert_exactly_are_refused(self):
        # Standard error shows each name as typed, "?" for what code page 1252
        # lacks, never the look-alike of argv (sub\..\victim.bmp, victim.bmp),
        # and gives one reason for a source and an output.
        inexact = "the name does not convert exactly into the system's names"
        # (program, arguments, what standard error says)
        cases = [("bmp565-export.exe", ["--format=raw", "a.bmp", "sub＼..＼victim.bmp"],
                  "bmp565-export: sub?..?victim.bmp: " + inexact),
                 ("bmp565-export.exe", ["--format=bmp", "a.bmp", "ｖｉｃｔｉｍ.bmp"],
                  "bmp565-export: ??????.bmp: " + inexact),
                 ("bmp565-export.exe", ["ｖｉｃｔｉｍ.bmp", "out.h"], "bmp565-export: ??????.bmp: " + inexact),
                 ("bmp565-export.exe", ["a.bmp", "sub＼..＼victim.bmp", "out.h"],
                  "bmp565-export: sub?..?victim.bmp: " + inexact),
                 ("bmp565-preview.exe", ["a_s.bmp", "sub＼..＼victim.bmp"],
                  "bmp565-preview: sub?..?victim.bmp: " + inexact),
                 ("bmp565-preview.exe", ["a_s.bmp", "ｖｉｃｔｉｍ.bmp"], "bmp565-preview: ??????.bmp: " + inexact),
                 ("bmp565-preview.exe", ["ｖｉｃｔｉｍ.bmp", "out.bmp"],
                  "bmp565-preview: ??????.bmp: cannot open: " + inexact)]
        env = self.code_page(1252)
        for program, args, line in cases:
            with self.subTest(program=program, args=args):
                done = self.run_companion(program, *args, env=env)
                self.assertEqual((done.returncode, done.stdout), (1, b""), done.stderr)
                self.assertEqual(done.stderr.replace(b"\r\n", b"\n"), line.encode() + b"\n")
                self.assertEqual(self.read("victim.bmp"), self.victim)
                self.assertEqual(sorted(os.listdir(self.dir)), ["a.bmp", "a_s.bmp", "sub", "victim.bmp"])

    def test_option_values_are_taken_as_typed(self):
        # --name=ａ is no C identifier in code page 1252, never the look-alike "a".
        done = self.run_companion("bmp565-export.exe", "--name=ａ", "a.bmp", env=self.code_page(1252))
        self.assertEqual((done.returncode, done.stdout), (2, b""))
        self.assertTrue(done.stderr.startswith(b"bmp565-export: --name: '?' is no C identifier\r\n"), done.stderr)

    def test_the_same_names_are_used_where_the_code_page_has_them(self):
        env = self.code_page(936)
        done = self.run_companion("bmp565-export.exe", "--format=bmp", "a.bmp", "ｖｉｃｔｉｍ.bmp", env=env)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertEqual(self.read("ｖｉｃｔｉｍ.bmp")[:2], b"BM")
        self.assertEqual(self.read("victim.bmp"), self.victim)


class StreamNames(Companions):
    """A stream of a file ("x.bmp:thumb") changes that file, so it is refused
    wherever the file itself would be: a picture that is kept, a source of
    the same table. "x.bmp::$DATA" is the file's own data, x.bmp itself, and
    is worked out as that name. Wine keeps no streams: there a stream's name
    is a file of its own, which shows each decision made on the names."""

    PNG = OTHER_PICTURES["PNG"]
    KEPT = "is a picture, not an export of this tool; not overwritten: name another output"
    SOURCE = "it is one of the sources; name another output"
    DROPPED = "a whole picture, not a converted file; not overwritten: drop one picture at a time"

    def setUp(self):
        super().setUp()
        self.write("a.bmp", make_bmp(3, 2, seed=1))
        self.write("s16.bmp", OTHER_PICTURES["16-bit bitmap"])
        self.write("b.png", self.PNG)

    def assertUntouched(self):
        self.assertEqual(self.read("b.png"), self.PNG)
        self.assertEqual(self.read("s16.bmp"), OTHER_PICTURES["16-bit bitmap"])
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.bmp", "b.png", "s16.bmp"])

    def test_a_stream_of_a_file_left_alone_is_refused(self):
        # (the export's arguments, the output, the cause)
        cases = [(["a.bmp", "b.png::$DATA"], "b.png::$DATA", self.KEPT),
                 (["a.bmp", "b.png::$data"], "b.png::$data", self.KEPT),
                 (["a.bmp", "b.png:thumb"], "b.png:thumb", self.KEPT),
                 (["a.bmp", "b.png:$DATA"], "b.png:$DATA", self.KEPT),
                 (["--format=raw", "a.bmp", "s16.bmp", "s16.bmp::$DATA"], "s16.bmp::$DATA", self.SOURCE),
                 (["--format=raw", "a.bmp", "s16.bmp", "s16.bmp:x"], "s16.bmp:x", self.SOURCE),
                 (["--format=c", "--name=t", "a.bmp", "s16.bmp", "s16.bmp:x:$DATA"], "s16.bmp:x:$DATA", self.SOURCE)]
        for args, output, cause in cases:
            with self.subTest(args=args):
                done = self.run_companion("bmp565-export.exe", *args)
                self.assertEqual((done.returncode, done.stdout), (1, b""), done.stderr)
                self.assertEqual(done.stderr.replace(b"\r\n", b"\n"),
                                 ("bmp565-export: %s: %s\n" % (output, cause)).encode())
                self.assertUntouched()
        for output in ("b.png::$DATA", "b.png:thumb"):
            with self.subTest(tool=output):
                run = self.run_tool("a.bmp", output)
                self.assertRun(run, cant_create(output.encode()) + report(0, 1))
                self.assertCauses(run, (output, re.escape(self.DROPPED)))
                self.assertUntouched()

    def test_the_files_own_data_is_the_file_itself(self):
        # An earlier export, and a converted file: each replaced as its plain name would be.
        self.write("out.bmp", OTHER_PICTURES["16-bit bitmap"])
        self.write("c_s.bmp", expected_output(make_bmp(3, 2, seed=5)))
        for args, output in [(["--format=bmp", "a.bmp", "out.bmp::$DATA"], "out.bmp"),
                             (["--format=bmp", "a.bmp", "out.bmp::$Data"], "out.bmp")]:
            with self.subTest(args=args):
                done = self.run_companion("bmp565-export.exe", *args)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                reference = self.run_companion("bmp565-export.exe", "--format=bmp", "a.bmp", "-")
                self.assertEqual(self.read(output), reference.stdout)
                self.write("out.bmp", OTHER_PICTURES["16-bit bitmap"])
        self.assertRun(self.run_tool("a.bmp", "c_s.bmp::$DATA"), report(0, 0))
        self.assertEqual(self.read("c_s.bmp"), expected_output(make_bmp(3, 2, seed=1)))
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.bmp", "b.png", "c_s.bmp", "out.bmp", "s16.bmp"])

    def test_a_stream_of_another_file_is_written(self):
        self.write("notes.txt", b"notes")
        done = self.run_companion("bmp565-export.exe", "--format=raw", "a.bmp", "notes.txt:thumb")
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        raw = self.run_companion("bmp565-export.exe", "--format=raw", "a.bmp", "-").stdout
        # Under Wine the stream is a file of that name; on Windows, a stream of notes.txt.
        self.assertEqual(self.read("notes.txt:thumb"), raw)
        self.assertEqual(self.read("notes.txt"), b"notes")


class StoredNames(Companions):
    """The export's format and array name follow the name that Windows
    stores, without the dots and spaces that end it, except for a "\\?\"
    name, which is stored as written."""

    def test_format_and_name_follow_the_stored_name(self):
        self.write("a.bmp", make_bmp(3, 2, seed=4))
        os.mkdir(self.path("ref"))
        verbatim = "\\\\?\\" + self.windows_path(self.dir) + "\\v.bmp."
        # (the output named, the file stored, the same export named plainly)
        cases = [("o1.bmp.", "o1.bmp", "o1.bmp"), ("o2.bmp ", "o2.bmp", "o2.bmp"),
                 ("o3.raw.", "o3.raw", "o3.raw"), ("logo.h.", "logo.h", "logo.h"),
                 (verbatim, "v.bmp.", "v_bmp.h"),
                 # A stream's name is no part of its file's; Wine makes the stream a file of its own.
                 ("o4.bin:thumb", "o4.bin:thumb", "o4.bin"), ("pic:v2.h", "pic:v2.h", "pic")]
        for output, stored, plain in cases:
            with self.subTest(output=output):
                made = self.run_companion("bmp565-export.exe", "a.bmp", output)
                self.assertEqual((made.returncode, made.stderr), (0, b""))
                reference = self.run_companion("bmp565-export.exe", "../a.bmp", plain, cwd=self.path("ref"))
                self.assertEqual((reference.returncode, reference.stderr), (0, b""))
                self.assertEqual(self.read(stored), self.read("ref/" + plain))
                os.remove(self.path(stored))
                os.remove(self.path("ref/" + plain))
                self.assertEqual(sorted(os.listdir(self.dir)), ["a.bmp", "ref"])


class LongFolders(WindowsTest):
    """Paths past MAX_PATH (260) work; a name longer than the file system
    takes fails with "cant create" and exit status 0."""

    def test_outputs_in_folders_past_max_path_are_created_and_replaced(self):
        base = len(self.windows_path(self.dir)) + 1
        self.write("a.bmp", make_bmp(3, 2, seed=1))
        for length in (257, 258, 259):
            with self.subTest(folder=length):
                folder = "d" * (length - base)
                os.mkdir(self.path(folder))
                source = make_bmp(2, 2, seed=length)
                self.write(folder + "/b.bmp", source)
                self.write(folder + "/b_s.bmp", b"previous")
                self.assertRun(self.run_tool("a.bmp", folder + "\\o.bmp"), report(0, 0))
                self.assertRun(self.run_tool(folder + "\\b.bmp"), report(0, 0))
                self.assertEqual(self.read(folder + "/o.bmp"), expected_output(make_bmp(3, 2, seed=1)))
                self.assertEqual(self.read(folder + "/b_s.bmp"), expected_output(source))
                self.assertEqual(sorted(os.listdir(self.path(folder))), ["b.bmp", "b_s.bmp", "o.bmp"])

    def test_names_longer_than_the_file_system_takes_cannot_be_created(self):
        self.write("a.bmp", make_bmp(2, 2))
        long_source = "n" * 251 + ".bmp"
        self.write(long_source, make_bmp(2, 2))
        cases = [(("a.bmp", "x" * 256), cant_create(b"x" * 256)),
                 ((long_source,), cant_create(b"n" * 251 + b"_s.bmp"))]
        for args, text in cases:
            with self.subTest(args=len(args[-1])):
                self.assertRun(self.run_tool(*args), text + report(0, 1))
                self.assertEqual(sorted(os.listdir(self.dir)), ["a.bmp", long_source])


class Attributes(WindowsTest):
    """A replaced output keeps its attributes; a read-only one stays refused."""

    def test_replaced_outputs_keep_their_attributes(self):
        changes = {"h": ["+h"], "s": ["+s"], "hs": ["+h", "+s"], "r": ["+r"]}
        sources = {name: make_bmp(2, 2, seed=i) for i, name in enumerate(changes)}
        for name, data in sources.items():
            self.write(name + ".bmp", data)
            self.write(name + "_s.bmp", b"previous " + name.encode())
        self.set_attributes(*[(flag, name + "_s.bmp") for name, flags in changes.items() for flag in flags])
        before = self.attributes()
        self.assertEqual(before["hs_s.bmp"] & {"H", "S", "R"}, {"H", "S"})
        run = self.run_tool()
        fail = [b"cant create the dst file r_s.bmp"]
        self.assertEqual(self.said_about(run, 4, 1), {b"h.bmp": [], b"s.bmp": [], b"hs.bmp": [], b"r.bmp": fail})
        self.assertEqual(self.attributes(), before)
        for name, data in sources.items():
            expected = b"previous r" if name == "r" else expected_output(data)
            self.assertEqual(self.read(name + "_s.bmp"), expected)
        self.assertEqual(len(os.listdir(self.dir)), 8)


class LinkedOutputs(WindowsTest):
    """Wine opens a Unix link as the file it leads to, as Windows opens a
    symbolic link: the output replaces that file, and the link stays."""

    def test_an_output_name_that_is_a_link_replaces_the_file_it_leads_to(self):
        source = make_bmp(3, 2)
        self.write("a.bmp", source)
        os.mkdir(self.path("real"))
        self.write("real/target.bmp", b"previous")
        os.symlink(os.path.join("real", "target.bmp"), self.path("out.bmp"))
        self.assertRun(self.run_tool("a.bmp", "out.bmp"), report(0, 0))
        self.assertEqual(os.readlink(self.path("out.bmp")), os.path.join("real", "target.bmp"))
        self.assertEqual(self.read("real/target.bmp"), expected_output(source))
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.bmp", "out.bmp", "real"])
        self.assertEqual(os.listdir(self.path("real")), ["target.bmp"])


    def test_a_link_to_a_folder_cannot_be_the_output(self):
        # Under Wine a Unix link to a folder stands for a junction, which leads to a folder.
        self.write("a.bmp", make_bmp(3, 2))
        os.mkdir(self.path("real"))
        os.symlink("real", self.path("out.bmp"))
        run = self.run_tool("a.bmp", "out.bmp")
        self.assertRun(run, cant_create(b"out.bmp") + report(0, 1))
        self.assertCauses(run, ("out.bmp", "is a directory"))
        self.assertEqual(os.readlink(self.path("out.bmp")), "real")
        self.assertEqual(os.listdir(self.path("real")), [])


class TwoRunsAtOnce(WindowsTest):
    """Another program holding the old output open makes the move fail for a
    moment; the move is tried again before the failure is reported."""

    def hold(self, name):
        """Holds `name` open, as a command processor's redirection does, until released."""
        holder = subprocess.Popen(refuse_ports(WINE + ["cmd", "/c", "pause >" + name]), cwd=self.dir,
                                  stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
        self.addCleanup(holder.wait, 60)
        self.addCleanup(holder.stdin.close)
        deadline = time.monotonic() + 30
        while not (os.path.exists(self.path(name)) and os.path.getsize(self.path(name)) > 0):
            self.assertLess(time.monotonic(), deadline, "the holder never opened " + name)
            time.sleep(0.01)
        return holder

    def start(self, *args):
        proc = subprocess.Popen(refuse_ports(TOOL + list(args)), cwd=self.dir, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(proc.wait)
        return proc

    def finish(self, proc):
        """The run's end; a start that Wine ended before the program ran (as
        wine() meets it), or before the command processor of the pause ran,
        is made again, twice at most. Either run leaves the same files."""
        for attempt in range(3):
            out, err = proc.communicate(timeout=60)
            if not (wine_start_failed(proc.returncode, out, err) or pause_start_failed(out, err)) or attempt == 2:
                return Run(subprocess.CompletedProcess(proc.args, proc.returncode, out, err))
            proc = self.start(*proc.args[len(TOOL):])

    def test_a_move_held_up_for_a_moment_succeeds(self):
        source = make_bmp(4, 4)
        self.write("a.bmp", source)
        holder = self.hold("a_s.bmp")
        proc = self.start("a.bmp")
        deadline = time.monotonic() + 30
        while not any(TEMPORARY.match(n) for n in os.listdir(self.dir)) and proc.poll() is None:
            self.assertLess(time.monotonic(), deadline, "the tool never made its temporary file")
            time.sleep(0.005)
        # The first move meets the held file; the holder ends while the tool tries again.
        time.sleep(0.2)
        holder.stdin.close()
        holder.wait(30)
        self.assertRun(self.finish(proc), report(0, 0))
        self.assertEqual(self.read("a_s.bmp"), expected_output(source))
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.bmp", "a_s.bmp"])

    def test_a_move_held_up_for_good_fails_and_keeps_the_old_file(self):
        self.write("a.bmp", make_bmp(4, 4))
        self.hold("a_s.bmp")
        held = self.read("a_s.bmp")
        run = self.finish(self.start("a.bmp"))
        self.assertRun(run, said(b"fail to write the dst file ", b"a_s.bmp") + report(0, 1))
        self.assertEqual(self.read("a_s.bmp"), held)
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.bmp", "a_s.bmp"])


    def test_two_conversions_at_once_never_fail_each_other(self):
        # Both runs find no o.bmp and look where a new one goes while the
        # other makes its own there; each must convert, whichever wins.
        source = make_bmp(300, 200)
        self.write("big.bmp", source)
        for round in range(30):
            with self.subTest(round=round):
                runs = [self.start("big.bmp", "o.bmp") for _ in range(2)]
                for run in [self.finish(proc) for proc in runs]:
                    self.assertRun(run, report(0, 0))
                    self.assertEqual(run.err, b"")
                self.assertEqual(self.read("o.bmp"), expected_output(source))
                self.assertEqual(sorted(os.listdir(self.dir)), ["big.bmp", "o.bmp"])
                os.remove(self.path("o.bmp"))


class KilledRuns(WindowsTest):
    """The temporary file is marked for deletion from its creation until just
    before the rename that publishes it: whatever ends the process, the
    system removes it."""

    def test_a_run_killed_mid_write_leaves_no_temporary_file(self):
        # The source is a FIFO that the test holds open for writing: the tool
        # reads its headers and stays in the middle of the pixels.
        os.mkfifo(self.path("src.bmp"))
        feed = os.open(self.path("src.bmp"), os.O_RDWR)
        self.addCleanup(os.close, feed)
        os.write(feed, make_bmp(64, 64)[:1000])
        proc = TwoRunsAtOnce.start(self, "src.bmp")
        deadline = time.monotonic() + 30
        while not any(TEMPORARY.match(n) for n in os.listdir(self.dir)):
            self.assertIsNone(proc.poll(), "the tool ended before it made its temporary file")
            self.assertLess(time.monotonic(), deadline, "the tool never made its temporary file")
            time.sleep(0.01)
        # As TerminateProcess ends it: no handler of the tool runs.
        proc.kill()
        proc.communicate(timeout=30)
        # The Wine server closes the killed process's handles once it sees it gone.
        deadline = time.monotonic() + 30
        while os.listdir(self.dir) != ["src.bmp"] and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(os.listdir(self.dir), ["src.bmp"])


class DroppedPictures(WindowsTest):
    """Explorer passes every dropped path: the second picture is the output
    name. A whole picture there is not overwritten, so dropping several
    pictures converts none of them."""

    def test_three_dropped_pictures_overwrite_none(self):
        pictures = {name: make_bmp(3, 2, seed=i) for i, name in enumerate(["a.bmp", "b.bmp", "c.bmp"])}
        for name, data in pictures.items():
            self.write(name, data)
        run = self.run_tool(*[self.windows_path(self.path(name)) for name in pictures])
        shown = self.windows_path(self.path("b.bmp")).encode()
        self.assertRun(run, cant_create(shown) + report(0, 1))
        self.assertCauses(run, (shown.decode(), "a whole picture, not a converted file; not overwritten: "
                                                "drop one picture at a time"))
        for name, data in pictures.items():
            self.assertEqual(self.read(name), data)
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(pictures))

    def test_a_converted_file_as_the_second_argument_is_replaced(self):
        self.write("a.bmp", make_bmp(3, 2))
        self.write("out.bmp", expected_output(make_bmp(3, 2, seed=5)))
        self.assertRun(self.run_tool("a.bmp", "out.bmp"), report(0, 0))
        self.assertEqual(self.read("out.bmp"), expected_output(make_bmp(3, 2)))


class VerbatimNames(WindowsTest):
    """A name that starts with "\\?\" is used exactly as written: Windows
    parses nothing in it, so "c.bmp." is not "c.bmp"."""

    def verbatim(self, name):
        # The folder only: winepath would drop the name's trailing dot itself.
        return "\\\\?\\" + self.windows_path(self.dir) + "\\" + name

    def test_a_trailing_dot_names_another_file(self):
        source, other = make_bmp(3, 2, seed=1), make_bmp(2, 2, seed=2)
        self.write("a.bmp", source)
        self.write("c.bmp", b"the file without the dot")
        for round in range(2):  # made new, then replaced
            with self.subTest(round=round):
                self.assertRun(self.run_tool("a.bmp", self.verbatim("c.bmp.")), report(0, 0))
                self.assertEqual(self.read("c.bmp."), expected_output(source))
                self.assertEqual(self.read("c.bmp"), b"the file without the dot")
        # As a source, too: "s.bmp." is read, not "s.bmp".
        self.write("s.bmp.", other)
        self.write("s.bmp", b"not a bitmap")
        self.assertRun(self.run_tool(self.verbatim("s.bmp."), "out.bmp"), report(0, 0))
        self.assertEqual(self.read("out.bmp"), expected_output(other))
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.bmp", "c.bmp", "c.bmp.", "out.bmp", "s.bmp", "s.bmp."])


class DeviceLikeNames(WindowsTest):
    """A derived output is a disk file in its source's folder, even where its
    name starts like a device (nul.holiday_s.bmp, con.x_s.bmp): only a name
    given as the second argument may be a device."""

    SOURCES = {"nul.holiday.bmp": 1, "con.x.bmp": 2, "nul.bmp": 3, "con.bmp": 4}

    def setUp(self):
        super().setUp()
        self.sources = {name: make_bmp(2, 2, seed=seed) for name, seed in self.SOURCES.items()}
        for name, data in self.sources.items():
            self.write(name, data)

    def assertConverted(self):
        for name, data in self.sources.items():
            self.assertEqual(self.read(name[:-4] + "_s.bmp"), expected_output(data))
        self.assertEqual(len(os.listdir(self.dir)), 2 * len(self.sources))

    def test_listed_sources_get_disk_files(self):
        run = self.run_tool()
        self.assertEqual(self.said_about(run, len(self.sources), 0), {name.encode(): [] for name in self.sources})
        self.assertConverted()

    def test_named_sources_get_disk_files(self):
        for name in self.sources:
            with self.subTest(name=name):
                # winepath gets the folder only: the name reaches Wine in the verbatim form alone.
                source = "\\\\?\\" + self.windows_path(self.dir) + "\\" + name
                self.assertRun(self.run_tool(source), report(0, 0))
        self.assertConverted()


class DanglingLinks(WindowsTest):
    """A link at the output name that leads nowhere is followed, as "wb+"
    follows it: the file it leads to is made and the link stays."""

    def setUp(self):
        super().setUp()
        self.source = make_bmp(3, 2)
        self.write("a.bmp", self.source)
        os.mkdir(self.path("real"))

    def test_the_file_a_link_leads_to_is_made(self):
        cases = [(("a.bmp", "out.bmp"), "out.bmp"), (("a.bmp",), "a_s.bmp")]
        for args, link in cases:
            with self.subTest(args=args):
                os.symlink(os.path.join("real", "made.bmp"), self.path(link))
                self.assertRun(self.run_tool(*args), report(0, 0))
                self.assertEqual(os.readlink(self.path(link)), os.path.join("real", "made.bmp"))
                self.assertEqual(self.read("real/made.bmp"), expected_output(self.source))
                self.assertEqual(os.listdir(self.path("real")), ["made.bmp"])
                os.remove(self.path(link))
                os.remove(self.path("real/made.bmp"))

    def test_a_link_into_a_missing_folder_cannot_be_followed(self):
        os.symlink(os.path.join("missing", "made.bmp"), self.path("out.bmp"))
        run = self.run_tool("a.bmp", "out.bmp")
        self.assertRun(run, cant_create(b"out.bmp") + report(0, 1))
        # The system's text for the folder or the file not found (Wine says the latter).
        missing = [system_message(number) for number in (2, 3)]
        if None not in missing:
            self.assertCauses(run, ("out.bmp", "|".join(re.escape(text) for text in missing)))
        self.assertEqual(os.readlink(self.path("out.bmp")), os.path.join("missing", "made.bmp"))
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.bmp", "out.bmp", "real"])


# Files that start as pictures; none is what the tool writes.
PICTURES = dict(OTHER_PICTURES, **{"24-bit bitmap": make_bmp(8, 3, seed=2)})


class LinksAtDerivedNames(WindowsTest):
    """A link at a name that the tool derived is followed only to a file that
    is no picture. Wine shows a Unix link as the file it leads to, even to
    FILE_FLAG_OPEN_REPARSE_POINT; the handle's final path names that file,
    and that is what tells the link here."""

    KEPT = "a link to a picture, not to a converted file; not overwritten"

    def setUp(self):
        super().setUp()
        self.source = make_bmp(4, 4, seed=1)
        self.write("a.bmp", self.source)
        os.mkdir(self.path("real"))

    def test_a_link_to_a_picture_keeps_the_picture(self):
        # Another name in the folder, and the same name in another folder.
        for to in ("p.raw", os.path.join("real", "a_s.bmp")):
            for kind, data in PICTURES.items():
                with self.subTest(to=to, kind=kind):
                    self.write(to, data)
                    os.symlink(to, self.path("a_s.bmp"))
                    try:
                        run = self.run_tool("a.bmp")
                        self.assertRun(run, cant_create(b"a_s.bmp") + report(0, 1))
                        self.assertCauses(run, ("a_s.bmp", self.KEPT))
                        self.assertEqual(self.read(to), data)
                        self.assertEqual(os.readlink(self.path("a_s.bmp")), to)
                        self.assertNoTemporary()
                    finally:
                        os.remove(self.path("a_s.bmp"))

    def test_the_picture_a_link_leads_to_is_converted_unharmed_in_directory_mode(self):
        picture = PICTURES["24-bit bitmap"]
        self.write("b.bmp", picture)
        os.symlink("b.bmp", self.path("a_s.bmp"))
        run = self.run_tool()
        self.assertEqual(self.said_about(run, 2, 1), {b"a.bmp": [cant_create(b"a_s.bmp").rstrip(b"\n")],
                                                     b"b.bmp": []})
        self.assertCauses(run, ("a_s.bmp", self.KEPT))
        self.assertEqual(self.read("b.bmp"), picture)
        self.assertEqual(self.read("b_s.bmp"), expected_output(picture))
        self.assertEqual(os.readlink(self.path("a_s.bmp")), "b.bmp")

    def test_a_link_to_no_picture_is_followed(self):
        converted = expected_output(PICTURES["24-bit bitmap"])
        for previous in (converted, PICTURES["24-bit bitmap"][:-1], b"notes", b""):
            with self.subTest(previous=previous[:20]):
                self.write("p.raw", previous)
                os.symlink("p.raw", self.path("a_s.bmp"))
                try:
                    self.assertRun(self.run_tool("a.bmp"), report(0, 0))
                    self.assertEqual(self.read("p.raw"), expected_output(self.source))
                    self.assertEqual(os.readlink(self.path("a_s.bmp")), "p.raw")
                finally:
                    os.remove(self.path("a_s.bmp"))

    def test_a_picture_at_a_derived_name_without_a_link_is_replaced(self):
        # A folder reached through a link changes the final path of the
        # folder as much as that of the file: the name itself is no link.
        os.symlink("real", self.path("linked"))
        self.write("real/a.bmp", self.source)
        for folder in ("", "linked"):
            with self.subTest(folder=folder):
                output = os.path.join(folder, "a_s.bmp")
                self.write(output, PICTURES["24-bit bitmap"])
                self.assertRun(self.run_tool(ntpath.join(folder, "a.bmp")), report(0, 0))
                self.assertEqual(self.read(output), expected_output(self.source))
                self.assertFalse(os.path.islink(self.path(output)))


class UnreadableOutputs(Companions):
    """An existing output that another program holds open without sharing
    it for reading cannot be read to judge whether it is a picture: it is
    kept, "cant create the dst file" with the system's error, rather than
    taken for no picture and replaced once the holder lets go.
    Scripting.FileSystemObject opens a file sharing nothing."""

    EARLIER = b"may be a picture; it cannot be read to tell"
    HOLDER = ('var files = new ActiveXObject("Scripting.FileSystemObject");\r\n'
              'var held = files.OpenTextFile(WScript.Arguments(0), 8);\r\n'
              'WScript.Echo("held");\r\n'
              'files.OpenTextFile(WScript.Arguments(1), 1).ReadAll();\r\n'
              'held.Close();\r\n')

    def setUp(self):
        super().setUp()
        self.write("a.bmp", make_bmp(4, 4))
        text = system_message(32)  # ERROR_SHARING_VIOLATION
        if text is None:
            self.skipTest("the prefix has no message table to check the cause against")
        self.SHARING = re.escape(text)

    def hold_unshared(self, name):
        """Holds `name` open, sharing nothing, until the returned release is
        called (or the test ends): the holder script then reads to the end of
        a FIFO that only the test holds open for writing."""
        os.mkdir(self.path("holder"))
        with open(self.path("holder/hold.js"), "w") as f:
            f.write(self.HOLDER)
        os.mkfifo(self.path("holder/release"))
        feed = os.open(self.path("holder/release"), os.O_RDWR)
        holder = subprocess.Popen(refuse_ports(WINE + ["cscript", "//nologo", "holder\\hold.js", name,
                                                       "holder\\release"]),
                                  cwd=self.dir, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)

        def release():
            if holder.returncode is None:
                os.close(feed)
                holder.communicate(timeout=60)
                shutil.rmtree(self.path("holder"))

        self.addCleanup(release)
        self.assertEqual(holder.stdout.readline().strip(), b"held")
        return release

    def holding(self, output, held):
        """Holds `held`, which the tool reaches at `output` (a link where the
        names differ), until the returned release is called."""
        self.write(held, self.EARLIER)
        if held != output:
            os.symlink(held, self.path(output))
        return self.hold_unshared(held)

    def test_the_tool_keeps_an_output_held_without_read_sharing(self):
        # (the output's name, the file held there, the tool's arguments): a
        # second argument, and a link at a derived name.
        cases = [("held.bmp", "held.bmp", ("a.bmp", "held.bmp")), ("a_s.bmp", "held.raw", ("a.bmp",))]
        for output, held, args in cases:
            with self.subTest(output=output):
                release = self.holding(output, held)
                try:
                    run = self.run_tool(*args)
                    release()
                    self.assertRun(run, cant_create(output.encode()) + report(0, 1))
                    self.assertCauses(run, (output, self.SHARING))
                    self.assertEqual(self.read(held), self.EARLIER)
                    self.assertEqual(sorted(os.listdir(self.dir)), sorted({"a.bmp", held, output}))
                finally:
                    release()
                    for name in {held, output}:
                        os.remove(self.path(name))

    def test_the_export_keeps_an_output_held_without_read_sharing(self):
        release = self.holding("held.bmp", "held.bmp")
        done = self.run_companion("bmp565-export.exe", "--format=raw", "a.bmp", "held.bmp")
        release()
        self.assertEqual((done.returncode, done.stdout), (1, b""))
        self.assertRegex(done.stderr.decode("latin-1"), r"\Abmp565-export: held\.bmp: (%s)\r?\n\Z" % self.SHARING)
        self.assertEqual(self.read("held.bmp"), self.EARLIER)


def system_message(number, language=0x409):
    """The system's own text for an error, read from the message table of the
    prefix's kernelbase.dll (where FormatMessageW takes it from), in English
    unless another `language` is asked for; None where there is no such table."""
    path = os.path.join(PREFIX or "", "drive_c", "windows", "system32", "kernelbase.dll")
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return None
    try:
        table = pe_resource(data, 11, language)  # RT_MESSAGETABLE
    except KeyError:
        return None
    blocks = struct.unpack_from("<I", data, table)[0]
    for block in range(blocks):
        low, high, at = struct.unpack_from("<III", data, table + 4 + 12 * block)
        if low <= number <= high:
            entry = table + at
            for _ in range(number - low):
                entry += struct.unpack_from("<H", data, entry)[0]
            length, flags = struct.unpack_from("<HH", data, entry)
            text = data[entry + 4:entry + length].decode("utf-16-le" if flags & 1 else "latin-1")
            return text.rstrip("\0\r\n .")
    return None


def pe_resource(data, kind, language):
    """The file offset of the first resource of `kind` in `language`."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections, optional = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    wide = struct.unpack_from("<H", data, pe + 24)[0] == 0x20B
    rva = struct.unpack_from("<I", data, pe + 24 + (112 if wide else 96) + 16)[0]

    def offset(address):
        for i in range(sections):
            size, start, raw_size, raw = struct.unpack_from("<IIII", data, pe + 24 + optional + 40 * i + 8)
            if start <= address < start + max(size, raw_size):
                return address - start + raw
        raise ValueError("no section holds %#x" % address)

    base = offset(rva)

    def child(at, ident):
        named, ids = struct.unpack_from("<HH", data, base + at + 12)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", data, base + at + 16 + 8 * i)
            if ident is None or name == ident:
                return target & 0x7FFFFFFF
        raise KeyError(ident)

    leaf = child(child(child(0, kind), None), language)
    return offset(struct.unpack_from("<I", data, base + leaf)[0])


class Causes(WindowsTest):
    """Each failure writes one line on standard error, "bmp565: NAME: CAUSE",
    the cause being the system's own text for the error (FormatMessageW)."""

    def expect(self, number):
        text = system_message(number)
        if text is None:
            self.skipTest("the prefix has no message table to check the cause against")
        return re.escape(text)

    def test_a_missing_folder(self):
        self.write("a.bmp", make_bmp(2, 2))
        run = self.run_tool("a.bmp", "missing\\out.bmp", env=self.code_page(1252))
        self.assertRun(run, cant_create(b"missing\\out.bmp") + report(0, 1))
        self.assertCauses(run, ("missing\\out.bmp", self.expect(3)))  # ERROR_PATH_NOT_FOUND

    def test_a_read_only_output(self):
        self.write("a.bmp", make_bmp(2, 2))
        self.write("a_s.bmp", b"previous")
        self.set_attributes(("+r", "a_s.bmp"))
        run = self.run_tool("a.bmp", env=self.code_page(1252))
        self.assertRun(run, cant_create(b"a_s.bmp") + report(0, 1))
        self.assertCauses(run, ("a_s.bmp", self.expect(5)))  # ERROR_ACCESS_DENIED
        self.assertEqual(self.read("a_s.bmp"), b"previous")

    def test_a_locked_output(self):
        self.write("a.bmp", make_bmp(2, 2))
        TwoRunsAtOnce.hold(self, "a_s.bmp")
        held = self.read("a_s.bmp")
        run = self.run_tool("a.bmp", env=self.code_page(1252))
        self.assertRun(run, said(b"fail to write the dst file ", b"a_s.bmp") + report(0, 1))
        # Renaming over a file that another program holds open without
        # FILE_SHARE_DELETE is refused for access.
        self.assertCauses(run, ("a_s.bmp", self.expect(5)))
        self.assertEqual(self.read("a_s.bmp"), held)
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.bmp", "a_s.bmp"])


class ReadErrors(WindowsTest):
    """A source whose read fails in the middle: it lies in a fault-injecting
    FUSE folder (faultfs.py) inside the test's folder, which Wine reaches
    through its Z: drive, and the read past byte 100,000 fails with EIO."""

    SOURCE = make_bmp(320, 320, seed=11)
    EARLIER = b"an earlier output, to be kept byte for byte\n" * 100

    def setUp(self):
        super().setUp()
        self.fs = FaultFs.mount_for(self, self.dir)
        # Wine gives EIO as ERROR_BAD_COMMAND; Windows would say ERROR_IO_DEVICE.
        texts = [system_message(number) for number in (22, 1117)]
        if None in texts:
            self.skipTest("the prefix has no message table to check the cause against")
        self.READ_FAILED = "|".join(re.escape(text) for text in texts)

    def test_read_error_is_reported_and_publishes_nothing(self):
        failed = said(b"fail to read the src file ", b"src.bmp")
        # (arguments, what the run says): named, and found in the folder.
        cases = [(("src.bmp",), failed + report(0, 1)), ((), b"src.bmp have found\n" + failed + report(1, 1))]
        for args, text in cases:
            for earlier in (False, True):
                with self.subTest(args=args, earlier=earlier):
                    files = dict({"src.bmp": self.SOURCE}, **({"src_s.bmp": self.EARLIER} if earlier else {}))
                    self.fs.fresh_folder(files)
                    self.fs.fail("read", "src.bmp", errno.EIO, at=100000)
                    run = self.run_tool(*args, cwd=self.fs.mount)
                    self.assertRun(run, text)
                    self.assertCauses(run, ("src.bmp", self.READ_FAILED))
                    self.assertEqual(self.fs.listing(), sorted(files))
                    if earlier:
                        with open(self.fs.backing_path("src_s.bmp"), "rb") as f:
                            self.assertEqual(f.read(), self.EARLIER)
                    self.assertEqual({op for op, _, _ in self.fs.injected()}, {"read"})


def controlling_terminal(tty):
    def become_its_session():
        os.setsid()
        fcntl.ioctl(tty, termios.TIOCSCTTY, 0)
    return become_its_session


def ascii_of(text):
    return bytes(byte for byte in text if byte < 0x80)


def shown(screen):
    """The console's text without the terminal controls that Wine's console
    writes around it (it moves the cursor over blanks instead of writing
    them), without the terminal's own echo of Ctrl+C, and in ASCII only: Wine's
    console shows the tool's bytes one by one, whatever its code page, where
    a Windows console of code page 936 shows the Chinese texts."""
    text = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07| |\^C", b"", screen).replace(b"\r", b"")
    return ascii_of(text)


def console_bytes(screen):
    """The bytes that the tool wrote, where Wine's console shows each byte as
    the character of that number; characters past U+00FF, which are the
    command processor's own text, are left out."""
    text = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07| |\^C", b"", screen).replace(b"\r", b"")
    return bytes(ord(c) for c in text.decode("utf-8", "replace") if ord(c) < 0x100)


def on_screen(text):
    """What shown() leaves of the tool's `text`."""
    return ascii_of(text).replace(b" ", b"")


class Console(WindowsTest):
    """On a console: a terminal that is the tool's controlling terminal, where
    Wine turns Ctrl+C into the console's Ctrl+C event, in code page 936.

    Every wait here is ended with Ctrl+C, since Wine keeps a process that has
    read a key from its console for about ten seconds before it ends. Wine
    ends a process that Ctrl+C kills with exit status 0, where Windows gives
    0xC000013A: under Wine these cases show that each key wait ends at Ctrl+C
    and that an interrupted conversion leaves nothing behind, but not whether
    the handler or the default of Ctrl+C ended the wait."""

    def setUp(self):
        super().setUp()
        self.env = self.code_page(936)

    def start(self, *args, folder="", program=TOOL, piped=False, errors_shown=False):
        """Starts `program` on the console; with `piped`, its standard input
        is a pipe that the test holds open."""
        master, tty = pty.openpty()
        self.addCleanup(os.close, master)
        # Standard error, where the causes go, is kept apart from the screen
        # unless `errors_shown`.
        self.proc = subprocess.Popen(refuse_ports(program + list(args)), cwd=self.path(folder),
                                     stdin=subprocess.PIPE if piped else tty, stdout=tty,
                                     stderr=tty if errors_shown else subprocess.PIPE,
                                     preexec_fn=controlling_terminal(tty), env=self.env)
        os.close(tty)
        if not errors_shown:
            self.addCleanup(self.proc.stderr.close)
        if piped:
            self.addCleanup(self.proc.stdin.close)
        self.addCleanup(self.proc.wait)
        self.addCleanup(self.proc.kill)
        self.master, self.screen = master, b""

    def read_screen(self, seconds):
        while select.select([self.master], [], [], seconds)[0]:
            try:
                chunk = os.read(self.master, 4096)
            except OSError:
                return
            if not chunk:
                return
            self.screen += chunk

    def wait_for(self, text):
        deadline = time.monotonic() + 30
        # Long lines are broken by the console, so line ends do not count here.
        while on_screen(text).replace(b"\n", b"") not in shown(self.screen).replace(b"\n", b""):
            self.assertLess(time.monotonic(), deadline, "never shown: %r in %r" % (text, shown(self.screen)))
            self.read_screen(0.05)

    def wait_for_prompt(self, text):
        """Waits for the command processor's prompt after `text`: a Ctrl+C
        before it would reach a pause that has not started."""
        deadline = time.monotonic() + 30
        while not shown(self.screen).split(on_screen(text), 1)[-1].strip():
            self.assertLess(time.monotonic(), deadline, "no prompt after %r" % text)
            self.read_screen(0.05)

    def finish(self):
        self.assertEqual(self.proc.wait(timeout=20), 0)
        # The console may show the last lines a moment after the tool ended.
        self.read_screen(1.0)
        return shown(self.screen)

    def assertShownThenWaited(self, screen, text, paused):
        """The screen holds `text`, then the command processor's one-line
        prompt where it paused, and nothing more."""
        self.assertEqual(screen[: len(on_screen(text))], on_screen(text), screen)
        rest = screen[len(on_screen(text)):]
        self.assertTrue(rest and b"\n" not in rest if paused else rest == b"", screen)

    def test_ctrl_c_ends_either_key_wait(self):
        self.write("a.bmp", make_bmp(2, 2))
        os.mkdir(self.path("empty"))
        cases = [(["missing.bmp"], "", CANT_OPEN, False),
                 (["a.bmp"], "", report(0, 0), True),
                 ([], "empty", b"cant find bmp file\n", True)]
        for args, folder, text, paused in cases:
            with self.subTest(args=args, folder=folder):
                self.start(*args, folder=folder)
                self.wait_for(text)
                if paused:
                    self.wait_for_prompt(text)
                self.read_screen(0.3)
                os.write(self.master, b"\x03")
                self.assertShownThenWaited(self.finish(), text, paused)
        self.assertEqual(self.read("a_s.bmp"), expected_output(make_bmp(2, 2)))
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.bmp", "a_s.bmp", "empty"])

    def test_ctrl_c_ends_the_exit_wait_when_standard_input_is_a_pipe(self):
        # The control: Wine gives Ctrl+C to a program that reads a pipe.
        self.start("x", program=WINE + ["findstr"], piped=True)
        self.read_screen(2)
        os.write(self.master, b"\x03")
        try:
            self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.skipTest("Wine gives no Ctrl+C to a console program whose standard input is a pipe")
        # No console control event ends a ReadFile on a pipe: the handler
        # ends the process, with status 0 as a key would.
        self.start("missing.bmp", piped=True)
        self.wait_for(CANT_OPEN)
        self.read_screen(0.3)
        os.write(self.master, b"\x03")
        self.assertShownThenWaited(self.finish(), CANT_OPEN, False)

    def test_names_on_a_utf8_console_are_in_utf8_as_the_texts_are(self):
        # A console switched to code page 65001 gets the Chinese texts in
        # UTF-8, and the name of 936 too, so that no line mixes two encodings.
        self.write("誠.bmp", b"not a bitmap")
        program = self.windows_path(TOOL[-1])
        self.start("/c", "chcp 65001 >nul & " + program, program=WINE + ["cmd"])
        said = ("誠.bmp have found\n誠.bmp不是bmp文件\n").replace(" ", "").encode("utf-8")
        deadline = time.monotonic() + 30
        while said not in console_bytes(self.screen):
            self.assertLess(time.monotonic(), deadline, "never shown: %r in %r" % (said, console_bytes(self.screen)))
            self.read_screen(0.05)
        self.wait_for_prompt(report(1, 1))
        # A key ends the pause; Ctrl+C, which Wine may end the command
        # processor for, is tried by the tests above.
        os.write(self.master, b"\r")
        self.finish()

    def test_ctrl_c_during_a_conversion_leaves_no_temporary_file(self):
        # The source is a FIFO that the test holds open for writing: the tool
        # reads its headers and stays in the middle of the pixels.
        os.mkfifo(self.path("src.bmp"))
        feed = os.open(self.path("src.bmp"), os.O_RDWR)
        self.addCleanup(os.close, feed)
        os.write(feed, make_bmp(64, 64)[:1000])
        self.start("src.bmp")
        deadline = time.monotonic() + 30
        while not any(TEMPORARY.match(n) for n in os.listdir(self.dir)):
            self.assertLess(time.monotonic(), deadline, "the tool never made its temporary file")
            time.sleep(0.01)
        os.write(self.master, b"\x03")
        self.proc.wait(timeout=20)
        self.read_screen(1.0)
        self.assertEqual(shown(self.screen), b"")
        self.assertEqual(os.listdir(self.dir), ["src.bmp"])

    def test_each_line_of_standard_error_is_in_one_code_page(self):
        # French: ANSI code page 1252, the console's 850, and the system's
        # texts with accents ("Accès refusé").
        self.env = self.french()
        message = system_message(5, 0x0C)  # ERROR_ACCESS_DENIED, in French
        if message is None or message.isascii():
            self.skipTest("the prefix has no French text for ERROR_ACCESS_DENIED")
        self.write("café.bmp", make_bmp(2, 2))
        self.write("café_s.bmp", b"previous")
        os.chmod(self.path("café_s.bmp"), 0o444)  # read-only to Wine
        line = "bmp565: café_s.bmp: " + message
        # (standard error on the console, the code page of the line)
        for shown_there, codec in [(False, "cp1252"), (True, "cp850")]:
            with self.subTest(console=shown_there):
                self.start("café.bmp", errors_shown=shown_there)
                self.wait_for_prompt(report(0, 1))
                os.write(self.master, b"\x03")
                self.finish()
                if shown_there:
                    # Wine's console moves over blanks instead of writing them.
                    self.assertIn(line.encode(codec).replace(b" ", b"") + b"\n", console_bytes(self.screen))
                else:
                    self.assertEqual(self.proc.stderr.read().replace(b"\r\n", b"\n"), line.encode(codec) + b"\n")
                self.assertEqual(self.read("café_s.bmp"), b"previous")

    def test_an_export_to_the_console_is_named_after_its_source(self):
        # CON names no picture: the array is named after the source, as on standard output.
        if not os.path.exists(companion("bmp565-export.exe")):
            self.skipTest("bmp565-export.exe is not built beside the tool")
        self.write("logo.bmp", make_bmp(2, 1))
        self.start("logo.bmp", "CON", program=WINE + [companion("bmp565-export.exe")])
        screen = self.finish().replace(b"\n", b"")
        self.assertIn(b"#defineLOGO_WIDTH2#defineLOGO_HEIGHT1", screen)
        self.assertNotIn(b"CON", screen)
        self.assertEqual(os.listdir(self.dir), ["logo.bmp"])

    def test_the_console_takes_the_output_named_con(self):
        # Pixels that pack into the letters "ab", which the console shows as they are.
        pixels = b"\x08\x4c\x60" * 8
        self.write("a.bmp", make_bmp(2, 1)[:54] + pixels)
        self.start("a.bmp", "CON")
        self.wait_for(report(0, 0))
        self.read_screen(0.3)
        os.write(self.master, b"\x03")
        screen = self.finish().replace(b"\n", b"")
        self.assertIn(b"ab" * 8 + on_screen(report(0, 0)).replace(b"\n", b""), screen)
        self.assertEqual(os.listdir(self.dir), ["a.bmp"])


if __name__ == "__main__":
    unittest.main()
