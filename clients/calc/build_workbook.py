#!/usr/bin/env python3
"""Builds PlateSolver.ods from its text sources: the sheets (content.xml) and
the Basic module (Controller.bas), which goes into the document's Basic
library PlateSolver as module Controller.

    build_workbook.py SOURCE_DIR OUTPUT.ods

An OpenDocument file is a zip whose first entry is the uncompressed mimetype;
every entry gets the same fixed time, so the same sources give the same bytes.
"""
import sys
import zipfile
from pathlib import Path
from xml.sax.saxutils import escape

MIMETYPE = "application/vnd.oasis.opendocument.spreadsheet"
STAMP = (2000, 1, 1, 0, 0, 0)

STYLES = """<?xml version="1.0" encoding="UTF-8"?>
<office:document-styles xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
    xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" office:version="1.3">
  <office:styles>
    <style:style style:name="Default" style:family="table-cell"/>
  </office:styles>
</office:document-styles>
"""

META = """<?xml version="1.0" encoding="UTF-8"?>
<office:document-meta xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
    xmlns:dc="http://purl.org/dc/elements/1.1/" office:version="1.3">
  <office:meta>
    <dc:title>PlateSolver: drives a resident plate_solver</dc:title>
  </office:meta>
</office:document-meta>
"""

LIBRARIES = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE library:libraries PUBLIC "-//OpenOffice.org//DTD OfficeDocument 1.0//EN" "libraries.dtd">
<library:libraries xmlns:library="http://openoffice.org/2000/library" xmlns:xlink="http://www.w3.org/1999/xlink">
 <library:library library:name="PlateSolver" library:link="false"/>
</library:libraries>
"""

LIBRARY = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE library:library PUBLIC "-//OpenOffice.org//DTD OfficeDocument 1.0//EN" "library.dtd">
<library:library xmlns:library="http://openoffice.org/2000/library" library:name="PlateSolver" library:readonly="false" library:passwordprotected="false">
 <library:element library:name="Controller"/>
</library:library>
"""

MODULE = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE script:module PUBLIC "-//OpenOffice.org//DTD OfficeDocument 1.0//EN" "module.dtd">
<script:module xmlns:script="http://openoffice.org/2000/script" script:name="Controller" script:language="StarBasic" script:moduleType="normal">{source}</script:module>
"""


def manifest(paths):
    entries = [' <manifest:file-entry manifest:full-path="/" manifest:version="1.3" '
               f'manifest:media-type="{MIMETYPE}"/>']
    for path in paths:
        entries.append(f' <manifest:file-entry manifest:full-path="{path}" manifest:media-type="text/xml"/>')
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" '
            'manifest:version="1.3">\n' + "\n".join(entries) + "\n</manifest:manifest>\n")


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: build_workbook.py SOURCE_DIR OUTPUT.ods")
    source = Path(sys.argv[1])
    output = Path(sys.argv[2])
    basic = (source / "Controller.bas").read_text(encoding="utf-8")
    parts = {
        "content.xml": (source / "content.xml").read_text(encoding="utf-8"),
        "styles.xml": STYLES,
        "meta.xml": META,
        "Basic/script-lc.xml": LIBRARIES,
        "Basic/PlateSolver/script-lb.xml": LIBRARY,
        "Basic/PlateSolver/Controller.xml": MODULE.format(source=escape(basic, {'"': "&quot;"})),
    }
    parts["META-INF/manifest.xml"] = manifest([p for p in parts])
    output.parent.mkdir(parents=True, exist_ok=True)
    partial = output.with_name(output.name + ".part")
    with zipfile.ZipFile(partial, "w") as ods:
        ods.writestr(zipfile.ZipInfo("mimetype", STAMP), MIMETYPE, compress_type=zipfile.ZIP_STORED)
        for name, text in parts.items():
            ods.writestr(zipfile.ZipInfo(name, STAMP), text.encode("utf-8"),
                         compress_type=zipfile.ZIP_DEFLATED)
    partial.replace(output)


if __name__ == "__main__":
    main()
