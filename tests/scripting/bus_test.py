"""The automation server seen from an outside client on a real session bus.

Run inside dbus-run-session: bus_test.py <orlix program> <sample writer>.
Starts the program with /Automation (offscreen), drives it as a python3-dbus
client and checks what the bus hands back against the sample's generator.
"""
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import dbus
import dbus.mainloop.glib
from gi.repository import GLib

# Blocking calls keep only the first argument of an error; the full reply
# (description, HRESULT, source) is read through an asynchronous call.
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)

PROGRAM, MAKE_SAMPLE = sys.argv[1], sys.argv[2]
WIDTH = 256  # the sample writer's defaults
FRAMES = 24
ERR = "Orlix.Error"
E_INVALIDARG = -2147024809
E_UNEXPECTED = -2147418113


def sample(frame, x):
    """Channel 1 of the sample: a horizontal gradient moving 4 pixels a frame."""
    return ((x + 4 * frame) % WIDTH) * 1000 // (WIDTH - 1)


def safe_array(lbounds, counts, data, element="n"):
    """A safe array as the bus carries it: (lower bounds, counts, elements)."""
    return dbus.Struct((dbus.Array(lbounds, "i"), dbus.Array(counts, "u"),
                        dbus.Array(data, element)), signature="aiaua" + element,
                       variant_level=1)


def wait_for_name(bus, name, timeout=120):
    end = time.time() + timeout
    while time.time() < end:
        if bus.name_has_owner(name):
            return
        time.sleep(0.05)
    raise AssertionError(name + " never appeared")


