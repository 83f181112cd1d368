"""The session bus starts the program for an outside client (run by CTest
through xvfb-run): activation_test.py <orlix program>.

With its activation files written by /RegServerPerUser, a client asks for
the Application class object while the program is not running; the bus
starts it, its login window shows, and the client's held call returns a
working object once Return has answered the login. Application is of single
use, so a second client starts a second process with a login of its own.
Both processes end with their clients.

The script first registers the program in a scratch home, then runs itself
again inside dbus-run-session, whose bus reads that home's services folder.
"""
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import dbus

PROGRAM = sys.argv[1]
INNER = len(sys.argv) > 2 and sys.argv[2] == "--inner"
APP = "Orlix.Application"
FILE = "Orlix.QELFile"

# The outside client: it has the bus start the program, reports the process,
# waits as long as the start takes for its instance, uses it, and holds it
# until told to leave.
CLIENT = r"""
import sys, dbus
bus = dbus.SessionBus()
daemon = bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
daemon.StartServiceByName("Orlix.Application", dbus.UInt32(0),
                          dbus_interface="org.freedesktop.DBus", timeout=300)
owner = bus.get_name_owner("Orlix.Application")
pid = daemon.GetConnectionUnixProcessID(owner, dbus_interface="org.freedesktop.DBus")
print("activated", owner, pid, flush=True)
factory = bus.get_object(owner, "/Orlix/ClassObject", introspect=False)
path = factory.CreateInstance(dbus_interface="Orlix.IClassFactory", timeout=600)
print("instance", path, flush=True)
app = dbus.Interface(bus.get_object(owner, path, introspect=False), "Orlix.IApplication")
ws_path = app.CreateWorkspace(8, 4, timeout=300)
# How far the client came, in the test's output should a call not return.
print("created", ws_path, file=sys.stderr, flush=True)
ws = dbus.Interface(bus.get_object(owner, ws_path, introspect=False), "Orlix.IQELFile")
a = ws.get_IsWorkspace()
print("isworkspace", a, file=sys.stderr, flush=True)
b = app.Workspaces(1)
print("workspaces", b, file=sys.stderr, flush=True)
assert a and b == ws_path, ws_path
print("working", flush=True)
sys.stdin.readline()
"""


def wait_for(condition, what, timeout):
    end = time.time() + timeout
    while time.time() < end:
        if condition():
            return
        time.sleep(0.1)
    raise AssertionError(what)


def wait_for_quietly(condition, timeout):
    end = time.time() + timeout
    while time.time() < end and not condition():
        time.sleep(0.1)


def xdotool(*args):
    try:
        return subprocess.run(["xdotool"] + list(args), capture_output=True, text=True,
                              timeout=30)
    except subprocess.TimeoutExpired as e:  # a --sync that never saw its change
        return subprocess.CompletedProcess(e.cmd, 1, "", "")


class Client:
    """One outside client process and the lines it prints."""

    def __init__(self):
        self.proc = subprocess.Popen([sys.executable, "-c", CLIENT], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True)
        self.pending = b""

    def line(self, timeout):
        """The next line, or None when none comes within timeout seconds.

        The pipe is read unbuffered into a buffer of our own: two lines that
        arrive together (a loaded machine lets the client run ahead) are both
        kept, where a buffered readline would hide the second from select."""
        end = time.time() + timeout
        fd = self.proc.stdout.fileno()
        while b"\n" not in self.pending:
            left = end - time.time()
            if left <= 0:
                return None
            ready, _, _ = select.select([fd], [], [], left)
            if not ready:
                return None
            chunk = os.read(fd, 4096)
            if not chunk:
                return None
            self.pending += chunk
        text, self.pending = self.pending.split(b"\n", 1)
        return text.decode().strip()

    def expect(self, word, timeout):
        text = self.line(timeout)
        if text is None or not text.startswith(word):
            raise AssertionError("the client said %r instead of %r (exit %r)"
                                 % (text, word, self.proc.poll()))
        return text.split()[1:]

    def leave(self):
        if self.proc.poll() is None:
            self.proc.stdin.write("\n")
            self.proc.stdin.flush()
        self.proc.wait(timeout=60)
        self.proc.stdin.close()
        self.proc.stdout.close()

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    with open("/proc/%d/stat" % pid) as f:
        return f.read().split(") ")[-1][0] != "Z"


