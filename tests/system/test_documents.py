# SPDX-License-Identifier: GPL-3.0-or-later
"""The README and its two documents hold together: every link between them
reaches a file and a heading that exist, the README presents ./scripts/run
and ./scripts/test alone as the ways to set up, and docs/reference.md names
every option the built programs' --help lists.

Run: PYTHONPATH=. SARVELO_BIN=build/bin /usr/bin/python3 tests/system/test_documents.py
"""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
BIN = os.environ.get("SARVELO_BIN") or os.path.join(ROOT, "build", "bin")
# The documents whose links are checked; docs/benchmarks.md is only a target.
DOCUMENTS = ("README.md", "docs/reference.md", "docs/developers.md")


def read(relative):
    with open(os.path.join(ROOT, relative), encoding="utf-8") as f:
        return f.read()


def without_code(text):
    """text with its fenced code blocks left out: no heading or link there."""
    return re.sub(r"(?ms)^```.*?^```", "", text)


def anchors(text):
    """The anchors a Markdown page's headings get, as GitHub makes them."""
    made = set()
    for title in re.findall(r"(?m)^#{1,6} +(.+?) *$", without_code(text)):
        base = re.sub(r"[^\w\- ]", "", title.lower()).replace(" ", "-")
        anchor, n = base, 0
        while anchor in made:
            n += 1
            anchor = "%s-%d" % (base, n)
        made.add(anchor)
    return made


class Documents(unittest.TestCase):
    def test_every_link_reaches_a_file_and_a_heading(self):
        for document in DOCUMENTS:
            text = without_code(read(document))
            links = re.findall(r"\]\(([^)\s]+)\)", text)
            self.assertTrue(links, document)
            for link in links:
                if re.match(r"[a-z]+:", link):
                    continue
                path, _, anchor = link.partition("#")
                target = os.path.normpath(os.path.join(os.path.dirname(document), path)) if path else document
                self.assertTrue(os.path.exists(os.path.join(ROOT, target)), "%s: %s" % (document, link))
                if anchor:
                    self.assertTrue(target.endswith(".md"), "%s: %s" % (document, link))
                    self.assertIn(anchor, anchors(read(target)), "%s: %s" % (document, link))

    def test_the_readme_sets_up_with_the_two_commands_alone(self):
        readme = read("README.md")
        first = re.search(r"(?ms)^```sh\n(.*?)^```", readme).group(1)
        commands = [line.split("#")[0].strip() for line in first.splitlines()]
        self.assertEqual([c for c in commands if c], ["./scripts/run", "./scripts/test"])
        scripts = set(re.findall(r"\./scripts/[\w./-]+", readme))
        self.assertEqual(scripts, {"./scripts/run", "./scripts/test"})
        self.assertNotRegex(readme, r"(?m)^\s*(cmake|make|ninja|ctest)\b")
        for document in ("docs/reference.md", "docs/developers.md"):
            self.assertIn("](%s)" % document, readme)

    def test_the_reference_names_every_option(self):
        config = tempfile.mkdtemp(prefix="sarvelo-docs-")
        self.addCleanup(shutil.rmtree, config, True)
        env = dict(os.environ, XDG_CONFIG_HOME=config, LC_ALL="C.UTF-8")
        reference = read("docs/reference.md")
        for program in ("Tormelo", "IP", "Dorvex"):
            run = subprocess.run([os.path.join(BIN, program), "--help"], env=env,
                                 stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
            self.assertEqual(run.returncode, 0, run.stderr)
            options = re.findall(r"(?m)^\s+(?:-\w, )?(--[\w-]+)", run.stdout.decode("utf-8"))
            self.assertIn("--help", options)
            for option in options:
                self.assertIn("`%s" % option, reference, "%s: falta %s" % (program, option))


if __name__ == "__main__":
    unittest.main(verbosity=2)