def start_program(home):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=home,
               XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CONFIG_HOME=os.path.join(home, "config"))
    return subprocess.Popen([PROGRAM, "/Automation"], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class BusTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.file = os.path.join(cls.tmp.name, "bus.qyf")
        subprocess.run([MAKE_SAMPLE, cls.file], check=True)

    def setUp(self):
        self.home = tempfile.mkdtemp(dir=self.tmp.name)
        self.proc = start_program(self.home)
        self.bus = dbus.bus.BusConnection(dbus.bus.BUS_SESSION)
        wait_for_name(self.bus, "Orlix.Application")
        wait_for_name(self.bus, "Orlix.QELFile")

    def tearDown(self):
        self.bus.close()
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()

    def assertError(self, call, name=ERR, hresult=None):
        with self.assertRaises(dbus.DBusException) as caught:
            call()
        if name is not None:
            self.assertEqual(caught.exception.get_dbus_name(), name)
        return caught.exception

    def errorArgs(self, method, *args):
        """The arguments of the error reply to an asynchronous call."""
        loop = GLib.MainLoop()
        got = []
        method(*args, reply_handler=lambda *r: (got.append(None), loop.quit()),
               error_handler=lambda e: (got.append(e), loop.quit()))
        loop.run()
        self.assertIsNotNone(got[0])
        return got[0].get_dbus_name(), tuple(got[0].args)

    def obj(self, owner, path, interface):
        return dbus.Interface(self.bus.get_object(owner, path, introspect=False), interface)

    def test_a_client_drives_documents_and_frames(self):
        factory = self.bus.get_object("Orlix.Application", "/Orlix/ClassObject")
        owner = factory.bus_name
        app_path = factory.CreateInstance(dbus_interface="Orlix.IClassFactory")
        self.assertRegex(app_path, r"^/Orlix/[^/]+/\d+$")
        app = self.obj(owner, app_path, "Orlix.IApplication")

        # Single use: the name is given up once it has served its client.
        self.assertError(lambda: self.bus.get_object("Orlix.Application", "/Orlix/ClassObject")
                         .CreateInstance(dbus_interface="Orlix.IClassFactory"),
                         "org.freedesktop.DBus.Error.ServiceUnknown")
        self.assertError(lambda: self.bus.get_object("Orlix.QELFrame", "/Orlix/ClassObject")
                         .CreateInstance(dbus_interface="Orlix.IClassFactory"),
                         "org.freedesktop.DBus.Error.ServiceUnknown")

        f_path = app.OpenQELFile(self.file)
        self.assertNotEqual(f_path, "/")
        self.assertEqual(app.get_QELFiles(1), f_path, "the same object, the same path")
        self.assertEqual(app.get_QELFiles(0), "/")
        f = self.obj(owner, f_path, "Orlix.IQELFile")
        self.assertEqual(f.get_FrameCount(), FRAMES)
        self.assertEqual(f.get_Filename(), self.file)
        self.assertFalse(f.get_IsWorkspace())
        self.assertEqual(f.ReadProperty("Frame Width"), str(WIDTH))

        for frame in (1, 2, FRAMES):
            lbounds, counts, data = f.ReadFrame(1, frame)
            self.assertEqual((list(lbounds), list(counts)), ([0, 0], [WIDTH, 256]))
            # First dimension fastest: element (x, y) at x + y * width.
            for x, y in ((0, 0), (5, 0), (200, 3), (255, 255)):
                self.assertEqual(data[x + y * WIDTH], sample(frame - 1, x), (frame, x, y))
        self.assertEqual(f.ReadFrame(1, 0), ([], [], []), "frame 0: a null array")

        lbounds, counts, samples = f.ReadAnalogData(1, 100, 0)
        self.assertEqual(list(counts), [100])
        self.assertEqual(len(samples), 100)
        self.assertEqual(f.ReadAnalogData(1, -1, 0), ([], [], []))

        frame_path = f.get_Frames(1, 1)
        px = self.obj(owner, frame_path, "Orlix.IQELFrame")
        self.assertEqual(px.get_Width(), WIDTH)
        px.AddC(5)
        self.assertEqual(px.get_Pixel(10, 0), sample(0, 10) + 5)
        px.put_Pixel(1, 1, 70000)
        self.assertEqual(px.get_Pixel(1, 1), 4464)
        px.Sub(frame_path, frame_path)
        self.assertEqual(px.get_Pixel(10, 0), 0)
        name, (text, hr, source) = self.errorArgs(px.get_Pixel, WIDTH, 0)
        self.assertEqual((name, hr, source), (ERR, E_UNEXPECTED, "Orlix.QELFrame"))
        self.assertIn("outside the frame", text)
        self.assertEqual(self.errorArgs(f.get_Frames, FRAMES + 1, 1)[1][1:],
                         (E_UNEXPECTED, "Orlix.QELFile"))
        # The file's viewer holds no regions yet.
        self.assertEqual(f.get_ROICount(), 0)
        self.assertEqual(self.errorArgs(f.ROIValue, 1, 1)[1][1:], (E_UNEXPECTED, "Orlix.QELFile"))

        ws_path = app.CreateWorkspace(32, 16)
        ws = self.obj(owner, ws_path, "Orlix.IQELFile")
        self.assertTrue(ws.get_IsWorkspace())
        # Two frames as one array in a variant, then their mean as a third.
        values = [(x + 32 * y) * (k + 1) for k in range(2) for y in range(16) for x in range(32)]
        ws.PutFrameArray(safe_array([0, 0, 0], [32, 16, 2], values))
        ws.AvgFrames(1, 2)
        self.assertEqual(ws.get_FrameCount(), 3)
        _, _, third = ws.ReadFrame(1, 3)
        self.assertEqual(third[5 + 32 * 2], (5 + 64) * 3 // 2)
        ws.Clear()
        self.assertEqual(ws.get_FrameCount(), 0)
        self.assertEqual(app.Workspaces(1), ws_path)
        self.assertEqual(app.NewWorkspace(ws_path, 1), "/", "no workspace from a workspace")

        # Malformed calls.
        bad = [
            lambda: f.ReadFrame("1", "1"),                    # wrong signature
            lambda: app.NewWorkspace(dbus.ObjectPath("/Orlix/x/99"), 1),
            lambda: ws.PutFrameArray(safe_array([0], [5], [1, 2])),
            lambda: ws.PutFrameArray(safe_array([0, 0], [5], [1])),
            lambda: ws.PutFrameArray(safe_array([0, 0, 0], [65536, 65536, 65536], [])),
            lambda: ws.PutFrameArray(safe_array([0], [2], ["a", "b"], "s")),
        ]
        names = [self.assertError(call, name=None).get_dbus_name() for call in bad]
        self.assertEqual(names, ["org.freedesktop.DBus.Error.InvalidArgs", ERR]
                         + ["org.freedesktop.DBus.Error.InvalidArgs"] * 4)
        # A well-formed array reaches the member, which refuses another frame size.
        self.assertEqual(self.errorArgs(ws.PutFrameArray,
                                       safe_array([0, 0, 0], [2, 1, 1], [1, 2]))[1][1], E_INVALIDARG)

        # A companion made through the class object has no document.
        loose_path = self.bus.get_object("Orlix.QELFile", "/Orlix/ClassObject") \
            .CreateInstance(dbus_interface="Orlix.IClassFactory")
        loose = self.obj(self.bus.get_object("Orlix.QELFile", "/").bus_name, loose_path,
                         "Orlix.IQELFile")
        self.assertEqual(loose.ReadProperty("Frame Width"), "Invalid file")
        self.assertEqual(self.errorArgs(loose.get_FrameCount)[1][1], E_UNEXPECTED)

        # Each path handed out is one reference; Release drops one, and the
        # object is gone from the bus with the client's last.
        self.assertEqual(f.get_Frames(1, 1), frame_path)
        unknown = dbus.Interface(self.bus.get_object(owner, frame_path, introspect=False),
                                 "Orlix.IUnknown")
        unknown.Release()
        self.assertEqual(px.get_Width(), WIDTH)
        unknown.Release()
        self.assertError(lambda: px.get_Width(), "org.freedesktop.DBus.Error.UnknownObject")

        # Introspection from the model: members with their DISPIDs.
        xml = subprocess.run(["gdbus", "introspect", "--session", "--xml", "--dest", owner,
                              "--object-path", app_path], check=True, capture_output=True,
                             text=True).stdout
        self.assertIn('<method name="OpenQELFile">', xml)
        self.assertIn('name="Orlix.DispId" value="201"', xml)
        self.assertIn('<method name="Workspaces">', xml)
        self.assertNotIn("IApplicationEvents", xml)

        # Leaving the bus drops the client's references: the program ends.
        self.bus.close()
        self.assertEqual(self.proc.wait(timeout=120), 0)

    def test_killed_client_releases_its_references(self):
        client = subprocess.Popen([sys.executable, "-c", (
            "import dbus, time, sys\n"
            "b = dbus.SessionBus()\n"
            "p = b.get_object('Orlix.QELFile', '/Orlix/ClassObject')"
            ".CreateInstance(dbus_interface='Orlix.IClassFactory')\n"
            "print(p, flush=True)\n"
            "time.sleep(60)\n")], stdout=subprocess.PIPE, text=True)
        self.addCleanup(client.stdout.close)
        self.assertTrue(client.stdout.readline().startswith("/Orlix/"))
        self.bus.close()
        time.sleep(0.3)
        self.assertIsNone(self.proc.poll(), "the client still holds its object")
        client.send_signal(signal.SIGKILL)
        client.wait()
        self.assertEqual(self.proc.wait(timeout=120), 0)


class RegistrationTest(unittest.TestCase):
    def test_switches_write_and_remove_the_activation_files(self):
        with tempfile.TemporaryDirectory() as tmp:
            env = dict(os.environ, XDG_DATA_HOME=os.path.join(tmp, "home"),
                       XDG_DATA_DIRS=os.path.join(tmp, "sys") + ":/usr/share")
            for switch, folder in (("/RegServerPerUser", "home"), ("-regserver", "sys")):
                subprocess.run([PROGRAM, switch], env=env, check=True)
                services = os.path.join(tmp, folder, "dbus-1", "services")
                for name in ("Orlix.Application", "Orlix.QELFile"):
                    with open(os.path.join(services, name + ".service")) as f:
                        text = f.read()
                    self.assertIn("Name=" + name + "\n", text)
                    self.assertIn('Exec="' + os.path.realpath(PROGRAM) + '" -Embedding\n', text)
            with open(os.path.join(tmp, "home", "orlix", "classes.ini")) as f:
                registry = f.read()
            self.assertIn("LocalServer=" + os.path.realpath(PROGRAM), registry)
            self.assertIn("ProgID=Orlix.Application", registry)
            self.assertNotIn("Orlix.QELFrame", registry)
            for switch, folder in (("/UnregServerPerUser", "home"), ("/UnregServer", "sys")):
                for _ in range(2):  # absence is no error
                    subprocess.run([PROGRAM, switch], env=env, check=True)
                self.assertEqual(os.listdir(os.path.join(tmp, folder, "dbus-1", "services")), [])
            blocked = os.path.join(tmp, "file")
            open(blocked, "w").close()
            result = subprocess.run([PROGRAM, "/RegServerPerUser"],
                                    env=dict(env, XDG_DATA_HOME=blocked), capture_output=True)
            self.assertNotEqual(result.returncode, 0)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
