#!/usr/bin/env python3
"""tools/layers on small trees: an upward include, a header-only one among
them, or one program's include of another, fails it; includes at or below
a file's layer, and tests, pass."""
import pathlib
import subprocess
import sys
import tempfile

layers = pathlib.Path(__file__).resolve().parent.parent / "tools" / "layers"

CASES = [  # (file, its text, passes)
    ("report/analysis/a.cc", '#include "report/model/m.h"\n#include "report/util/u.h"\n', True),
    ("report/outputs/o.cc", '#include "report/layout/l.h"\n#include "extract/x.h"\n', True),
    ("report/report_driver.cc", '#include "report/outputs/o.h"\n', True),
    ("report/model/m_test.cc", '#include "report/outputs/o.h"\n', True),
    ("report/layout/l_test_support.h", '#include "report/report_test_support.h"\n', True),
    ("report/layout/l_support.h", '#include "report/report_test_support.h"\n', False),
    ("report/analysis/a.h", '#include "report/layout/limits.h"\n', False),
    ("report/util/u.cc", '#  include "report/model/m.h"\n', False),
    ("report/layout/l.h", '#include "report/report_driver.h"\n', False),
    ("extract/x.cc", '#include "report/util/u.h"\n', False),
    ("report/util/u.cc", '#include "common/output_file.h"\n', True),
    ("export/e.cc", '#include "common/units.h"\n#include "extract/x.h"\n', True),
    ("export/e.cc", '#include "report/model/m.h"\n', False),
    ("common/c.h", '#include "export/e.h"\n', False),
    ("extract/x.h", '#include "common/units.h"\n', False),
    ("report/r.cc", '#include "export/e.h"\n', False),
]

failed = 0
for path, text, passes in CASES:
    with tempfile.TemporaryDirectory() as root:
        for folder in ("report", "extract", "app", "common", "export"):
            (pathlib.Path(root) / folder).mkdir()
        source = pathlib.Path(root) / path
        source.parent.mkdir(parents=True, exist_ok=True)
        source.write_text(text, encoding="utf-8")
        result = subprocess.run([sys.executable, str(layers), root],
                                capture_output=True, text=True, check=False)
        if (result.returncode == 0) != passes:
            print(f"{path}: expected {'pass' if passes else 'failure'}, got "
                  f"{result.returncode}: {result.stderr}", file=sys.stderr)
            failed += 1
print(f"{len(CASES) - failed} passed, {failed} failed")
sys.exit(1 if failed else 0)
