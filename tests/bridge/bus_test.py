"""The blog bridge seen from an outside client on a real session bus.

Run inside dbus-run-session: bus_test.py <qelwlw program> <poster> [<orlix>
<notebook closer>], where the poster posts one entry through the program's own
bridge handle and the closer runs the lab notebook's close step.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import uuid

import dbus
import dbus.mainloop.glib
from gi.repository import GLib

# Blocking calls keep only the first argument of an error; the full reply
# (description, HRESULT, source) is read through an asynchronous call.
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)

PROGRAM, POSTER = sys.argv[1], sys.argv[2]
ORLIX, CLOSER = (sys.argv[3], sys.argv[4]) if len(sys.argv) > 4 else (None, None)
# The closer may run under a checker (memcheck), whose command line this is.
CLOSER_PREFIX = os.environ.get("ORLIX_CLOSER_PREFIX", "").split()
# What follows the programs selects tests, as unittest's own arguments do.
TEST_ARGS = sys.argv[5:] if ORLIX else sys.argv[3:]
NAME = "qelwlw.qelwlw"
ITF = "Orlix.IQELWLW"
E_ACCESSDENIED = -2147024891
E_FAIL = 0x80004005
# A stand-in bridge that holds a post until told to answer it.
HELD_POST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "held_post.py")


def wait_for(condition, what, timeout=120):
    end = time.time() + timeout
    while time.time() < end:
        if condition():
            return
        time.sleep(0.05)
    raise AssertionError(what)


def tree(root):
    """Every path below root."""
    found = set()
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            found.add(os.path.join(folder, name))
    return found


class BridgeTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp()
        # Runs after tearDown, once the bridge has ended.
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        self.data = os.path.join(self.home, "data")
        self.proc = None
        self.bus = dbus.bus.BusConnection(dbus.bus.BUS_SESSION)

    def tearDown(self):
        self.bus.close()
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def start(self, data=None):
        env = dict(os.environ, HOME=self.home, XDG_DATA_HOME=data or self.data)
        self.proc = subprocess.Popen([PROGRAM, "-Embedding"], env=env)
        wait_for(lambda: self.owner_pid() == self.proc.pid, NAME + " never appeared")

    def owner_pid(self):
        """The process that owns the bridge's name (a bridge ended by the
        last test may still hold it for a moment)."""
        try:
            return self.bus.call_blocking("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                          "org.freedesktop.DBus",
                                          "GetConnectionUnixProcessID", "s", (NAME,))
        except dbus.DBusException:
            return None

    def create(self, bus=None):
        bus = bus or self.bus
        factory = bus.get_object(NAME, "/Orlix/ClassObject")
        path = factory.CreateInstance(dbus_interface="Orlix.IClassFactory")
        return bus.get_object(NAME, path)

    def post(self, obj, title, snippet, preserve=0, url="http://blog.example", comment=""):
        return obj.BlogThisSnippet(title, url, comment, snippet, dbus.UInt16(preserve),
                                   dbus_interface=ITF)

    def error_of(self, obj, *args):
        """(name, description, HRESULT, source) of a call that must fail."""
        loop = GLib.MainLoop()
        out = {}

        def failed(e):
            out["error"] = e
            loop.quit()

        obj.BlogThisSnippet(*args, dbus_interface=ITF,
                            reply_handler=lambda *r: loop.quit(), error_handler=failed)
        GLib.timeout_add_seconds(20, loop.quit)
        loop.run()
        self.assertIn("error", out, "the call succeeded or got no answer")
        e = out["error"]
        return (e.get_dbus_name(),) + tuple(e.args)

    def drafts(self):
        folder = os.path.join(self.data, "orlix", "drafts")
        return [os.path.join(folder, n) for n in sorted(os.listdir(folder))
                if not n.startswith(".")]

    def test_post_keeps_a_draft_and_introspection_shows_the_type_library(self):
        self.start()
        obj = self.create()
        xml = obj.Introspect(dbus_interface="org.freedesktop.DBus.Introspectable")
        self.assertIn('<interface name="Orlix.IQELWLW">', xml)
        self.assertIn('name="Orlix.DispId" value="201"', xml)
        self.assertIn('type="q"', xml)

        self.post(obj, "Run 7 <b>", "<p>cells &amp; <b>spikes</b></p>", 65535, comment="c")
        [draft] = self.drafts()
        with open(os.path.join(draft, "draft.json"), encoding="utf-8") as f:
            record = json.load(f)
        self.assertEqual(record["title"], "Run 7 <b>")
        self.assertEqual(record["url"], "http://blog.example")
        self.assertEqual(record["comment"], "c")
        self.assertEqual(record["preserveImages"], 65535)
        with open(os.path.join(draft, "index.html"), encoding="utf-8") as f:
            self.assertIn("<b>spikes</b>", f.read())

        # A second post is a second draft.
        self.post(obj, "again", "<p>2</p>")
        self.assertEqual(len(self.drafts()), 2)

    def test_a_title_naming_a_path_touches_nothing_outside_the_store(self):
        self.start()
        obj = self.create()
        os.makedirs(self.data, exist_ok=True)
        before = tree(self.home)
        self.post(obj, "../../x", "<p>x</p>", url="../../y", comment="../z")
        store = os.path.join(self.data, "orlix")
        added = tree(self.home) - before
        self.assertTrue(added)
        self.assertTrue(all(p == store or p.startswith(store + os.sep) for p in added), added)
        [draft] = self.drafts()
        self.assertEqual(os.path.dirname(draft), os.path.join(store, "drafts"))

    def test_an_unwritable_store_fails_with_its_reason(self):
        # The data folder is a plain file, so the store cannot be made below it
        # (this holds for root as well).
        blocker = os.path.join(self.home, "blocker")
        with open(blocker, "w") as f:
            f.write("x")
        self.start(data=blocker)
        obj = self.create()
        name, description, hresult, source = self.error_of(
            obj, "t", "", "", "<p>x</p>", dbus.UInt16(0))
        self.assertEqual(name, "Orlix.Error")
        self.assertEqual(hresult, E_ACCESSDENIED)
        self.assertEqual(source, NAME)
        self.assertTrue(description)
        self.assertEqual(tree(self.home), {blocker})

    def test_wrong_arguments_are_refused(self):
        self.start()
        obj = self.create()
        for signature, args in (("ssss", ("t", "u", "c", "s")),
                                ("ssssi", ("t", "u", "c", "s", -1))):
            with self.assertRaises(dbus.DBusException) as caught:
                self.bus.call_blocking(NAME, obj.object_path, ITF, "BlogThisSnippet",
                                       signature, args)
            self.assertEqual(caught.exception.get_dbus_name(),
                             "org.freedesktop.DBus.Error.InvalidArgs")
        self.assertFalse(os.path.exists(self.data))

    def test_the_last_release_or_a_leaving_client_ends_the_bridge(self):
        self.start()
        obj = self.create()
        obj.Release(dbus_interface="Orlix.IUnknown")
        self.proc.wait(timeout=120)
        self.assertEqual(self.proc.returncode, 0)

        self.start()
        other = dbus.bus.BusConnection(dbus.bus.BUS_SESSION)
        self.create(other)
        self.create()  # this client stays
        other.close()
        time.sleep(0.5)
        self.assertIsNone(self.proc.poll(), "the bridge ended while a client held it")
        self.bus.close()
        self.proc.wait(timeout=120)
        self.assertEqual(self.proc.returncode, 0)
        self.bus = dbus.bus.BusConnection(dbus.bus.BUS_SESSION)

    def test_the_programs_handle_posts_through_the_bridge(self):
        def post(env, title, *mode):
            out = subprocess.run([POSTER, title, "<p>n</p>", "65535", *mode], env=env,
                                 check=True, capture_output=True, text=True).stdout.split("\n")
            return int(out[0], 16), out[1]

        # Through the running bridge: its draft, and its failure with the reason.
        blocker = os.path.join(self.home, "blocker")
        with open(blocker, "w") as f:
            f.write("x")
        self.start()
        # The poster's own store would be the blocker: only the bridge can succeed.
        env = dict(os.environ, HOME=self.home, XDG_DATA_HOME=blocker)
        self.assertEqual(post(env, "via bus"), (0, ""))
        [draft] = self.drafts()
        with open(os.path.join(draft, "draft.json"), encoding="utf-8") as f:
            self.assertEqual(json.load(f)["preserveImages"], 65535)
        self.proc.wait(timeout=120)  # the handle's release was the last

        self.start(data=blocker)
        env["XDG_DATA_HOME"] = self.data
        hresult, error = post(env, "x")
        self.assertEqual(hresult, E_ACCESSDENIED & 0xFFFFFFFF)
        self.assertTrue(error)
        self.assertEqual(len(self.drafts()), 1)

        # Without the bridge the program keeps the draft itself.
        self.proc.wait(timeout=120)
        self.assertEqual(post(env, "in process"), (0, ""))
        self.assertEqual(len(self.drafts()), 2)

        # Nothing waits without a pump: while the bridge has not answered, the
        # post fails with the reason, and no store keeps it instead. Here the
        # bridge's name is this test's, which reads nothing meanwhile: the
        # request for the object stays unanswered.
        self.assertEqual(self.bus.request_name(NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE),
                         dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER)
        try:
            self.assertEqual(post(env, "unwaited", "nopump"),
                             (E_FAIL, "The bus is waited for only through a window's wait."))
        finally:
            self.bus.release_name(NAME)
        self.assertEqual(len(self.drafts()), 2)


@unittest.skipUnless(ORLIX, "the notebook closer is not built")
class NotebookClosingTest(unittest.TestCase):
    """The notebook's post waits through its window's guard: closing the
    window meanwhile neither ends the wait nor deletes the window under it."""

    def test_the_notebook_closed_while_its_post_waits(self):
        for fail, expected in ((False, "posted\nclosed\n"),
                               (True, "could not be kept as a blog draft.\nThe blog is down.\n")):
            with self.subTest(fail=fail):
                bridge = subprocess.Popen(
                    [sys.executable, HELD_POST] + (["fail"] if fail else []),
                    stdout=subprocess.PIPE, text=True)
                try:
                    self.assertEqual(bridge.stdout.readline(), "ready\n")
                    r = subprocess.run(CLOSER_PREFIX + [CLOSER, "Held entry", "a line", "closing"],
                                       env=dict(os.environ, QT_QPA_PLATFORM="offscreen"),
                                       capture_output=True, text=True, timeout=300)
                    posted, _ = bridge.communicate(timeout=120)
                finally:
                    if bridge.poll() is None:
                        bridge.kill()
                        bridge.communicate()
                self.assertEqual(posted, "posted Held entry\n")
                self.assertIn(expected, r.stdout, r.stderr)
                if fail:
                    self.assertEqual(r.returncode, 1)
                    self.assertTrue(r.stdout.endswith("closed\n"), r.stdout)
                else:
                    self.assertEqual(r.returncode, 0, r.stdout + r.stderr)


class ActivationTest(unittest.TestCase):
    """A private bus daemon whose services folder is made only by /REGSERVERPERUSER."""

    def setUp(self):
        self.home = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        self.data = os.path.join(self.home, "data")
        services = os.path.join(self.data, "dbus-1", "services")
        config = os.path.join(self.home, "bus.conf")
        with open(config, "w") as f:
            f.write("""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:abstract=%s</listen>
  <servicedir>%s</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
    <allow user="*"/>
  </policy>
