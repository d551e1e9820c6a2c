"""Bitmaps written by a real encoder: every 24-bit one is converted by the
layout rule, whatever its header size, row padding or row order, and every
other bit depth is rejected by name."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "corpus"))
from bmptool import NOT_24, ToolTest, expected_output, report  # noqa: E402
from make_corpus import generate  # noqa: E402

MAGICK = os.environ.get("BMP565_MAGICK")


@unittest.skipUnless(MAGICK, "BMP565_MAGICK names no ImageMagick")
class EncoderCorpus(ToolTest):
    def test_directory_of_encoder_files(self):
        made = generate(MAGICK, self.dir)
        sources = {name: self.read(name) for name in made}
        run = self.run_tool()
        rejected = sorted(name for name, bits in made.items() if bits != 24)
        self.assertTrue(run.text.endswith(report(len(made), len(rejected))), run.text[-80:])
        lines = run.text[: -len(report(len(made), len(rejected)))].splitlines(keepends=True)
        want = [name.encode() + b" have found\n" for name in made]
        want += [name.encode() + NOT_24 for name in rejected]
        self.assertEqual(sorted(lines), sorted(want))
        for name, bits in made.items():
            converted = name[:-4] + "_s.bmp"
            with self.subTest(name):
                if bits == 24:
                    self.assertEqual(self.read(converted), expected_output(sources[name]))
                else:
                    self.assertFalse(os.path.exists(self.path(converted)))


if __name__ == "__main__":
    unittest.main()
