"""JSON written for people reading diffs: one line for a list of plain values or an object of
plain values and such lists, nested structures indented. Keys keep their order; the same value
always gives the same text."""
import json


def _plain(value):
    return not isinstance(value, (list, dict))


def _inline(value):
    if isinstance(value, list):
        return all(_plain(v) for v in value)
    if isinstance(value, dict):
        return all(_plain(v) or (isinstance(v, list) and _inline(v)) for v in value.values())
    return True


def dumps(value, indent=0):
    if _inline(value):
        return json.dumps(value, ensure_ascii=False)
    pad, inner = " " * indent, " " * (indent + 2)
    if isinstance(value, list):
        return "[\n" + ",\n".join(inner + dumps(v, indent + 2) for v in value) + "\n" + pad + "]"
    items = [inner + json.dumps(k, ensure_ascii=False) + ": " + dumps(v, indent + 2) for k, v in value.items()]
    return "{\n" + ",\n".join(items) + "\n" + pad + "}"


def text(value):
    return dumps(value) + "\n"
