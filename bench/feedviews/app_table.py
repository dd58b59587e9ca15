"""The lines of several run_feed_app.sh runs as one table: per shape, the median of each
figure, or the largest bound (">N") when half the runs or more hit one, and the text (what was
shown, usable) that most runs gave.

    app_table.py <run output>...
"""
import collections
import statistics
import sys

runs = {}
order = []
for path in sys.argv[1:]:
    for line in open(path, encoding='utf-8'):
        words = line.split()
        if len(words) < 3 or len(words) % 2 == 0:
            print('#', line.strip())
            continue
        if words[0] not in runs:
            order.append(words[0])
        runs.setdefault(words[0], []).append(dict(zip(words[1::2], words[2::2])))


def figure(values):
    """The median of the measured figures, or the largest bound when half the runs or more hit
    one; for a text, the one most runs gave."""
    bounds = [v for v in values if v.startswith('>')]
    if len(bounds) * 2 >= len(values):
        return max(bounds, key=lambda v: float(v[1:]))
    measured = [v for v in values if not v.startswith('>')]
    try:
        numbers = [float(v) for v in measured]
    except ValueError:
        return collections.Counter(values).most_common(1)[0][0]
    text = '%.0f' % statistics.median(numbers)
    return '+' + text if measured[0].startswith('+') and not text.startswith('-') else text


fields = list(runs[order[0]][0]) if order else []
print(' '.join(['shape'] + fields + ['runs']))
for shape in order:
    rows = runs[shape]
    print(' '.join([shape] + [figure([row.get(f, '-') for row in rows]) for f in fields]
                   + [str(len(rows))]))
