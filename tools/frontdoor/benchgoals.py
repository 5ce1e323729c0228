"""The benchmark's goals: each figure beside its peer, their ratio, and whether the goal is met.

The benchmarks record their goals one JSON object a line in one file of the run; the bench command
prints them together at its end. A goal is judged on a ratio of two figures of the same run where
it has a peer (absolute times drift on a shared machine), on the figure itself where the goal is a
bound of time.
"""
import json
import math

# Kinds of goal: the figure at most LIMIT times the peer's; the figure at least LIMIT times faster
# than the peer's (the peer's time over the figure's); the figure itself under LIMIT, the peer
# shown beside it; the figure at most LIMIT more than the peer's.
AT_MOST = "at most"
FASTER_BY = "faster by"
UNDER = "under"
AT_MOST_MORE = "at most more"

# The preview's goal under Wine at every quality, in milliseconds.
PREVIEW_LIMIT_MS = 50.0
PREVIEW_QUALITIES = ("Low", "Medium", "High")


def goal(name, kind, limit, figure, peer, *, unit="s", commit="", peer_name="", same=None,
         pairs=()):
    """One goal. SAME is None where no output was compared, True for the same bytes, or the text
    of the difference; PAIRS the (figure, peer) pairs the medians came from."""
    return {"name": name, "kind": kind, "limit": limit, "figure": figure, "peer": peer,
            "unit": unit, "commit": commit, "peer_name": peer_name, "same": same,
            "pairs": [list(pair) for pair in pairs]}


def finite(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool) and \
        math.isfinite(value)


def ratio(entry):
    """The peer's time over the figure's for a goal of speed-up, the figure's over the peer's
    otherwise; NaN where either is missing or not a positive time."""
    figure, peer = entry.get("figure"), entry.get("peer")
    if not (finite(figure) and finite(peer)) or figure <= 0 or peer <= 0:
        return math.nan
    return peer / figure if entry["kind"] == FASTER_BY else figure / peer


def verdict(entry):
    """PASS or MISS. A goal without its figures is missed, and so is one whose output was
    compared and differs."""
    if entry.get("same") not in (None, True):
        return "MISS"
    kind, limit = entry["kind"], entry["limit"]
    figure, peer = entry.get("figure"), entry.get("peer")
    if kind == UNDER:
        met = finite(figure) and 0 <= figure < limit
    elif kind == AT_MOST_MORE:
        met = finite(figure) and finite(peer) and figure >= 0 and peer >= 0 and \
            figure - peer <= limit
    else:
        value = ratio(entry)
        met = math.isfinite(value) and (value <= limit if kind == AT_MOST else value >= limit)
    return "PASS" if met else "MISS"


def number(value, unit):
    if not finite(value):
        return "-"
    return f"{value:.1f} {unit}" if unit == "ms" else f"{value:.3f} {unit}"


def comparison(entry):
    value = ratio(entry)
    # Ratios far below 1 (a share of processor time) keep two figures that count.
    shown = "-" if not math.isfinite(value) else f"{value:.2f}" if value >= 0.1 else \
        f"{value:.2g}"
    limit, unit = entry["limit"], entry["unit"]
    if entry["kind"] == AT_MOST_MORE:
        figure, peer = entry.get("figure"), entry.get("peer")
        more = f"{figure - peer:+.3f} {unit}" if finite(figure) and finite(peer) else "-"
        return f"{more} more (at most +{limit:g} {unit})"
    if entry["kind"] == FASTER_BY:
        return f"{shown}x faster (at least {limit:g}x)"
    if entry["kind"] == AT_MOST:
        return f"ratio {shown} (at most {limit:.2f})"
    return f"ratio {shown}, goal under {limit:g} {unit}"


def same_text(same):
    if same is None:
        return ""
    return "same bytes" if same is True else str(same)


def line(entry):
    """One goal as the summary prints it: the figure with its commit, the peer, the ratio, the
    outputs compared, the verdict."""
    ours = f"{entry['commit']} {number(entry.get('figure'), entry['unit'])}".strip()
    theirs = f"{entry['peer_name']} {number(entry.get('peer'), entry['unit'])}".strip()
    judged = [comparison(entry)] + ([same_text(entry["same"])] if entry.get("same") is not None
                                    else [])
    return f"  {entry['name']}: {ours} against {theirs}, {', '.join(judged)}: {verdict(entry)}"


def summary(entries):
    lines = ["", "Goals of this run (each figure beside its peer, from the same run):"]
    lines += [line(entry) for entry in entries] or ["  none recorded"]
    missed = sum(verdict(entry) == "MISS" for entry in entries)
    lines.append(f"  {len(entries) - missed} of {len(entries)} met")
    return lines


def record(path, entries):
    """Adds goals to the run's file."""
    with open(path, "a") as out:
        for entry in entries:
            out.write(json.dumps(entry) + "\n")


def read(path):
    """The goals the run recorded, in their order; none when the file is missing."""
    try:
        with open(path) as recorded:
            return [json.loads(text) for text in recorded if text.strip()]
    except FileNotFoundError:
        return []


def preview_goals(native, wine, commit):
    """The preview update at 100% under Wine at each quality, the native update beside it, from
    the two programs' figures ({"Low": {"update_ms": ...}, ...})."""
    def update(figures, quality):
        return figures.get(quality, {}).get("update_ms", math.nan)

    return [goal(f"Preview update at 100%, {quality}, under Wine", UNDER, PREVIEW_LIMIT_MS,
                 update(wine, quality), update(native, quality), unit="ms", commit=commit,
                 peer_name="native")
            for quality in PREVIEW_QUALITIES]
