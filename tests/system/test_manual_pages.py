# SPDX-License-Identifier: GPL-3.0-or-later
"""Each manual page names every option the built program's --help lists and
every file the program reads or makes under the user's folders, as the
program itself names them.

Run: PYTHONPATH=. SARVELO_BIN=build/bin /usr/bin/python3 tests/system/test_manual_pages.py
"""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
BIN = os.environ.get("SARVELO_BIN") or os.path.join(ROOT, "build", "bin")


def roff(text):
    """text as a manual page source writes it: its dashes escaped."""
    return text.replace("-", "\\-")


class ManualPages(unittest.TestCase):
    def setUp(self):
        self.config = tempfile.mkdtemp(prefix="sarvelo-man-")
        self.addCleanup(shutil.rmtree, self.config, True)
        self.env = dict(os.environ, XDG_CONFIG_HOME=self.config, LC_ALL="C.UTF-8")

    def said(self, *argv):
        run = subprocess.run([os.path.join(BIN, argv[0])] + list(argv[1:]), env=self.env,
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        self.assertEqual(run.returncode, 0, run.stderr)
        return run.stdout.decode("utf-8")

    def test_every_option_and_file_is_in_the_page(self):
        for program in ("Tormelo", "IP", "Dorvex"):
            with open(os.path.join(ROOT, "packaging", "man", program + ".1"), encoding="utf-8") as f:
                page = f.read()
            shown = self.said(program, "--help")
            options = re.findall(r"(?m)^\s+(?:-\w, )?(--[\w-]+)", shown)
            self.assertIn("--help", options)
            files = [path for path in re.findall(r"\S+\.conf", shown)]
            if program == "Tormelo":
                files += re.findall(r"consola web en (\S+)\. ", self.said(program, "--web-new-key"))
            self.assertEqual(len(files), 2 if program == "Tormelo" else 1, shown)
            for option in options:
                self.assertIn(roff(option), page, "%s: falta %s" % (program, option))
            for path in files:
                # Named as $XDG_CONFIG_HOME/... in the page, as the program found it.
                self.assertTrue(path.startswith(self.config + "/"), path)
                named = "$XDG_CONFIG_HOME" + path[len(self.config):]
                self.assertIn(roff(named), page, "%s: falta %s" % (program, named))


if __name__ == "__main__":
    unittest.main(verbosity=2)
