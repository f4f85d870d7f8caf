"""Matches the wall bench publisher's changes with the wall's paint log.

    wall_latency.py PUBLISHED PAINTS FROM TO CPU_PERCENT FLOOR_PERMILLE RSS_KB RECEIVED...

Prints one line of key=value: the wall's CPU (% of a core), the floor's (% of a core),
paints a second, the 99th percentile and the median of publish-to-paint in ms over the
changes published between FROM and TO (ms) to boards on screen, the share of all changes
that were (tiles off screen are not), RSS in MB.
"""
import sys


def main():
    published, paints, start, stop = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    frames = 0
    shown = {}  # (id, temperature) -> paint times, in order
    with open(paints) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 2:
                frames += start <= int(parts[0]) < stop
            elif len(parts) == 3:
                shown.setdefault((parts[1], parts[2]), []).append(int(parts[0]))
    # A change counts where its board was on screen when it was published: the previous
    # value of the board was painted before. A tile that scrolls into view later (another
    # board left the alarms above it) is not a change reaching the screen late.
    delays, changes, before = [], 0, {}
    with open(published) as f:
        for line in f:
            t, board, temperature = line.split()
            t = int(t)
            previous, before[board] = before.get(board), temperature
            if not start <= t < stop:
                continue
            changes += 1
            if not any(p < t for p in shown.get((board, previous), [])):
                continue
            later = [p for p in shown.get((board, temperature), []) if p >= t - 5]
            if later:
                delays.append(max(0, later[0] - t))
    delays.sort()
    p99 = delays[min(len(delays) - 1, int(len(delays) * 0.99))] if delays else -1
    p50 = delays[len(delays) // 2] if delays else -1
    seconds = (stop - start) / 1000
    print(f"wall_cpu={int(sys.argv[5]) / 10:g} floor_cpu={int(sys.argv[6]) / 10:g} "
          f"paints_per_s={frames / seconds:.1f} p99_ms={p99} p50_ms={p50} "
          f"painted={len(delays) / max(1, changes):.2f} rss_mb={int(sys.argv[7]) / 1024:.0f}")


main()