class ActivationTest(unittest.TestCase):
    def setUp(self):
        self.bus = dbus.SessionBus()
        self.clients = []
        self.pids = []

    def tearDown(self):
        for client in self.clients:
            client.kill()
        for pid in self.pids:
            if alive(pid):
                os.kill(pid, 9)

    @staticmethod
    def shown_login(pid):
        """The login windows that process shows now (the title may carry the
        program's name after it)."""
        r = xdotool("search", "--all", "--onlyvisible", "--pid", str(pid), "--name",
                    "^Orlix Login")
        return r.stdout.split() if r.returncode == 0 else []

    def login_window(self, pid):
        """The login window of that process, once it shows."""
        # The whole program starts first: slow on a loaded machine.
        wait_for(lambda: self.shown_login(pid), "no login window of process %d" % pid,
                 timeout=240)
        return self.shown_login(pid)[0]

    def answer_login(self, pid):
        """Return on the login's default button (OK), again while it still shows."""
        end = time.time() + 120
        while self.shown_login(pid):
            self.assertLess(time.time(), end, "Return did not close the login of %d" % pid)
            window = self.shown_login(pid)[0]
            xdotool("windowactivate", "--sync", window)
            xdotool("windowfocus", "--sync", window, "key", "Return")
            wait_for_quietly(lambda: not self.shown_login(pid), 3)

    @staticmethod
    def shown_windows(pid):
        """The names of the windows that process shows now."""
        r = xdotool("search", "--all", "--onlyvisible", "--pid", str(pid), "--name", "")
        names = []
        for window in (r.stdout.split() if r.returncode == 0 else []):
            names.append(xdotool("getwindowname", window).stdout.strip())
        return names

    def expect_working(self, client, pid):
        """The client's "working", or a failure naming what the process shows."""
        try:
            client.expect("working", timeout=300)
        except AssertionError as e:
            raise AssertionError("%s; process %d shows %r" % (e, pid, self.shown_windows(pid)))

    def pid_of(self, name):
        return int(self.bus.call_blocking("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                          "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                          "s", (name,)))

    def activate(self):
        """A new client whose request starts a process; (client, owner, pid)."""
        client = Client()
        self.clients.append(client)
        owner, pid = client.expect("activated", timeout=300)
        self.pids.append(int(pid))
        return client, owner, int(pid)

    def test_clients_start_the_program_each_its_own(self):
        self.assertIn(APP, self.bus.list_activatable_names())
        self.assertIn(FILE, self.bus.list_activatable_names())
        self.assertFalse(self.bus.name_has_owner(APP))

        first, owner1, pid1 = self.activate()
        login = self.login_window(pid1)
        self.assertTrue(login)
        # The call waits while the login shows.
        self.assertIsNone(first.line(2), "the call returned during the login")
        self.answer_login(pid1)
        (path1,) = first.expect("instance", timeout=300)
        self.expect_working(first, pid1)
        self.assertRegex(path1, r"^/Orlix/[^/]+/\d+$")
        # Its single use spent, the first process has given up Application
        # and keeps QELFile.
        wait_for(lambda: not self.bus.name_has_owner(APP), APP + " is still served", 60)
        self.assertEqual(self.pid_of(FILE), pid1)

        second, owner2, pid2 = self.activate()
        self.assertNotEqual(owner2, owner1)
        self.assertNotEqual(pid2, pid1)
        self.assertTrue(alive(pid1))
        self.assertIsNone(second.line(2), "the second call returned during its login")
        self.answer_login(pid2)
        (path2,) = second.expect("instance", timeout=300)
        self.expect_working(second, pid2)
        self.assertNotEqual(path2.split("/")[2], path1.split("/")[2],
                            "each process names its objects by its own token")

        # Each process ends with its client's last reference.
        second.leave()
        wait_for(lambda: not alive(pid2), "the second process outlived its client", 120)
        self.assertTrue(alive(pid1), "the first process ended with the other's client")
        first.leave()
        wait_for(lambda: not alive(pid1), "the first process outlived its client", 120)


def outer():
    """Registers the program in a scratch home and runs the test inside a
    session bus of its own, with a window manager on the X server."""
    for tool in ("xdotool", "openbox", "xprop", "dbus-run-session"):
        if not shutil.which(tool):
            print("skipped: %s is not installed" % tool)
            return 0
    if not os.environ.get("DISPLAY"):
        print("skipped: no X server (run it through xvfb-run)")
        return 0
    home = tempfile.mkdtemp()
    try:
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"), QT_QPA_PLATFORM="xcb")
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        subprocess.run([PROGRAM, "/RegServerPerUser"], env=env, check=True)
        # The tests' one way to a window manager: it says why when openbox does not come up.
        with_wm = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support",
                               "with-window-manager")
        return subprocess.run([with_wm, "dbus-run-session", "--", sys.executable,
                               os.path.abspath(__file__), PROGRAM, "--inner"],
                              env=env).returncode
    finally:
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    if INNER:
        unittest.main(argv=[sys.argv[0], "-v"])
    else:
        sys.exit(outer())
