# SPDX-License-Identifier: GPL-3.0-or-later
"""./scripts/test's own options: its help, in Spanish, names only tests that
exist, and an option it does not know is refused before anything runs (no
install, no build, no tests).

Run: PYTHONPATH=. SARVELO_BUILD_DIR=build /usr/bin/python3 tests/system/test_test_script.py
"""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SCRIPT = os.path.join(ROOT, "scripts", "test")
BUILD = os.environ.get("SARVELO_BUILD_DIR") or os.path.join(ROOT, "build")


class TestScript(unittest.TestCase):
    def setUp(self):
        # The tools the script would go on to use answer with a failure and
        # say they were called: a refusal that does not happen can then
        # neither install, nor build, nor run this very suite again.
        self.tmp = tempfile.mkdtemp(prefix="sarvelo-test-script-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.called = os.path.join(self.tmp, "llamados")
        tools = os.path.join(self.tmp, "bin")
        os.mkdir(tools)
        for name in ("cmake", "ctest", "dpkg-query", "apt-get", "sudo", "clang-format"):
            with open(os.path.join(tools, name), "w") as f:
                f.write('#!/bin/sh\necho "$0 $*" >> %s\nexit 1\n' % self.called)
            os.chmod(os.path.join(tools, name), 0o755)
        self.env = dict(os.environ, PATH=tools + os.pathsep + os.environ.get("PATH", ""),
                        SARVELO_BUILD=os.path.join(self.tmp, "build"))

    def run_script(self, *args):
        done = subprocess.run([SCRIPT] + list(args), env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60)
        return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")

    def assert_nothing_called(self):
        self.assertFalse(os.path.exists(self.called),
                         open(self.called).read() if os.path.exists(self.called) else "")

    def test_help_names_its_options_and_tests_that_exist(self):
        code, out, err = self.run_script("--help")
        self.assertEqual((code, err), (0, ""))
        self.assertTrue(out.startswith("Uso: ./scripts/test"), out)
        for said in ("-h, --help", "--sanitize", "--", "CTest", "Códigos de salida"):
            self.assertIn(said, out)
        self.assertNotRegex(out, r"(?m)^\s*source\b")
        self.assert_nothing_called()
        listed = subprocess.run(["ctest", "-N"], cwd=BUILD, capture_output=True, check=True).stdout.decode()
        tests = re.findall(r"Test\s+#\d+: (\S+)", listed)
        self.assertTrue(tests, listed)
        examples = re.findall(r"-R (\S+)", out)
        self.assertTrue(examples, out)
        for pattern in examples:
            self.assertTrue(any(re.search(pattern, name) for name in tests), "no hay prueba %s" % pattern)

    def test_what_it_does_not_know_is_refused_before_anything_runs(self):
        for args, named in ((["--bogus"], "--bogus"), (["-L", "system", "--bogus=1"], "--bogus"),
                            (["tst_dialogs"], "-R tst_dialogs"), (["-R"], "-R"),
                            (["--sanitize", "--bogus"], "--bogus"), (["--sanitize=1"], "--sanitize")):
            code, out, err = self.run_script(*args)
            self.assertEqual(code, 2, (args, out, err))
            self.assertIn(named, err, args)
            self.assertIn("./scripts/test --help", err, args)
            self.assertEqual(out, "", args)
        self.assert_nothing_called()  # not even the package check


class Selection(unittest.TestCase):
    """What a selection of tests ends with, run by the real CTest on a build
    folder of one test; the package check and the build pass without work."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="sarvelo-test-selection-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        tools = os.path.join(self.tmp, "bin")
        os.mkdir(tools)
        fakes = {"cmake": "exit 0",
                 "dpkg-query": 'for a in "$@"; do case "$a" in -*) ;; *) echo "$a install ok installed" ;; '
                               'esac; done'}
        for name, body in fakes.items():
            with open(os.path.join(tools, name), "w") as f:
                f.write("#!/bin/sh\n%s\n" % body)
            os.chmod(os.path.join(tools, name), 0o755)
        build = os.path.join(self.tmp, "build")
        os.mkdir(build)
        with open(os.path.join(build, "CTestTestfile.cmake"), "w") as f:
            f.write('add_test(uno "/bin/true")\n')
        self.env = dict(os.environ, PATH=tools + os.pathsep + os.environ.get("PATH", ""), SARVELO_BUILD=build)

    def run_script(self, *args):
        done = subprocess.run([SCRIPT] + list(args), env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60)
        return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")

    def test_a_selection_that_matches_nothing_says_so_and_fails(self):
        code, out, err = self.run_script("-R", "nada")
        self.assertEqual(code, 1, out + err)
        self.assertIn("Ninguna prueba coincide con la selección (-R nada)", err)
        self.assertEqual(out.strip().splitlines()[-1],
                         "Resumen: compilación correcta, ninguna prueba seleccionada (código de salida 1)")
        for english in ("No tests were found", "con fallos"):
            self.assertNotIn(english, out + err)

    def test_a_selection_that_matches_runs_it(self):
        code, out, err = self.run_script("-R", "uno")
        self.assertEqual(code, 0, out + err)
        self.assertIn("1/1 Test #1: uno", out)
        self.assertEqual(out.strip().splitlines()[-1],
                         "Resumen: compilación correcta, CTest correcto (código de salida 0)")


if __name__ == "__main__":
    unittest.main(verbosity=2)
