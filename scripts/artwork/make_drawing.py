"""Builds the drawing resource KDDrawing.json.gz and its translation overlay 0417_i18n.gz from the artwork
sources palette.json and layout.json. (First version: the document's frame without artwork.)"""
import argparse
import gzip
import hashlib
import io
import json
import os


def write_gzip(path, text):
    buf = io.BytesIO()
    with gzip.GzipFile(filename="code.json", mode="wb", fileobj=buf, mtime=0) as gz:
        gz.write(text.encode("utf-8"))
    with open(path, "wb") as f:
        f.write(buf.getvalue())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--inter", required=True)
    parser.add_argument("--artwork", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    doc = {"bg": [], "bg-adv": [], "clump-labels": {"en": []}, "clump-labels-adv": {"en": []},
           "param-labels": {}, "param-bgs": {}, "param-string-translations": {}, "hud-controls": {},
           "flags": {"arm": []}}
    doc["md5"] = hashlib.md5(json.dumps(doc, sort_keys=True, separators=(",", ":")).encode()).hexdigest()
    write_gzip(os.path.join(args.out, "KDDrawing.json.gz"), json.dumps(doc, sort_keys=True, separators=(",", ":")))
    write_gzip(os.path.join(args.out, "0417_i18n.gz"), "{}")


if __name__ == "__main__":
    main()
