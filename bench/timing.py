"""The clock and the run line that every benchmark here shares.

    seconds, result = timed(call, rounds=5)            # the best of five rounds
    report("2000 GETs", ("HTTP.Get", ours), ("requests", peer), count=2000)

prints

    2000 GETs: HTTP.Get 1.20 s (0.60 ms each) | requests 1.50 s (0.75 ms each) | peer/ours 1.25

The ratio is always the peer's time over ours: above 1, ours is faster.
"""
import time


def timed(call, rounds=1, pick=min, before=None, check=None):
    """Runs `call` `rounds` times on the monotonic high-resolution clock.

    `before()` runs ahead of each round and `check(result)` after it, both
    outside the time. Answers the time that `pick` chooses among the rounds
    (min, the default: the best round; statistics.median) and the last round's result.
    """
    times, result = [], None
    for _ in range(rounds):
        if before is not None:
            before()
        started = time.perf_counter()
        result = call()
        times.append(time.perf_counter() - started)
        if check is not None:
            check(result)
    return pick(times), result


def seconds_text(seconds):
    if seconds >= 1:
        return "%.2f s" % seconds
    if seconds >= 0.01:
        return "%.1f ms" % (seconds * 1000)
    return "%.3f ms" % (seconds * 1000)


def report(what, ours, peer, count=None, goal=None):
    """Prints one run line: `ours` and `peer` are (name, seconds); `count`
    adds the time of each of that many calls; `goal` is the least ratio
    peer/ours wanted."""
    def side(name, seconds):
        text = "%s %s" % (name, seconds_text(seconds))
        if count:
            text += " (%s each)" % seconds_text(seconds / count)
        return text

    ratio = peer[1] / ours[1]
    line = "%s: %s | %s | peer/ours %.2f" % (what, side(*ours), side(*peer), ratio)
    if goal is not None:
        line += " (goal %g: %s)" % (goal, "met" if ratio >= goal else "NOT MET")
    print(line, flush=True)
    return ratio
