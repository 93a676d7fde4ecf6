"""The seeds named on a command line or in an environment variable: ranges and single seeds, comma-separated
("1-20,33"), in the order written. Kept apart from the harness so that the on-demand runners read them
without starting anything.
"""


def seeds_of(text):
    seeds = []
    for part in text.split(","):
        low, _, high = part.strip().partition("-")
        if low:
            seeds.extend(range(int(low), int(high or low) + 1))
    return seeds
