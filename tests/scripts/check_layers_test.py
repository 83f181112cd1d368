#!/usr/bin/env python3
"""The layer check over small trees: the real table, a fake Qt header folder."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, "scripts", "check-layers")
TABLE = os.path.join(ROOT, "scripts", "layers.txt")


class CheckLayersTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.tree = os.path.join(self.dir, "tree")
        self.qt = os.path.join(self.dir, "qt6")
        # QAction lives in QtGui as well, so including it says nothing about widgets.
        for module, names in {"QtWidgets": ["QWidget", "QAction"], "QtGui": ["QAction", "QImage"],
                              "QtPrintSupport": ["QPrinter"]}.items():
            os.makedirs(os.path.join(self.qt, module))
            for name in names:
                open(os.path.join(self.qt, module, name), "w").close()
        # A tree that keeps every rule.
        self.write("platform/base/hresult.h", "#include <cstdint>\n")
        self.write("common/jov21.h", '#include "platform/base/hresult.h"\n#include <QImage>\n')
        self.write("common/widgets/prompt.h", '#include "common/jov21.h"\n#include <QWidget>\n')
        self.write("datafile/tjovfile.h", '#include "common/jov21.h"\n#include <QAction>\n')
        self.write("datafile/tjovfile.cpp",
                   '#include "tjovfile_p.h"\n#include "ui_generated.h"\n#include "tjovfile.moc"\n')
        self.write("datafile/tjovfile_p.h", '#include "datafile/tjovfile.h"\n')
        self.write("controls/bar.h", '#include "common/widgets/prompt.h"\n')
        self.write("viewer/tviewer.h",
                   '#include "controls/bar.h"\n#include "datafile/tjovfile.h"\n'
                   '#include <QtWidgets/QWidget>\n')
        self.write("shell/tmainform.h", '#include "viewer/tviewer.h"\n#include <QPrinter>\n')
        self.write("activex/tqelx.h", '#include "datafile/tjovfile.h"\n')
        self.write("propertyhandler/qyfiprops.h", '#include "datafile/tjovfile.h"\n')
        self.write("tests/viewer/t.cpp", '#include "shell/tmainform.h"\n')
        self.write("build/gen/x.cpp", '#include "shell/tmainform.h"\n')

    def tearDown(self):
        shutil.rmtree(self.dir)

    def write(self, rel, text):
        path = os.path.join(self.tree, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)

    def run_check(self, table=TABLE, root=None):
        return subprocess.run([sys.executable, SCRIPT, "--root", root or self.tree, "--table", table,
                               "--qt-include-dir", self.qt], capture_output=True, text=True)

    def test_a_tree_that_keeps_the_rules_passes(self):
        result = self.run_check()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_includes_against_the_direction_fail(self):
        cases = [
            ("platform/storage/s.cpp", '#include "common/jov21.h"', "platform/ may not include common/"),
            ("common/c.cpp", '#include "datafile/tjovfile.h"', "common/ may not include datafile/"),
            ("common/c.cpp", '#include "common/widgets/prompt.h"',
             "common/ may not include common/widgets/"),
            ("datafile/d.cpp", '#include "viewer/tviewer.h"', "datafile/ may not include viewer/"),
            ("controls/c.cpp", '#include "viewer/tviewer.h"', "controls/ may not include viewer/"),
            ("viewer/v.cpp", '#include "shell/tmainform.h"', "viewer/ may not include shell/"),
            # a window's folder below viewer/ is the viewer's layer
            ("viewer/scope/s.cpp", '#include "shell/tmainform.h"', "viewer/ may not include shell/"),
            ("activex/a.cpp", '#include "viewer/tviewer.h"', "activex/ may not include viewer/"),
            ("propertyhandler/p.cpp", '#include "shell/tmainform.h"',
             "propertyhandler/ may not include shell/"),
            ("datafile/d.cpp", "#include <QWidget>", "includes the widget header <QWidget>"),
            ("common/c.cpp", "#include <QtWidgets/QLabel>", "widget header <QtWidgets/QLabel>"),
            ("propertyhandler/p.cpp", "#include <QPrinter>", "widget header <QPrinter>"),
        ]
        for rel, line, expected in cases:
            with self.subTest(rel=rel, line=line):
                self.write(rel, "// a comment\n" + line + "\n")
                result = self.run_check()
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(f"{rel}:2: ", result.stdout)
                self.assertIn(expected, result.stdout)
                os.remove(os.path.join(self.tree, rel))

    def test_a_folder_without_a_line_fails_until_it_gets_one(self):
        self.write("roi/troi.h", '#include "datafile/tjovfile.h"\n')
        result = self.run_check()
        self.assertEqual(result.returncode, 1)
        self.assertIn("folder roi/ is not in the layer table", result.stdout)
        table = os.path.join(self.dir, "layers.txt")
        with open(TABLE) as source, open(table, "w") as f:
            f.write(source.read() + "roi  no  datafile\n")
        self.assertEqual(self.run_check(table).returncode, 0)

    def test_a_broken_table_is_reported(self):
        cases = [
            ("datafile no viewer\nviewer yes datafile\n", "cycle"),
            ("datafile no nowhere\n", "names nowhere/, which has no line"),
            ("datafile maybe common\ncommon no -\n", "expected"),
            ("common no -\ncommon no -\n", "listed twice"),
        ]
        table = os.path.join(self.dir, "bad.txt")
        for text, expected in cases:
            with self.subTest(text=text):
                with open(table, "w") as f:
                    f.write(text)
                result = self.run_check(table)
                self.assertEqual(result.returncode, 2)
                self.assertIn(expected, result.stderr)

    def test_the_source_tree_keeps_the_rules(self):
        result = subprocess.run([sys.executable, SCRIPT, "--root", ROOT], capture_output=True,
                                text=True)
        self.assertIn("every include goes down the layers", result.stdout)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main()
