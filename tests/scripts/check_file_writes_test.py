#!/usr/bin/env python3
"""The whole-file write check: the real tree passes, each way of writing a file in place is caught."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, "scripts", "check-file-writes")


class CheckFileWritesTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.dir)

    def run_check(self, root):
        return subprocess.run([sys.executable, SCRIPT, "--root", root],
                              capture_output=True, text=True, timeout=60)

    def tree(self, name, rel, text):
        root = os.path.join(self.dir, name)
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text + "\n")
        return root

    def test_the_source_tree_writes_whole_files_only_through_the_writer(self):
        result = self.run_check(ROOT)
        self.assertEqual(result.returncode, 0, result.stdout)

    def test_writes_in_place_are_caught(self):
        cases = [
            ("a", "scripting/a.cpp", "#include <QSaveFile>", "QSaveFile"),
            ("b", "shell/b.cpp", "QSaveFile f(path);\nf.open(QIODevice::WriteOnly);", "QSaveFile"),
            ("c", "common/c.cpp", "QFile f(p);\nif (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))",
             "opened for writing"),
            ("d", "viewer/d.cpp", "f.open(QFile::Append);", "opened for writing"),
            ("e", "platform/e.cpp", "std::ofstream out(name);", "in place"),
            ("f", "datafile/f.cpp", "FILE *f = fopen(name, \"wb\");", "fopen()"),
            ("g", "platform/g.cpp", "int fd = ::open(p, O_WRONLY | O_CREAT | O_TRUNC, 0644);", "O_TRUNC"),
            ("h", "platform/h.cpp", "int fd = ::open(p,\n    O_RDWR | O_CREAT,\n    0644);",
             "O_CREAT but not O_EXCL"),
            ("i", "cloud/i.cpp", "const int fd = mkstemp(name.data());", "temporary file of its own"),
            ("k", "datafile/k.cpp", "const int fd = ::mkostemp(p.data(), O_CLOEXEC);",
             "temporary file of its own"),
            ("j", "viewer/j.cpp", "QImageWriter w(fileName);", "QImageWriter"),
        ]
        for name, rel, text, expected in cases:
            with self.subTest(rel=rel):
                result = self.run_check(self.tree(name, rel, text))
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(rel + ":", result.stdout)
                self.assertIn(expected, result.stdout)

    def test_new_files_reads_comments_and_other_code_pass(self):
        cases = [
            ("shell/a.cpp", "int fd = ::open(p, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);"),
            ("shell/b.cpp", "int fd = ::open(p,\n    O_WRONLY | O_CREAT | O_EXCL,\n    0600);"),
            ("common/c.cpp", "f.open(QIODevice::ReadOnly);"),
            ("common/d.cpp", "// QSaveFile renamed after a failed write: never again."),
            ("platform/e.cpp", "m_process->start(QIODevice::ReadWrite);"),
            ("platform/f.h", "inline constexpr char code[] = R\"(fout = fopen (name, \"w\");)\";"),
            ("datafile/g.cpp", "FILE *f = fopen(name, \"rb\");"),
            ("tests/h.cpp", "QSaveFile f(path);"),
        ]
        for rel, text in cases:
            with self.subTest(rel=rel):
                result = self.run_check(self.tree(rel.replace("/", "_"), rel, text))
                self.assertEqual(result.returncode, 0, result.stdout)


if __name__ == "__main__":
    unittest.main()
