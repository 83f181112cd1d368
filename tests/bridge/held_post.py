"""A stand-in blog bridge on the session bus whose one object holds a post.

    held_post.py [fail]

Prints "ready" once it owns the bridge's name. When a post arrives it signals
Orlix.Test.Held on /Orlix/Test and keeps the post unanswered; told
Orlix.Test.Answer, it answers it (or fails it with "fail"), prints
"posted <title>" and ends.
"""
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = "qelwlw.qelwlw"
ITF = "Orlix.IQELWLW"


class Control(dbus.service.Object):
    def __init__(self, bus, fail, loop):
        super().__init__(bus, "/Orlix/Test")
        self.fail = fail
        self.loop = loop
        self.title = None
        self.pending = None

    @dbus.service.signal("Orlix.Test", signature="")
    def Held(self):
        pass

    @dbus.service.method("Orlix.Test", in_signature="", out_signature="")
    def Answer(self):
        ok, fail = self.pending
        if self.fail:
            fail(dbus.DBusException("The blog is down.", name="Orlix.Test.Down"))
        else:
            ok()
        print("posted", self.title, flush=True)
        GLib.idle_add(self.loop.quit)


class Factory(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/Orlix/ClassObject")

    @dbus.service.method("Orlix.IClassFactory", in_signature="", out_signature="o")
    def CreateInstance(self):
        return dbus.ObjectPath("/Orlix/t/1")


class Entry(dbus.service.Object):
    def __init__(self, bus, control):
        super().__init__(bus, "/Orlix/t/1")
        self.control = control

    @dbus.service.method(ITF, in_signature="ssssq", out_signature="",
                         async_callbacks=("ok", "fail"))
    def BlogThisSnippet(self, title, url, comment, html, preserve, ok, fail):
        self.control.title = str(title)
        self.control.pending = (ok, fail)
        self.control.Held()

    @dbus.service.method("Orlix.IUnknown", in_signature="", out_signature="")
    def Release(self):
        pass


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    loop = GLib.MainLoop()
    control = Control(bus, sys.argv[1:] == ["fail"], loop)
    objects = [Factory(bus), Entry(bus, control)]
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    print("ready", flush=True)
    GLib.timeout_add_seconds(60, loop.quit)
    loop.run()
    del objects, name


if __name__ == "__main__":
    main()
