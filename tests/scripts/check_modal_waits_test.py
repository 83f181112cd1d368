#!/usr/bin/env python3
"""The modal-wait check: the real tree passes, each kind of raw wait is caught."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, "scripts", "check-modal-waits")
# A tree holding one file per raw form of a nested loop, and what the check
# says of each.
RAW_TREE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "modalwaits")
RAW_FORMS = {
    "viewer/eventloop_declared_here.cpp": "exec() without the guard",
    "viewer/menu_exec_at.cpp": "exec() without the guard",
    "shell/drag_exec.cpp": "exec() without the guard",
    "viewer/open_then_pump.cpp": "processEvents() without the guard",
    "common/box_helper.cpp": "PromptService::messageDlg without its window",
    "shell/parent_widget_prompt.cpp": "PromptService::messageDlg without its window",
    "shell/execguarded_null.cpp": "execGuarded without its window",
    "viewer/exec_member_pointer.cpp": "exec taken as a pointer to member",
    # Below the window tiers and in the companions the same loops are caught.
    "platform/pump_below_the_windows.cpp": "processEvents() without the guard",
    "activex/about_box_exec.cpp": "exec() without the guard",
    # Waits that block the thread they run on.
    "shell/process_wait_for_finished.cpp": "waitForFinished() blocks the thread",
    "datafile/socket_wait_for_ready_read.cpp": "waitForReadyRead() blocks the thread",
    "shell/thread_wait.cpp": "wait() blocks the thread",
    "scripting/future_wait.cpp": "wait() blocks the thread",
    "viewer/future_get.cpp": "get() of a future blocks the thread",
    "cloud/thread_join.cpp": "join() blocks the thread",
    "common/promise_get.cpp": "get() or wait() of a future blocks the thread",
    # Bus calls that wait for their answer.
    "shell/dbus_block.cpp": "QDBus::Block blocks the thread",
    "activex/dbus_block_with_gui.cpp": "QDBus::BlockWithGui blocks the thread",
    "platform/dbus_connection_call.cpp": "QDBusConnection::call() blocks the thread",
    "scripting/dbus_interface_call.cpp": "QDBusInterface::call() blocks the thread",
    "viewer/dbus_abstract_interface_call.cpp": "QDBusAbstractInterface::call() blocks the thread",
}


class CheckModalWaitsTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.dir)

    def write(self, rel, text):
        path = os.path.join(self.dir, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)

    def run_check(self, root):
        return subprocess.run([sys.executable, SCRIPT, "--root", root],
                              capture_output=True, text=True, timeout=60)

    def test_the_source_tree_waits_only_through_the_guard(self):
        result = self.run_check(ROOT)
        self.assertEqual(result.returncode, 0, result.stdout)

    def test_each_raw_form_of_the_fixture_tree_is_caught(self):
        found = sorted(os.path.relpath(os.path.join(d, f), RAW_TREE).replace(os.sep, "/")
                       for d, _, files in os.walk(RAW_TREE) for f in files if f.endswith(".cpp"))
        self.assertEqual(found, sorted(RAW_FORMS))
        result = self.run_check(RAW_TREE)
        self.assertEqual(result.returncode, 1, result.stdout)
        for rel, expected in RAW_FORMS.items():
            with self.subTest(rel=rel):
                lines = [l for l in result.stdout.splitlines() if l.startswith(rel + ":")]
                self.assertTrue(any(expected in l for l in lines), result.stdout)

    def test_raw_waits_are_caught(self):
        cases = [
            ("viewer/a.cpp", "void f(QDialog &d) { d.exec(); }", "exec()"),
            ("shell/b.cpp", "void f(QDialog *d) { if (d->exec() == 1) {} }", "exec()"),
            ("cloud/c.cpp", "QString s = QFileDialog::getOpenFileName(this);", "QFileDialog"),
            ("scripting/widgets/d.cpp", "QMessageBox::warning(this, a, b);", "QMessageBox"),
            ("viewer/e.cpp", "PromptService::messageDlg(t, mtError, {mbOK});", "without its window"),
            ("viewer/f.cpp", "PromptService::saveFileDialog(c, i, f, n, nullptr);",
             "without its window"),
            ("shell/g.cpp", "bool ok = PromptService::inputQuery(c,\n  p, v);", "without its window"),
            ("datafile/h.cpp", "void f() { QCoreApplication::processEvents(); }", "processEvents()"),
            ("scripting/i.cpp", "void f(QThread *t) { t->wait(QDeadlineTimer(20)); }", "wait() blocks"),
            ("bridge/j.cpp", "void f(QDBusPendingCall &c) { c.waitForFinished(); }",
             "waitForFinished() blocks"),
            ("propertyhandler/k.cpp", "void f(QEventLoop &l) { l.exec(); }", "exec()"),
            ("platform/m.cpp", "void f(const QDBusConnection &c, const QDBusMessage &m)\n"
             "{ c.callWithArgumentList(m); }", "QDBusConnection::callWithArgumentList()"),
            ("shell/n.cpp", "bool f(QDBusConnection &c) { return c.interface()->call(\"Ping\").type(); }",
             "QDBusConnectionInterface::call()"),
            ("datafile/o.cpp", "QDBusMessage f(const QDBusMessage &m)\n"
             "{ return QDBusConnection::systemBus().call(m); }", "QDBusConnection::call()"),
            # A worker's wait is allowed only in its own file.
            ("shell/l.cpp", "void f() { g_changed.wait(lock); }", "wait() blocks"),
        ]
        for rel, text, expected in cases:
            with self.subTest(rel=rel):
                tree = os.path.join(self.dir, rel.replace("/", "_"))
                self.write(os.path.join(tree, rel), text + "\n")
                result = self.run_check(tree)
                self.assertEqual(result.returncode, 1)
                self.assertIn(rel + ":", result.stdout)
                self.assertIn(expected, result.stdout)

    def test_a_bus_connection_declared_in_the_files_header_is_seen(self):
        self.write("tree/platform/link.h", "class Link { QDBusConnection m_bus; };\n")
        self.write("tree/platform/link.cpp", "void Link::f(const QDBusMessage &m) { m_bus.call(m); }\n")
        result = self.run_check(os.path.join(self.dir, "tree"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("platform/link.cpp:1: QDBusConnection::call() blocks", result.stdout)

    def test_guarded_waits_loops_and_texts_pass(self):
        self.write("tree/viewer/ok.cpp", "\n".join([
            "void f(QWidget *w, QDialog &d) { execGuarded(w, d); }",
            "void g(QWidget *w) { QEventLoop loop; ModalScope(w).wait(loop); }",
            "void g2(const ModalScope &scope) { scope.pump(); }",
            "void g3(QDialog &d) { execGuarded(d); }",
            "int main() { TOrlixApplication app(argc, argv); return app.exec(); }",
            "// a QMessageBox in a comment, exec() too",
            'const char *s = "QFileDialog exec()";',
            "void h() { PromptService::messageDlg(t, mtError, {mbOK, mbCancel}, this); }",
            "void k() { menu.popup(QCursor::pos()); }",
            "void m(QWidget *w, QEventLoop &l) { const ModalScope scope(w); scope.wait(l); }",
            "QString n(const QStringList &parts) { return parts.join(','); }",
            "Item *o(std::unique_ptr<Item> &p) { return p.get(); }",
            "void p(const ModalScope &s) { const orlix::EventPumpScope serving = s.serveWaits(); }",
            "void q(QDBusConnection &bus, const QDBusMessage &m)",
            "{ QDBusPendingCallWatcher w(bus.asyncCall(m, 30000)); bus.send(m); }",
            "void r(Phone &phone) { phone.call(\"home\"); }",
        ]) + "\n")
        # A file's own function named exec (an SQL statement's) is no loop.
        self.write("tree/platform/search/index.cpp", "\n".join([
            "bool SearchIndex::exec(const char *sql, QString &error) { return run(sql, error); }",
            "bool SearchIndex::begin(QString &error) { return exec(\"BEGIN\", error); }",
        ]) + "\n")
        # A worker's own wait, allowed with its reason in the check.
        self.write("tree/datafile/guithreadcall.cpp",
                   "void f() { g_changed.wait(lock, [] { return done; }); }\n")
        # Folders that hold no code of the program are not read.
        for folder in ("tests", "bench", "scripts"):
            self.write(f"tree/{folder}/elsewhere.cpp",
                       "void f(QDialog &d, QThread *t) { d.exec(); t->wait(); }\n")
        result = self.run_check(os.path.join(self.dir, "tree"))
        self.assertEqual(result.returncode, 0, result.stdout)


if __name__ == "__main__":
    unittest.main()
