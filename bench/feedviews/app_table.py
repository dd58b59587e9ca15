"""The lines of several run_feed_app.sh runs as one table: per shape, the median of each
figure; a figure of the form ">N" (a bound was hit) is shown as it came, and a text (what was
shown, usable) as the first run gave it.

    app_table.py <run output>...
"""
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
    bound = [v for v in values if v.startswith('>')]
    if bound:
        return bound[0]
    try:
        numbers = [float(v) for v in values]
    except ValueError:
        return values[0]
    text = '%.0f' % statistics.median(numbers)
    return '+' + text if values[0].startswith('+') and not text.startswith('-') else text


fields = list(runs[order[0]][0]) if order else []
print(' '.join(['shape'] + fields + ['runs']))
for shape in order:
    rows = runs[shape]
    print(' '.join([shape] + [figure([row.get(f, '-') for row in rows]) for f in fields]
                   + [str(len(rows))]))