</busconfig>
""" % ("orlix-bus-test-" + uuid.uuid4().hex, services))
        self.env = dict(os.environ, HOME=self.home, XDG_DATA_HOME=self.data)
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.daemon = subprocess.Popen(
            ["dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"],
            env=self.env, stdout=subprocess.PIPE, text=True)
        self.address = self.daemon.stdout.readline().strip()
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.address

    def tearDown(self):
        self.daemon.kill()
        self.daemon.wait()
        self.daemon.stdout.close()

    @unittest.skipUnless(os.getuid() == 0, "another user's client needs root to start")
    def test_only_the_sessions_own_user_may_call(self):
        # The bus lets anyone in (its socket is an abstract one, outside every
        # folder's permissions); the bridge asks it who calls.
        bridge = subprocess.Popen([PROGRAM, "-Embedding"], env=self.env)
        bus = dbus.bus.BusConnection(self.address)
        try:
            wait_for(lambda: bus.name_has_owner(NAME), NAME + " never appeared")
            stranger = subprocess.run(
                ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                 "/usr/bin/python3", "-c",
                 "import dbus, sys\n"
                 "bus = dbus.bus.BusConnection(sys.argv[1])\n"
                 "try:\n"
                 "    bus.get_object(sys.argv[2], '/Orlix/ClassObject').CreateInstance(\n"
                 "        dbus_interface='Orlix.IClassFactory')\n"
                 "except dbus.DBusException as e:\n"
                 "    print(e.get_dbus_name(), e.get_dbus_message())\n",
                 self.address, NAME],
                env=dict(self.env, HOME="/"), capture_output=True, text=True, timeout=60)
            self.assertEqual(stranger.stdout, "org.freedesktop.DBus.Error.AccessDenied "
                             "Only the session's own user may call.\n", stranger.stderr)
            # The session's user is served after the stranger.
            path = bus.get_object(NAME, "/Orlix/ClassObject").CreateInstance(
                dbus_interface="Orlix.IClassFactory")
            bus.get_object(NAME, path).Release(dbus_interface="Orlix.IUnknown")
        finally:
            bus.close()
            self.assertEqual(bridge.wait(timeout=120), 0)

    def test_losing_the_bus_ends_the_bridge(self):
        bridge = subprocess.Popen([PROGRAM, "-Embedding"], env=self.env)
        try:
            bus = dbus.bus.BusConnection(self.address)
            wait_for(lambda: bus.name_has_owner(NAME), NAME + " never appeared")
            bus.close()
            self.daemon.kill()
            self.assertEqual(bridge.wait(timeout=120), 0)
        finally:
            if bridge.poll() is None:
                bridge.kill()
                bridge.wait()

    def register(self, switch):
        return subprocess.run([PROGRAM, switch], env=self.env).returncode

    def test_registration_lets_the_bus_start_the_bridge(self):
        self.assertEqual(self.register("/REGSERVERPERUSER"), 0)
        service = os.path.join(self.data, "dbus-1", "services", NAME + ".service")
        with open(service) as f:
            text = f.read()
        self.assertIn('Exec="%s" -Embedding' % os.path.realpath(PROGRAM), text)
        with open(os.path.join(self.data, "orlix", "classes.ini")) as f:
            self.assertIn(NAME, f.read())

        bus = dbus.bus.BusConnection(self.address)
        try:
            bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus").ReloadConfig(
                dbus_interface="org.freedesktop.DBus")
            factory = bus.get_object(NAME, "/Orlix/ClassObject")  # starts the bridge
            path = factory.CreateInstance(dbus_interface="Orlix.IClassFactory")
            bus.get_object(NAME, path).BlogThisSnippet("t", "", "", "<p>a</p>", dbus.UInt16(1),
                                                       dbus_interface=ITF)
            self.assertEqual(len(os.listdir(os.path.join(self.data, "orlix", "drafts"))), 1)
        finally:
            bus.close()
        time.sleep(0.2)

        self.assertEqual(self.register("/UNREGSERVERPERUSER"), 0)
        self.assertFalse(os.path.exists(service))
        with open(os.path.join(self.data, "orlix", "classes.ini")) as f:
            self.assertNotIn(NAME, f.read())


    @unittest.skipUnless(ORLIX, "the program and the notebook closer are not built")
    def test_the_programs_start_registers_the_bridge_and_the_notebook_posts_through_it(self):
        # An installation: the program and the bridge side by side.
        inst = tempfile.mkdtemp(dir=os.path.dirname(os.path.abspath(ORLIX)))
        self.addCleanup(shutil.rmtree, inst)
        for source, name in ((ORLIX, "orlix"), (PROGRAM, "qelwlw")):
            try:
                os.link(source, os.path.join(inst, name))
            except OSError:
                shutil.copy2(source, os.path.join(inst, name))
        bridge = os.path.realpath(os.path.join(inst, "qelwlw"))
        # An older installation's file, which names another bridge.
        services = os.path.join(self.data, "dbus-1", "services")
        service = os.path.join(services, NAME + ".service")
        os.makedirs(services)
        with open(service, "w") as f:
            f.write('[D-BUS Service]\nName=%s\nExec="/opt/old/qelwlw" -Embedding\n' % NAME)

        env = dict(self.env, QT_QPA_PLATFORM="offscreen",
                   XDG_CONFIG_HOME=os.path.join(self.home, "config"))
        program = subprocess.Popen([os.path.join(inst, "orlix"), "/Automation"], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            def names_the_bridge():
                with open(service) as f:
                    return 'Exec="%s" -Embedding' % bridge in f.read()
            # The whole program starts first: slow on a loaded machine.
            wait_for(names_the_bridge, "the program's start left the old activation file",
                     timeout=120)
            # The program asks the bus to read its services again after writing
            # the file: it must live until the bus has done so.
            bus = dbus.bus.BusConnection(self.address)
            try:
                wait_for(lambda: NAME in bus.list_activatable_names(),
                         "the bus never learnt of the bridge", timeout=120)
            finally:
                bus.close()
        finally:
            program.kill()
            program.wait()

        # The closer's own draft store is a plain file: only the bridge, which
        # the bus starts with the bus's environment, can keep the draft.
        blocker = os.path.join(self.home, "blocker")
        with open(blocker, "w") as f:
            f.write("x")
        r = subprocess.run([CLOSER, "Notebook over the bus", "Cursor 1: 12.5 mV & 3 <ms>"],
                           env=dict(env, XDG_DATA_HOME=blocker), capture_output=True, text=True,
                           timeout=120)
        self.assertEqual((r.returncode, r.stdout), (0, "posted\n"), r.stderr)
        drafts = os.path.join(self.data, "orlix", "drafts")
        [draft] = [os.path.join(drafts, n) for n in os.listdir(drafts) if not n.startswith(".")]
        with open(os.path.join(draft, "draft.json"), encoding="utf-8") as f:
            posted = json.load(f)
        self.assertEqual(posted["title"], "Notebook over the bus")
        self.assertEqual(posted["preserveImages"], 65535)
        with open(os.path.join(draft, "index.html"), encoding="utf-8") as f:
            self.assertIn("Cursor 1: 12.5 mV &amp; 3 &lt;ms&gt;", f.read())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + TEST_ARGS, verbosity=2)
