#!/usr/bin/env python3
"""Cases for scripts/same_name_bindings.py: which `name: name` bindings it flags."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "same_name_bindings.py")

# (name, QML, lines expected to be flagged)
CASES = [
    ("an id bound at the top of a file", "Item {\n    id: root\n    Foo { game: game }\n    Bar { id: game }\n}\n", []),
    ("a delegate's required property", "Item {\n    Repeater {\n        delegate: Row {\n"
     "            required property var rows\n            Bar { rows: rows }\n        }\n    }\n}\n", [5]),
    ("the inline child of a view", "Item {\n    Repeater {\n        model: 2\n        Row { rows: rows }\n    }\n}\n", [4]),
    ("one line inside a component", "Item {\n    Component { Baz { info: info; x: 2 } }\n}\n", [2]),
    ("qualified source inside a component", "Item {\n    Component { Baz { info: root.info } }\n}\n", []),
    ("comments and strings", "Item {\n    Component {\n        Qux {\n            // card: card\n"
     "            /* card: card */\n            text: \"card: card\"\n        }\n    }\n}\n", []),
    ("after the component closes", "Item {\n    Component { Baz {} }\n    Foo { card: card }\n}\n", []),
]


class SameNameBindings(unittest.TestCase):
    def test_cases(self):
        for name, qml, flagged in CASES:
            with self.subTest(name), tempfile.NamedTemporaryFile("w", suffix=".qml", delete=False) as f:
                f.write(qml)
                path = f.name
            try:
                run = subprocess.run([sys.executable, SCRIPT, path], capture_output=True, text=True)
                lines = [int(h.split(":")[1]) for h in run.stdout.splitlines() if h]
                self.assertEqual(lines, flagged, name)
                self.assertEqual(run.returncode, 1 if flagged else 0, name)
            finally:
                os.unlink(path)


if __name__ == "__main__":
    unittest.main()
