#!/usr/bin/env python3
"""The include check itself: it passes on a tree whose includes run downwards and fails,
naming file, line and include, on each one that runs against the rooms' directions."""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
CHECK = ROOT / "scripts" / "check-includes"


def run(*args):
    done = subprocess.run([sys.executable, str(CHECK), *map(str, args)], capture_output=True,
                          text=True, timeout=60)
    return done.returncode, done.stdout + done.stderr


def write(tree, path, text):
    file = tree / path
    file.parent.mkdir(parents=True, exist_ok=True)
    file.write_text(text)


class IncludeCheck(unittest.TestCase):
    def test_the_source_tree_runs_downwards(self):
        status, output = run(ROOT / "src")
        self.assertEqual(status, 0, output)

    def test_a_small_tree_fails_on_each_wrong_include_by_file_and_line(self):
        with tempfile.TemporaryDirectory() as folder:
            tree = pathlib.Path(folder)
            write(tree, "model/Value.h", "#pragma once\n#include <string>\n")
            write(tree, "ui/Text.cpp", '#include "ui/Text.h"\n#include "model/Value.h"\n')
            write(tree, "transport/Send.h", '#pragma once\n#include "model/Value.h"\n'
                                           '#include "app/Settings.h"\n')
            write(tree, "server/Server.cpp", '// the top\n#include "app/Lifecycle.h"\n'
                                            '  #  include "ui/HostFiguresText.h"\n')
            write(tree, "app/Choice.cpp", "#include <string>\n#include <QString>\n")
            write(tree, "front/qt/Window.cpp", '#include <QWidget>\n'
                                              '#include "front/win32/TmainForm.h"\n')
            write(tree, "model/Note.h", '#include "Value.h"\n')
            write(tree, "tools/Stray.cpp", "\n")
            status, output = run(tree)
            print(output, end="")
            self.assertEqual(status, 1, output)
            for line in [
                f'{tree}/transport/Send.h:3: #include "app/Settings.h": transport/ may include '
                "input, log, model, platform, not app/",
                f'{tree}/server/Server.cpp:3: #  include "ui/HostFiguresText.h": server/ may '
                "include app, transport, input, log, model, platform, not ui/",
                f"{tree}/app/Choice.cpp:2: #include <QString>: app/ uses no window toolkit",
                f'{tree}/front/qt/Window.cpp:2: #include "front/win32/TmainForm.h": front/qt/ '
                "may include server, app, ui, model, platform, not front/win32/",
                f'{tree}/model/Note.h:1: #include "Value.h": includes no room\'s file',
                f"{tree}/tools/Stray.cpp: in no room of the table",
                "check-includes: 6 include(s) against the rooms' directions",
            ]:
                self.assertIn(line, output)
            self.assertNotIn("ui/Text.cpp", output)
            self.assertNotIn("<QWidget>", output)

    def test_one_wrong_include_added_to_the_real_tree_fails(self):
        with tempfile.TemporaryDirectory() as folder:
            tree = pathlib.Path(folder) / "src"
            shutil.copytree(ROOT / "src", tree)
            with open(tree / "input" / "UniverseRegions.h", "a") as header:
                header.write('#include "transport/SendCycle.h"\n')
            status, output = run(tree)
            print(output, end="")
            self.assertEqual(status, 1, output)
            self.assertIn('input/UniverseRegions.h:', output)
            self.assertIn('#include "transport/SendCycle.h": input/ may include model, '
                          "platform, not transport/", output)
            self.assertIn("check-includes: 1 include(s)", output)

    def test_the_architecture_page_shows_the_checks_table(self):
        status, output = run("--table")
        self.assertEqual(status, 0, output)
        page = (ROOT / "docs" / "architecture.md").read_text()
        for row in output.splitlines():
            self.assertTrue(row in page, f"docs/architecture.md lacks the check's row {row!r}")


if __name__ == "__main__":
    unittest.main(verbosity=2)
